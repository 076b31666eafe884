#!/usr/bin/env bash
# ./run --web [--port N] [--local-services]: serves the built web app (build/web/app) on
# 127.0.0.1:PORT (default 8080) with tools/web/serve.py, which prints the address to open.
# With --local-services it also starts the local service stack (tools/local_services/serve.py in
# STACK_DIR, default build/local-services) and serves the stack's settings for the web build at
# /local-settings.json; the printed address loads them (?settings=) into a profile of their own
# (?profile=local-services), so the pending events of the default profile never reach, and are
# never deleted by, the throwaway stack. Both stop with Ctrl-C.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
port=8080
local_services=0
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --local-services) local_services=1; shift ;;
    *) echo "run --web: unknown option $1 (only --port N and --local-services)" >&2; exit 2 ;;
  esac
done
site=$repo/build/web/app
[ -f "$site/sw.js" ] || { echo "FAILED: no web app in $site (build the web preset)" >&2; exit 1; }

serve=(/usr/bin/python3 -I "$here/serve.py" "$site" --port "$port")
query=""
if [ "$local_services" -eq 1 ]; then
  dir=${STACK_DIR:-$repo/build/local-services}
  source "$repo/tools/local_services/start_stack.sh"
  start_stack "$dir" --icons "$repo/build/web/content-generated/promo"
  settings=$(/usr/bin/python3 -I -c 'import json, sys; print(json.load(open(sys.argv[1])).get("webSettings", ""))' "$dir/state.json")
  [ -n "$settings" ] || { echo "FAILED: the local stack wrote no settings for the web build" >&2; exit 1; }
  serve+=(--map "/local-settings.json=$settings")
  query="?settings=local-settings.json&profile=local-services"
  echo "== local services: every request the page made is in $dir/requests.jsonl"
fi
"${serve[@]}" --query "$query" &
server=$!
trap 'kill $server ${stack:-} 2>/dev/null || true; wait 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
wait "$server"
