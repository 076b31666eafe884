#!/usr/bin/env bash
# Runs the libFuzzer targets of the sanitizer build on their seed corpora (tests/fuzz/corpus).
#   tools/fuzz.sh [--build DIR] [--seconds S] [NAME...]
# Defaults: build/dev, 3 s each, every target. New inputs go to DIR/fuzz/corpus/NAME (the seeds in
# the tree are only read); a crash, a sanitizer report, a leak or an input that runs over 10 s is
# written to DIR/fuzz/findings/ and fails the run. For a long session: --seconds 3600.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/dev"
seconds=3
names=()
while (($#)); do
  case "$1" in
  --build) build=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  *) names+=("$1"); shift ;;
  esac
done
if ((${#names[@]} == 0)); then
  for seeds in "$root"/tests/fuzz/corpus/*/; do names+=("$(basename "$seeds")"); done
fi
findings="$build/fuzz/findings"
mkdir -p "$findings"
failed=0
for name in "${names[@]}"; do
  binary="$build/tests/fuzz/fuzz_$name"
  work="$build/fuzz/corpus/$name"
  mkdir -p "$work"
  echo "== fuzz $name: ${seconds} s"
  if ! ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$name-" "$work" "$root/tests/fuzz/corpus/$name" \
      > "$build/fuzz/$name.log" 2>&1; then
    echo "FAILED: fuzz $name (finding in $findings, log $build/fuzz/$name.log)" >&2
    tail -40 "$build/fuzz/$name.log" >&2
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/fuzz/$name.log" | tail -2 || true
  fi
done
exit $failed
