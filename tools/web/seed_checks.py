#!/usr/bin/env python3
"""Writes the answers a CMake configure's checks gave as an initial cache (`cmake -C`).

Each check of a library's configure (check_include_file, check_c_source_compiles, ...) compiles
and links a program with emcc, about a second each: SDL2 alone has some 330. Their answers are
INTERNAL cache entries, and a check whose variable is already set is skipped. build-dep.sh hands a
library its seed (tools/web/checks/NAME.cmake) only when the seed's first line names the same
emscripten, clang, CMake, source version and flags as the build at hand, so a seed never answers
for another toolchain; after such a change it is made again from a configure without it:

  ZC_WEB_DEPS_CACHE=/tmp/fresh ZC_WEB_KEEP_WORK=1 ZC_WEB_NO_SEEDS=1 tools/web/setup.sh
  tools/web/seed_checks.py /tmp/fresh/*/work/build/NAME "$(cat /tmp/fresh/*/logs/NAME.seed-key)" \\
    >tools/web/checks/NAME.cmake

usage: seed_checks.py BUILD_DIR SEED_KEY
"""

import re
import sys

# Cache entries that are not check answers: CMake's own state, property markers, found paths.
NOT_ANSWERS = re.compile(r"^(CMAKE_(?!HAVE_)|_)|-(ADVANCED|STRINGS|MODIFIED|TYPE)$")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build, key = sys.argv[1], sys.argv[2]
    answers = []
    with open(f"{build}/CMakeCache.txt", encoding="utf-8") as cache:
        for line in cache:
            match = re.match(r"^([^#/:][^:]*):INTERNAL=(.*)$", line.rstrip("\n"))
            if not match or NOT_ANSWERS.search(match.group(1)) or "/" in match.group(2):
                continue
            answers.append((match.group(1), match.group(2)))
    print(f"# {key}")
    print("# Configure check answers (tools/web/seed_checks.py); build-dep.sh uses them only for")
    print("# the toolchain and source named on the first line.")
    for name, value in sorted(answers):
        escaped = value.replace("\\", "\\\\").replace('"', '\\"')
        print(f'set({name} "{escaped}" CACHE INTERNAL "")')
    return 0


if __name__ == "__main__":
    sys.exit(main())
