#!/usr/bin/env bash
# Fails when a tracked C++ file differs from clang-format's layout (.clang-format) or a content
# file from the house style (tools/format_content.py).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run -Werror
git ls-files -z "content/*.json" | xargs -0 python3 tools/format_content.py --check
