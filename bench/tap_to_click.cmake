# The whole app's tap-to-click path, measured in the mix of a headless run.
add_executable(bench_tap_to_click ${CMAKE_CURRENT_LIST_DIR}/tap_to_click.cpp)
target_link_libraries(bench_tap_to_click PRIVATE PkgConfig::SNDFILE zc_bench_support zc_flags)
target_compile_definitions(bench_tap_to_click PRIVATE ZC_BINARY="$<TARGET_FILE:zorbel-clicker>")
add_dependencies(bench_tap_to_click zorbel-clicker)
add_test(NAME bench_tap_to_click_quick COMMAND bench_tap_to_click --quick)
