# zc_flags, linked PRIVATE by every target: the project's warning and sanitizer flags.
add_library(zc_flags INTERFACE)
target_compile_options(zc_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                          -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                          -Wimplicit-fallthrough)
# GCC 12 reports std::string concatenation at -O3 as overlapping memcpy (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zc_flags INTERFACE -Wno-restrict)
endif()
# emscripten's EM_ASM names its arguments $0, $1...; its libc++ 13 has coroutines only as the
# Coroutines TS, which clang 14 calls deprecated at every coroutine (engine/core/coroutine.hpp).
if(EMSCRIPTEN)
  target_compile_options(zc_flags INTERFACE -Wno-dollar-in-identifier-extension
                                            -Wno-deprecated-experimental-coroutine)
endif()
if(ZC_WARNINGS_AS_ERRORS)
  target_compile_options(zc_flags INTERFACE -Werror)
endif()
if(ZC_SANITIZE)
  target_compile_options(zc_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                            -fno-sanitize-recover=undefined)
  target_link_options(zc_flags INTERFACE -fsanitize=address,undefined)
  # The same test for either compiler (GCC says __SANITIZE_ADDRESS__, clang __has_feature).
  target_compile_definitions(zc_flags INTERFACE ZC_ADDRESS_SANITIZER=1)
endif()
# The fuzz targets (tests/fuzz) live in the clang sanitizer build: every library there carries
# libFuzzer's coverage counters, so no third build is needed for them.
if(ZC_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZC_FUZZ_DEFAULT ON)
else()
  set(ZC_FUZZ_DEFAULT OFF)
endif()
option(ZC_FUZZ "Build the libFuzzer targets (clang sanitizer build only)" ${ZC_FUZZ_DEFAULT})
if(ZC_FUZZ)
  # clang 14 cannot emit the coverage tables of coroutines that UBSan's function-type check
  # instruments ("Cannot represent a difference across sections"): that one check is left out.
  target_compile_options(zc_flags INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()
