#!/usr/bin/env bash
# Runs the app binary against the local service stack: starts tools/local_services/serve.py in
# STACK_DIR (default build/local-services), passes its settings, content folder and mail password
# to the binary, and stops the stack when the app exits.
#   tools/local_services/run_app.sh BINARY [options for the binary]
# The app gets a data folder of its own (STACK_DIR/data) unless --data-dir is given: the user's
# pending events and crash reports must not be sent to, and deleted by, the throwaway stack.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
shift
dir=${STACK_DIR:-build/local-services}
launch=("$bin")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]]; then
  echo "== no display: running under Xvfb"
  launch=(xvfb-run -a -s "-screen 0 1280x1024x24" "$bin")
fi
source "$here/start_stack.sh"
start_stack "$dir"
password=$(/usr/bin/python3 -I -c 'import json, sys; print(json.load(open(sys.argv[1]))["mail"]["password"])' "$dir/state.json")
data=()
[[ " $* " == *" --data-dir "* ]] || data=(--data-dir "$dir/data")
status=0
ZORBEL_MAIL_PASSWORD=$password "${launch[@]}" --settings "$dir/settings.json" \
  --content "$dir/content" "${data[@]}" "$@" || status=$?
echo "== local services: every request the app made is in $dir/requests.jsonl"
exit "$status"
