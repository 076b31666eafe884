# Sourced by the run scripts: start_stack DIR [serve.py options] starts the local service stack in
# DIR, stops it when the script exits, and returns once it has written DIR/state.json.
start_stack() {
  local dir=$1
  shift
  rm -f "$dir/state.json"
  /usr/bin/python3 -I "$(dirname "${BASH_SOURCE[0]}")/serve.py" --dir "$dir" "$@" &
  stack=$!
  trap 'kill "$stack" 2>/dev/null || true; wait "$stack" 2>/dev/null || true' EXIT
  for _ in $(seq 150); do
    [ -f "$dir/state.json" ] && return 0
    kill -0 "$stack" 2>/dev/null || { echo "FAILED: local services did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -f "$dir/state.json" ] || { echo "FAILED: local services did not start in time" >&2; exit 1; }
}
