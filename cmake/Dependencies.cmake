# Every third-party library comes from Debian's packages (tools/debian-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The web build finds the same names in the prefix of tools/web/setup.sh, where the header-only
# libraries have no CMake config: their targets name the prefix's headers.
if(EMSCRIPTEN)
  foreach(target nlohmann_json::nlohmann_json glm::glm TinyGLTF::TinyGLTF)
    add_library(${target} INTERFACE IMPORTED)
    target_include_directories(${target} INTERFACE ${ZC_WEB_DEPS_PREFIX}/include)
  endforeach()
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(glm REQUIRED)
endif()
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The web build has no curl (the browser's fetch does the transfers and decodes gzip itself) and
# no test or benchmark libraries.
if(EMSCRIPTEN)
  return()
endif()
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
# Content decoding of web bodies (engine/net/body_decoder.cpp).
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
# Test and benchmark servers: cpp-httplib, as Debian builds it (shared library, OpenSSL enabled).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
