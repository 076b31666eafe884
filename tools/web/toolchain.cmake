# The web build's toolchain (the `web` preset): Debian's emscripten, the flags and the libraries
# that tools/web/setup.sh built for it. find_package and pkg-config see only those libraries and
# emscripten's sysroot, never the machine's own.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT ZC_WEB_DEPS_PREFIX)
  set(zc_web_deps_file ${CMAKE_CURRENT_LIST_DIR}/../../build/web-deps.cmake)
  if(NOT EXISTS ${zc_web_deps_file})
    message(FATAL_ERROR "No web libraries yet: run tools/web/setup.sh (it writes ${zc_web_deps_file})")
  endif()
  include(${zc_web_deps_file})
endif()
if(NOT EXISTS ${ZC_WEB_DEPS_PREFIX}/lib/pkgconfig)
  message(FATAL_ERROR "The web libraries in ${ZC_WEB_DEPS_PREFIX} are gone: run tools/web/setup.sh")
endif()
# The build's cache keeps what it found (pkg-config's flags, the packages' folders) in the prefix
# it was configured with: a new prefix needs a fresh configure.
if(NOT CMAKE_IN_TRY_COMPILE)
  if(DEFINED CACHE{ZC_WEB_CONFIGURED_PREFIX} AND
     NOT ZC_WEB_CONFIGURED_PREFIX STREQUAL ZC_WEB_DEPS_PREFIX)
    message(FATAL_ERROR "tools/web/setup.sh built the web libraries anew in ${ZC_WEB_DEPS_PREFIX}:"
                        " configure afresh (cmake --fresh --preset web)")
  endif()
  set(ZC_WEB_CONFIGURED_PREFIX ${ZC_WEB_DEPS_PREFIX} CACHE INTERNAL "The prefix configured with")
endif()
# try_compile projects read this file again without the cache: hand the values on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZC_WEB_DEPS_PREFIX ZC_WEB_C_FLAGS ZC_WEB_CXX_FLAGS
     ZC_WEB_LINK_FLAGS)

# The libraries were built with these (setup.sh explains the choice); every object of the app
# must be too, since wasm-ld takes shared memory all or nothing.
set(CMAKE_C_FLAGS_INIT "${ZC_WEB_C_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZC_WEB_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZC_WEB_LINK_FLAGS}")
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")

# Before emscripten's sysroot, whose SDL2 config would bring in its port (-sUSE_SDL=2), which
# wants to download SDL.
list(PREPEND CMAKE_FIND_ROOT_PATH ${ZC_WEB_DEPS_PREFIX})
list(PREPEND CMAKE_PREFIX_PATH ${ZC_WEB_DEPS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${ZC_WEB_DEPS_PREFIX}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# emcc runs its JavaScript passes when it links, with the machine's node, which need not be
# Debian's: Debian's node modules (acorn) come through NODE_PATH, in whatever shell builds.
set(ENV{NODE_PATH} /usr/share/nodejs)
foreach(lang C CXX)
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endforeach()
# Programs built here run under node for tests; its fetch cannot read the .wasm from a file.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
