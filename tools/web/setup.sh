#!/usr/bin/env bash
# Sets a machine up for the web build: Debian's emscripten and Chromium (debian-packages.txt),
# puppeteer-core in tools/web/node_modules (package-lock.json), and the app's third-party
# libraries built for wasm from Debian's own source packages into a per-machine cache outside
# the checkout. Writes build/web-deps.cmake, which tools/web/toolchain.cmake reads.
#
#   tools/web/setup.sh               install what is missing, build the libraries if not cached
#   tools/web/setup.sh --print-prefix   the same, then print only the libraries' prefix
#
# Environment: ZC_WEB_JOBS (parallel jobs, default and at most 6), ZC_WEB_DEPS_CACHE (cache
# root, default ${XDG_CACHE_HOME:-$HOME/.cache}/zorbel-clicker/web-deps), ZC_WEB_KEEP_WORK=1
# (keep sources and build trees after a successful build), ZC_WEB_NO_SEEDS=1 (run every configure
# check even where checks/ holds its answer: to make the answers again, seed_checks.py).
#
# The cache key hashes emscripten's and clang's Debian versions, every library's Debian source
# version, the flags below and the recipes (build-dep.sh, deps.mk, the configure answers in
# checks/): anything else reuses the libraries, so a second run takes about a second.
#
# Threads: everything is built with -pthread. The engine runs its telemetry writer and sender,
# the mail client and picture decoding on threads of their own and loads scenes with
# std::async; a build without threads would need a second, inline form of each, outside the
# platform seams. The price is cross-origin isolation: every page of the app must be served with
# Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp (else
# "SharedArrayBuffer is not defined"), and pthreads must come from a pool made before main
# (-sPTHREAD_POOL_SIZE) because a worker only starts once the main thread yields. -pthread has
# to be all or nothing: wasm-ld refuses shared memory with objects built without atomics.
#
# Exceptions: C++ that throws or catches (fmt, spdlog, the app) is built with -fexceptions,
# emscripten's JavaScript-based exceptions. Native wasm exceptions (-fwasm-exceptions) would be
# smaller and faster, but with -pthread this toolchain's prebuilt runtime matches no typed
# handler: every throw lands in catch (...) only. Bullet neither throws nor catches and is built
# without, which keeps its inner loops free of the JavaScript call wrappers.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
print_prefix=0
case "${1:-}" in
--print-prefix) print_prefix=1 ;;
"") ;;
*)
  echo "usage: $0 [--print-prefix]" >&2
  exit 2
  ;;
esac

# Messages go to stdout, or to stderr when stdout carries the prefix.
if [ "$print_prefix" -eq 1 ]; then exec 3>&2; else exec 3>&1; fi
say() { echo "web setup: $*" >&3; }
fail() {
  echo "web setup: error: $*" >&2
  exit 1
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
started=$(now)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive

# --- Debian packages and source indexes -------------------------------------------------------

has_deb_src_lines() {
  grep -Eqs -e '^[[:space:]]*deb-src[[:space:]]' -e '^[[:space:]]*Types:.*deb-src' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

# Source lines for the same Debian mirrors and suites as the binary ones, in both of apt's formats.
add_deb_src_lines() {
  local sources=/etc/apt/sources.list.d/zorbel-web-deb-src.sources
  local list=/etc/apt/sources.list.d/zorbel-web-deb-src.list
  shopt -s nullglob
  local deb822=(/etc/apt/sources.list.d/*.sources) one_line=(/etc/apt/sources.list.d/*.list)
  shopt -u nullglob
  [ -f /etc/apt/sources.list ] && one_line+=(/etc/apt/sources.list)
  local stanzas="" lines=""
  if [ ${#deb822[@]} -gt 0 ]; then
    stanzas=$(awk -f "$here/deb-src.awk" "${deb822[@]}")
  fi
  if [ ${#one_line[@]} -gt 0 ]; then
    lines=$(awk '$1 == "deb" && / [a-z]+:\/\/[^ ]*\/debian(-security)?\/? / { sub(/^deb/, "deb-src"); print }' \
      "${one_line[@]}")
  fi
  [ -n "$stanzas$lines" ] || fail "no Debian binary sources found in /etc/apt to add source lines for"
  if [ -n "$stanzas" ]; then printf '%s\n' "$stanzas" | $sudo tee "$sources" >/dev/null; fi
  if [ -n "$lines" ]; then printf '%s\n' "$lines" | $sudo tee "$list" >/dev/null; fi
  say "added deb-src lines for the Debian mirrors ($sources${lines:+, $list})"
}

# name (as deps.mk and build-dep.sh know it) and Debian source package
libraries=(
  "sdl2 libsdl2"
  "sdl2-image libsdl2-image"
  "webp libwebp"
  "bullet bullet"
  "freetype freetype"
  "sndfile libsndfile"
  "fmt fmtlib"
  "spdlog spdlog"
  "sqlite3 sqlite3"
)
source_packages=()
for entry in "${libraries[@]}"; do source_packages+=("${entry#* }"); done

# The newest version apt knows of each source package, the one apt-get source picks; none while
# apt has no source index. One apt-cache call for all: each costs half a second.
declare -A source_version
read_source_versions() {
  source_version=()
  local package version
  while read -r package version; do
    if [ -z "${source_version[$package]:-}" ] ||
      dpkg --compare-versions "$version" gt "${source_version[$package]}"; then
      source_version[$package]=$version
    fi
  done < <(apt-cache showsrc --only-source "${source_packages[@]}" 2>/dev/null |
    awk '/^Package:/ { package = $2 } /^Version:/ { print package, $2 }' | sort -u)
}
has_source_index() { [ ${#source_version[@]} -gt 0 ]; }

mapfile -t wanted < <(grep -v -e '^#' -e '^[[:space:]]*$' "$here/debian-packages.txt")
command -v npm >/dev/null || wanted+=(npm)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
read_source_versions
need_update=0
if ! has_source_index; then
  has_deb_src_lines || add_deb_src_lines
  need_update=1
fi
[ ${#missing[@]} -gt 0 ] && need_update=1
if [ "$need_update" -eq 1 ]; then
  say "apt-get update"
  $sudo apt-get update -qq || fail "apt-get update failed"
  read_source_versions
fi
has_source_index || fail "apt has no source index after apt-get update (deb-src lines in /etc/apt?)"
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  apt_log=$(mktemp)
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$apt_log" 2>&1 || {
    cat "$apt_log" >&2
    fail "apt-get install ${missing[*]} failed"
  }
  rm -f "$apt_log"
fi

# Debian's emcc runs its JavaScript passes with the machine's node, which need not be Debian's:
# Debian's node modules (acorn) are found through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# --- puppeteer-core ---------------------------------------------------------------------------

lock_hash=$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)
npm_stamp="$here/node_modules/.zc-package-lock.sha256"
if [ "$(cat "$npm_stamp" 2>/dev/null)" != "$lock_hash" ]; then
  say "npm ci (tools/web)"
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    fail "npm ci in $here failed"
  echo "$lock_hash" >"$npm_stamp"
fi

# --- the libraries ----------------------------------------------------------------------------

# The ABI-bearing flags: the app must be compiled and linked with the same (web-deps.cmake).
c_flags="-pthread"
cxx_flags="-pthread"
cxx_eh_flags="-fexceptions"
opt_flags="-O2"
link_flags="-pthread -fexceptions"

key_text="zorbel-clicker web libraries"$'\n'
key_text+="emscripten $(dpkg-query -W -f='${Version}' emscripten)"$'\n'
key_text+="clang $(dpkg-query -W -f='${Version}' clang-14)"$'\n'
key_text+="flags c=[$c_flags] cxx=[$cxx_flags] cxx-eh=[$cxx_eh_flags] opt=[$opt_flags]"$'\n'
key_text+="recipes $(cat "$here/build-dep.sh" "$here/deps.mk" "$here"/checks/*.cmake | sha256sum | cut -d' ' -f1)"$'\n'
for package in "${source_packages[@]}"; do
  [ -n "${source_version[$package]:-}" ] ||
    fail "apt has no source package $package (apt-cache showsrc $package)"
  key_text+="source ${package}_${source_version[$package]#*:}"$'\n'
done
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
cache_root=${ZC_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorbel-clicker/web-deps}
deps="$cache_root/$key"
prefix="$deps/prefix"

build_libraries() {
  local work="$deps/work"
  mkdir -p "$deps/logs" "$deps/stamps" "$work/src" "$work/build"
  printf '%s' "$key_text" >"$deps/key.txt"
  say "building the web libraries into $deps"
  local t
  t=$(now)
  local name package
  for entry in "${libraries[@]}"; do
    read -r name package <<<"$entry"
    [ -e "$deps/stamps/$name" ] && continue
    local dl="$work/download/$name"
    rm -rf "$dl" "$work/src/$name" "$work/build/$name"
    mkdir -p "$dl"
    local version=${source_version[$package]}
    (cd "$dl" && apt-get source --download-only -qq "$package=$version" \
      >"$deps/logs/$name.source.log" 2>&1) || {
      # a stale index names a version the mirror no longer has
      if [ -z "${ZC_WEB_SETUP_RETRIED:-}" ]; then
        say "fetching $package failed: apt-get update, then once more"
        $sudo apt-get update -qq || fail "apt-get update failed"
        ZC_WEB_SETUP_RETRIED=1 exec "$0" "$@"
      fi
      fail "apt-get source $package failed: $deps/logs/$name.source.log"
    }
    local dsc="$dl/${package}_${version#*:}.dsc" # file names leave the epoch out
    dpkg-source -x "$dsc" "$work/src/$name" >>"$deps/logs/$name.source.log" 2>&1 ||
      fail "dpkg-source -x $dsc failed: $deps/logs/$name.source.log"
  done
  say "sources fetched and unpacked in $(since "$t")"

  local jobs=${ZC_WEB_JOBS:-6}
  [ "$jobs" -gt 6 ] && jobs=6
  local cores
  cores=$(nproc)
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  local emcc_says
  emcc_says=$(emcc -v 2>&1)
  t=$(now)
  ZC_WEB_EMSCRIPTEN_VERSION=$(sed -n 's/^emcc (.*) \([0-9.]*\).*/\1/p' <<<"$emcc_says" | head -n1) \
    ZC_WEB_CLANG_VERSION=$(sed -n 's/.*clang version \([0-9.]*\).*/\1/p' <<<"$emcc_says" | head -n1) \
    ZC_WEB_DEPS="$deps" ZC_WEB_PREFIX="$prefix" ZC_WEB_WORK="$work" \
    ZC_WEB_C_FLAGS="$c_flags" ZC_WEB_CXX_FLAGS="$cxx_flags" ZC_WEB_CXX_EH_FLAGS="$cxx_eh_flags" \
    ZC_WEB_OPT_FLAGS="$opt_flags" \
    make --no-print-directory -f "$here/deps.mk" -j "$jobs" ZC_WEB_TOOLS="$here" ZC_WEB_DEPS="$deps" >&3 ||
    fail "building the web libraries failed (logs in $deps/logs)"
  say "libraries built in $(since "$t") with $jobs jobs; per library (wall time shares the jobs):"
  sed 's/^/  /' "$deps/logs/times.txt" >&3
  [ "${ZC_WEB_KEEP_WORK:-0}" = 1 ] || rm -rf "$work"
  touch "$deps/complete"
}

mkdir -p "$cache_root"
exec 9>"$cache_root/$key.lock"
if [ ! -e "$deps/complete" ]; then
  flock 9 # another checkout or CI may be building the same key
  [ -e "$deps/complete" ] || build_libraries "$@"
fi
exec 9>&-

mkdir -p "$repo/build"
cat >"$repo/build/web-deps.cmake" <<EOF
# Written by tools/web/setup.sh: the web libraries this checkout builds against (cache key $key).
set(ZC_WEB_DEPS_PREFIX "$prefix")
set(ZC_WEB_C_FLAGS "$c_flags")
set(ZC_WEB_CXX_FLAGS "$cxx_flags $cxx_eh_flags")
set(ZC_WEB_LINK_FLAGS "$link_flags")
EOF
if [ "$print_prefix" -eq 1 ]; then
  echo "$prefix"
else
  say "ready in $(since "$started"): libraries in $prefix"
fi
