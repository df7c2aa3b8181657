#!/usr/bin/env bash
# Installs what is missing, builds Quillmate and quillmate-service, registers Quillmate as the
# handler of quillmate: links, starts quillmate-service in the background on loopback and starts
# Quillmate pointed at it. The service stops when Quillmate exits. Arguments go to Quillmate.
#
# Environment: QUILLMATE_SERVICE_PORT (default 8808); QUILLMATE_UPSTREAM_URL and
# QUILLMATE_UPSTREAM_KEY (and QUILLMATE_MODEL_MAP) switch the service to bridge mode; set
# QUILLMATE_WEATHER_URL/_KEY or QUILLMATE_NEWS_URL/_KEY to use real weather or news services.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

if [ -f scripts/register-handler.sh ]; then
  bash scripts/register-handler.sh "$root/build/bin/quillmate" ||
    echo "run: could not register the quillmate: link handler; sign-in links will not reach Quillmate" >&2
fi

port="${QUILLMATE_SERVICE_PORT:-8808}"
service_url="http://127.0.0.1:$port"
random_hex() { head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c "1-$1"; }

# The demo weather and news feeds accept fresh random keys, made for this run and handed to both
# programs through the environment (never on a command line, where other users could read them).
weather_url="${QUILLMATE_WEATHER_URL:-$service_url}"
news_url="${QUILLMATE_NEWS_URL:-$service_url}"
if [ -z "${QUILLMATE_WEATHER_URL:-}" ]; then export QUILLMATE_WEATHER_KEY="$(random_hex 31)"; fi
if [ -z "${QUILLMATE_NEWS_URL:-}" ]; then export QUILLMATE_NEWS_KEY="$(random_hex 32)"; fi

log_dir="${XDG_STATE_HOME:-$HOME/.local/state}/quillmate-service"
mkdir -p "$log_dir"
./build/bin/quillmate-service --host 127.0.0.1 --port "$port" >>"$log_dir/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT

# Wait until it answers (or has died, e.g. because the port is taken).
for _ in $(seq 100); do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: quillmate-service did not start; see $log_dir/service.log (is port $port taken? set QUILLMATE_SERVICE_PORT)" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done
echo "run: quillmate-service on $service_url ($( [ -n "${QUILLMATE_UPSTREAM_URL:-}" ] && echo bridge || echo demo ) mode), log in $log_dir/service.log"

./build/bin/quillmate --base-url "$service_url" --weather-url "$weather_url" --news-url "$news_url" "$@"
