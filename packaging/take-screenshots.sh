#!/usr/bin/env bash
# Takes the AppStream screenshots (packaging/screenshots/sign-in.png and chat.png) of a build,
# on a virtual X display with a private keyring:
#
#   bash scripts/headless.sh bash packaging/take-screenshots.sh [build/bin]
#
# Starts quillmate-service (demo answers) on a free loopback port, shows the sign-in screen, then
# signs in with a key from the service's registration page and asks one question.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build/bin}"
out="$root/packaging/screenshots"
mkdir -p "$out"
[ -n "${DISPLAY:-}" ] || { echo "take-screenshots: run inside scripts/headless.sh" >&2; exit 1; }

work=$(mktemp -d)
mkdir -p "$work/service"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$bin/quillmate-service" --host 127.0.0.1 --port "$port" --data-dir "$work/service" >"$work/service.log" 2>&1 &
service_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

# The window fills the virtual screen, so the root window is the program's window.
"$bin/quillmate" --base-url "http://127.0.0.1:$port" >"$work/app.log" 2>&1 &
app_pid=$!
sleep 8
xdotool search --sync --onlyvisible --class quillmate windowsize %@ 1100 760 windowmove %@ 0 0 || true
sleep 1
import -window root -crop 1100x760+0+0 +repage "$out/sign-in.png"

answer=$(curl -s -X POST -H 'Content-Type: application/json' -d '{"action":"quillmate"}' "http://127.0.0.1:$port/registration/issue")
echo "$answer" >&2
key=$(echo "$answer" | python3 -c 'import json,sys; print(json.load(sys.stdin)["api_key"])')
"$bin/quillmate" "quillmate://auth?api_key=$key"
sleep 3
xdotool type --delay 30 "Write a haiku about autumn"
xdotool key Return
sleep 8
import -window root -crop 1100x760+0+0 +repage "$out/chat.png"
echo "take-screenshots: $out/sign-in.png $out/chat.png"
