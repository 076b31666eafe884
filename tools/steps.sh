# Shared by ./run and ./test: timed, loudly failing steps.
step() {
  local name=$1
  shift
  local began=$SECONDS
  echo "== $name"
  if ! "$@"; then
    echo "FAILED: $name (after $((SECONDS - began)) s)" >&2
    exit 1
  fi
  echo "== $name: $((SECONDS - began)) s"
}

configure_and_build() {
  local preset=$1
  step "configure ($preset)" cmake --preset "$preset" --log-level=WARNING
  step "build ($preset)" cmake --build --preset "$preset"
}
