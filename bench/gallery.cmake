# Building one gallery of 1,000 items from the real templates, headless.
add_executable(bench_gallery ${CMAKE_CURRENT_LIST_DIR}/gallery_bench.cpp)
target_link_libraries(bench_gallery PRIVATE zc_game zc_bench_support zc_flags)
target_compile_definitions(bench_gallery PRIVATE
  ZC_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content"
  ZC_GENERATED_CONTENT_DIR="${ZC_GENERATED_CONTENT_DIR}")
add_dependencies(bench_gallery generated_content)
add_test(NAME bench_gallery_quick COMMAND bench_gallery --quick)
