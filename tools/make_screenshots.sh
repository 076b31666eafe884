#!/usr/bin/env bash
# Remakes the screenshots in docs/screenshots/ with the real binary under Xvfb:
#   tools/make_screenshots.sh [build-dir]   (default build/release; ./run builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bin=$build/app/zorbel-clicker
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

shoot() {  # shoot <script> [--size WxH | --compose N] <shot>@<seconds>...  (more options: $app_options)
  local script=$1
  shift
  local extra=(--size 540x960)
  if [ "$1" = --size ] || [ "$1" = --compose ]; then
    extra=("$1" "$2")
    shift 2
  fi
  local args=(${app_options[@]+"${app_options[@]}"})
  for shot in "$@"; do
    args+=(--screenshot "$out/${shot%@*}.png" --screenshot-at "${shot#*@}")
  done
  rm -rf "$work/data"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --fixed-dt 0.02 --data-dir "$work/data" \
    --script "$script" "${extra[@]}" "${args[@]}" --seconds 8 --log "$work/run.log"
}

printf '' > "$work/light.jsonl"
cat > "$work/settings.jsonl" <<'SCRIPT'
{"t": 2.0, "tap": "SettingsButton"}
SCRIPT
cat > "$work/dark.jsonl" <<'SCRIPT'
{"t": 2.0, "tap": "SettingsButton"}
{"t": 2.5, "tap": "ThemeButton"}
{"t": 3.0, "key": "back"}
SCRIPT
cat > "$work/gallery.jsonl" <<'SCRIPT'
{"t": 1.5, "tap": "SoundsButton"}
SCRIPT
cat > "$work/rating.jsonl" <<'SCRIPT'
{"t": 1.5, "tap": "SettingsButton"}
{"t": 2.0, "tap": "RateButton"}
{"t": 2.3, "tap": "Star2"}
SCRIPT
cat > "$work/feedback.jsonl" <<'SCRIPT'
{"t": 1.5, "tap": "SettingsButton"}
{"t": 1.8, "tap": "ThemeButton"}
{"t": 2.1, "tap": "RateButton"}
{"t": 2.4, "tap": "Star2"}
{"t": 2.6, "tap": "RateAccept"}
{"t": 2.8, "tap": "MessageField"}
{"t": 3.0, "text": "The click is a bit quiet for my big dog.\nCould it be louder?"}
SCRIPT
shoot "$work/light.jsonl" loading@0.3 main-light@2.0
shoot "$work/gallery.jsonl" gallery@2.2
# The settings sheet of a deployment that gives its privacy policy and social pages.
cat > "$work/links.json" <<'JSON'
{"privacyPolicyUrl": "https://zorbel.example/privacy", "instagramUrl": "https://www.instagram.com/zorbel",
 "facebookUrl": "https://www.facebook.com/zorbel"}
JSON
app_options=(--settings "$work/links.json")
shoot "$work/settings.jsonl" settings@3.0
app_options=()
cat > "$work/dark-gallery.jsonl" <<'SCRIPT'
{"t": 2.0, "tap": "SettingsButton"}
{"t": 2.5, "tap": "ThemeButton"}
{"t": 3.0, "key": "back"}
{"t": 3.5, "tap": "SkinsButton"}
SCRIPT
shoot "$work/dark.jsonl" main-dark@4.0
shoot "$work/rating.jsonl" rating@2.8
shoot "$work/feedback.jsonl" feedback@3.3
shoot "$work/dark-gallery.jsonl" gallery-dark@4.3
shoot "$work/light.jsonl" --size 960x540 wide@2.0
# The store set: each shot opens its own screen under its caption.
for n in 0 1 2 3 4; do
  shoot "$work/light.jsonl" --compose "$n" "store-$n@4.0"
done

# The more-games ribbon filled from the local service stack's feed (the fill comes 6 s in).
/usr/bin/python3 -I tools/local_services/serve.py --dir "$work/services" \
  --icons "$build/content-generated/promo" --quiet > "$work/services.txt" 2>&1 &
stack=$!
trap 'kill "$stack" 2>/dev/null || true; wait "$stack" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 150); do
  [ -f "$work/services/state.json" ] && break
  sleep 0.1
done
[ -f "$work/services/state.json" ] || { cat "$work/services.txt" >&2; exit 1; }
ZORBEL_MAIL_PASSWORD=$(/usr/bin/python3 -I -c \
  'import json, sys; print(json.load(open(sys.argv[1]))["mail"]["password"])' "$work/services/state.json")
export ZORBEL_MAIL_PASSWORD
app_options=(--settings "$work/services/settings.json" --content "$work/services/content")
cat > "$work/more-games.jsonl" <<'SCRIPT'
{"t": 7.0, "tap": "MoreGamesButton"}
SCRIPT
shoot "$work/more-games.jsonl" more-games@7.6
echo "screenshots written to $out"
