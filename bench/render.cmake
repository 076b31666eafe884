# Windowed frame time: one textured mesh and 600 textured 2-D quads against an empty frame.
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(bench_render PRIVATE zc_app zc_render zc_bench_support zc_flags)
add_test(NAME bench_render_quick
         COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:bench_render> --quick)
set_tests_properties(bench_render_quick PROPERTIES RESOURCE_LOCK xvfb)
