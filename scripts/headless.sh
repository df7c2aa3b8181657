#!/usr/bin/env bash
# Runs a command in a private headless desktop: its own HOME and XDG folders, a D-Bus session
# with an unlocked GNOME Keyring (Secret Service), a PulseAudio with a null sink and a loopback
# microphone, and a virtual X display. Everything is torn down when the command ends.
set -euo pipefail
if [ -z "${QUILLMATE_HEADLESS_INNER:-}" ]; then
  root=$(mktemp -d /tmp/quillmate-headless.XXXXXX)
  chmod 700 "$root"
  mkdir -p "$root/home" "$root/runtime" "$root/config" "$root/data" "$root/cache"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/config" \
    XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" QUILLMATE_HEADLESS_INNER=1 \
    QUILLMATE_HEADLESS_ROOT="$root"
  trap 'rm -rf "$root"' EXIT
  dbus-run-session -- bash "$0" "$@"
  exit $?
fi

echo -n quillmate-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true

pulse_pid=""
if command -v pulseaudio >/dev/null 2>&1; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-null-sink sink_name=nullsink" \
    -L "module-remap-source master=nullsink.monitor source_name=loopmic" \
    -L "module-native-protocol-unix" >/dev/null 2>&1 &
  pulse_pid=$!
fi

xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  # Xvfb picks a free display itself (its lock file is taken atomically, so two runs side by side
  # never share one) and writes the number once it accepts connections. -noreset: by default the
  # server resets whenever its last client leaves, and a program connecting in that moment, as a
  # test's next start does, is refused.
  display_file="$XDG_RUNTIME_DIR/xvfb-display"
  Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    n=$(head -n 1 "$display_file" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "${n:-}" ]; then
    export DISPLAY=":$n"
  else
    echo "headless.sh: Xvfb did not start" >&2
  fi
fi

cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# Give PulseAudio a moment to create its socket.
for _ in $(seq 30); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
"$@"
