# Interface layout and hit tests, headless.
add_executable(bench_ui ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
target_link_libraries(bench_ui PRIVATE zc_ui zc_bench_support zc_flags)
add_test(NAME bench_ui_quick COMMAND bench_ui --quick)
