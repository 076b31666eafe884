# ZC_HOST_TOOLS_ONLY: the native content generator and nothing else, with the libraries it needs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(glm REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Warnings.cmake)
add_subdirectory(tools/content_gen)
