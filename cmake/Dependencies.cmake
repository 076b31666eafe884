# Every third-party library comes from Debian's packages (tools/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(glm REQUIRED)
# Content decoding of web bodies (engine/net/body_decoder.cpp).
find_package(ZLIB REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Test and benchmark servers: cpp-httplib, as Debian builds it (shared library, OpenSSL enabled).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
