# Test servers: cpp-httplib, as Debian builds it (shared library, OpenSSL enabled).
pkg_check_modules(ZC_WEB_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
zc_add_test(zc_net_web_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_test.cpp
            LIBS zc_net PkgConfig::ZC_WEB_HTTPLIB Threads::Threads)
