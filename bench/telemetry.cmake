# Recording an event on the main thread, and uploading a full outbox to a loopback collector.
pkg_check_modules(ZC_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(CURL REQUIRED)
add_executable(bench_telemetry ${CMAKE_CURRENT_LIST_DIR}/telemetry_bench.cpp)
target_link_libraries(bench_telemetry PRIVATE zc_telemetry zc_bench_support PkgConfig::ZC_BENCH_HTTPLIB
                                              CURL::libcurl Threads::Threads zc_flags)
add_test(NAME bench_telemetry_quick COMMAND bench_telemetry --quick)
