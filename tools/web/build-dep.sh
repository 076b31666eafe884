#!/usr/bin/env bash
# Builds one web library (deps.mk runs it for setup.sh): `build-dep.sh NAME` configures the
# unpacked Debian source in $ZC_WEB_WORK/src/NAME for emscripten, builds it with the make job
# server it inherits and installs it into $ZC_WEB_PREFIX; its output goes to logs/NAME.log and
# its times to logs/times.txt. Options are those of each library's CMake project, set so that
# nothing is downloaded, no program, test or example is built, and every codec the app does not
# read stays out (SDL_image loads PNG and JPEG through its stb backend, WebP through libwebp;
# libsndfile reads WAV).
set -euo pipefail

name=$1
here=$(cd "$(dirname "$0")" && pwd)
deps=$ZC_WEB_DEPS
prefix=$ZC_WEB_PREFIX
src=$ZC_WEB_WORK/src/$name
build=$ZC_WEB_WORK/build/$name
log=$deps/logs/$name.log
emscripten_toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
# Only the libraries built here, never the machine's own .pc files.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

# Configures, builds and installs a CMake project: its options follow. C++ that throws or
# catches passes cxx_flags="$ZC_WEB_CXX_FLAGS $ZC_WEB_CXX_EH_FLAGS".
# Configuring takes most of the time: every check is a project of its own that links a program.
# So the optimisation stays out of the checks (a -O2 link takes a third longer), they are
# handed emcc's and clang's versions, which emscripten's toolchain file would ask emcc for twice,
# and where a seed of their answers is kept (tools/web/checks) they are not run at all.
cmake_project() {
  local versions=EMSCRIPTEN_VERSION\;CMAKE_C_COMPILER_VERSION\;CMAKE_CXX_COMPILER_VERSION
  # emcmake's own emulator flag (--experimental-wasm-threads) is one that node 20 refuses.
  local args=(-S "$src" -B "$build" -G "Unix Makefiles" -Wno-dev
    -DCMAKE_TOOLCHAIN_FILE="$emscripten_toolchain"
    -DEMSCRIPTEN_VERSION="$ZC_WEB_EMSCRIPTEN_VERSION"
    -DCMAKE_C_COMPILER_VERSION="$ZC_WEB_CLANG_VERSION"
    -DCMAKE_CXX_COMPILER_VERSION="$ZC_WEB_CLANG_VERSION"
    -DCMAKE_TRY_COMPILE_PLATFORM_VARIABLES="$versions"
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch"
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=$ZC_WEB_OPT_FLAGS -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELEASE=$ZC_WEB_OPT_FLAGS -DNDEBUG"
    "-DCMAKE_C_FLAGS=$ZC_WEB_C_FLAGS" "-DCMAKE_CXX_FLAGS=${cxx_flags:-$ZC_WEB_CXX_FLAGS}"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    -DCMAKE_INSTALL_MESSAGE=NEVER "$@")
  # The checks' answers (tools/web/seed_checks.py) hold for this toolchain, this source and these
  # arguments only, which the seed's first line names (paths of this cache left out).
  local seed_key seed=$here/checks/$name.cmake seeded=()
  seed_key="for emscripten $(dpkg-query -W -f='${Version}' emscripten)"
  seed_key+=" clang $(dpkg-query -W -f='${Version}' clang-14) cmake $(cmake --version | sed -n '1s/.* //p')"
  seed_key+=" source $(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
  seed_key+=" arguments $(printf '%s\n' "${args[@]}" | sed -e "s|$deps|@deps@|g" | sha256sum | cut -c1-16)"
  echo "$seed_key" >"$log.seed-key"
  if [ -f "$seed" ] && [ -z "${ZC_WEB_NO_SEEDS:-}" ]; then
    if [ "$(head -n1 "$seed")" = "# $seed_key" ]; then
      seeded=(-C "$seed")
    else
      echo "build-dep: $seed answers for another toolchain, source or arguments; every check runs"
    fi
  fi
  cmake "${seeded[@]}" "${args[@]}"
  configured=$SECONDS
  make -C "$build" install
}

build_sdl2() {
  # SDL's threads are off on emscripten unless asked for; the build is -pthread throughout.
  cmake_project -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=OFF -DSDL_TEST=OFF \
    -DSDL_TESTS=OFF -DSDL_THREADS=ON -DSDL_PTHREADS=ON
}

build_webp() {
  cmake_project -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

build_sdl2-image() {
  local formats=() format
  for format in AVIF BMP GIF JXL LBM PCX PNM QOI SVG TGA TIF XCF XPM XV; do
    formats+=("-DSDL2IMAGE_$format=OFF")
  done
  cmake_project -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON \
    -DSDL2IMAGE_WEBP=ON "${formats[@]}"
  # SDL_image writes its .pc for shared builds only; the app's build finds it by that.
  local version
  version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$prefix/lib/cmake/SDL2_image/SDL2_imageConfigVersion.cmake")
  [ -n "$version" ] || { echo "no version in SDL2_imageConfigVersion.cmake"; return 1; }
  cat >"$prefix/lib/pkgconfig/SDL2_image.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL2_image
Description: image loading library for Simple DirectMedia Layer (static, emscripten)
Version: $version
Requires: sdl2 libwebp
Libs: -L\${libdir} -lSDL2_image
Cflags: -I\${includedir}/SDL2
EOF
}

build_bullet() {
  # No exceptions pass through Bullet: it is built without their call wrappers (setup.sh).
  cmake_project -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON
}

build_freetype() {
  cmake_project -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sndfile() {
  cmake_project -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF \
    -DINSTALL_MANPAGES=OFF
}

build_fmt() {
  cxx_flags="$ZC_WEB_CXX_FLAGS $ZC_WEB_CXX_EH_FLAGS" cmake_project -DFMT_DOC=OFF -DFMT_TEST=OFF \
    -DFMT_INSTALL=ON
}

build_spdlog() {
  cxx_flags="$ZC_WEB_CXX_FLAGS $ZC_WEB_CXX_EH_FLAGS" cmake_project -DSPDLOG_FMT_EXTERNAL=ON \
    -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_INSTALL=ON
}

build_sqlite3() {
  # The amalgamation comes from the patched tree with the native tools (configure, tclsh), then
  # compiles as one file. The options that change what SQL means are Debian's (debian/rules);
  # extensions and the loader of shared ones stay out.
  mkdir -p "$build"
  (cd "$build" && "$src/configure" --disable-tcl && make sqlite3.c)
  local options=(-DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 -DSQLITE_SECURE_DELETE
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_OMIT_LOAD_EXTENSION)
  configured=$SECONDS
  # shellcheck disable=SC2086 # the flags are words
  emcc $ZC_WEB_OPT_FLAGS $ZC_WEB_C_FLAGS -DNDEBUG "${options[@]}" -c "$build/sqlite3.c" -o "$build/sqlite3.o"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  rm -f "$prefix/lib/libsqlite3.a"
  emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  install -m 644 "$build/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/"
  local version
  version=$(cat "$src/VERSION")
  cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine (amalgamation, built for emscripten)
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_shims() {
  # What emscripten brings itself (OpenAL over WebAudio, GLES over WebGL) and the header-only
  # libraries of Debian's packages, under the names the native build finds them by. The headers
  # are linked one folder at a time: -I/usr/include would put glibc's headers before musl's.
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  local header
  for header in nlohmann glm stb tiny_gltf.h; do
    [ -e "/usr/include/$header" ] || {
      echo "missing /usr/include/$header (tools/web/debian-packages.txt)"
      return 1
    }
    ln -sfn "/usr/include/$header" "$prefix/include/$header"
  done
  local pc
  for pc in "openal|OpenAL|emscripten's OpenAL over WebAudio|-lopenal|" \
    "glesv2|GLESv2|emscripten's OpenGL ES over WebGL||" \
    "stb|stb|single-file public domain libraries (Debian's headers)||-I\${includedir}/stb"; do
    IFS='|' read -r file title description libs cflags <<<"$pc"
    cat >"$prefix/lib/pkgconfig/$file.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include

Name: $title
Description: $description
Version: 0
Libs: $libs
Cflags: $cflags
EOF
  done
}

if [ "${2:-}" = --inside ]; then
  cd "$deps"
  configured=0
  "build_$name"
  echo "$configured" >"$log.configure-time"
  exit
fi

mkdir -p "$deps/logs" "$deps/stamps"
TIMEFORMAT='%R %U %S'
# A process of its own, so that set -e holds inside the build (it would not in a condition).
if { time "$here/build-dep.sh" "$name" --inside >"$log" 2>&1; } 2>"$log.time"; then
  read -r wall user sys <"$log.time"
  line=$(awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v c="$(cat "$log.configure-time")" \
    'BEGIN { printf "%-11s %6.1f s wall (configure %3d s) %7.1f s CPU", n, w, c, u + s }')
  rm -f "$log.time" "$log.configure-time"
  echo "web setup: built $line"
  echo "$line" >>"$deps/logs/times.txt"
  touch "$deps/stamps/$name"
else
  echo "web setup: error: building $name failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
