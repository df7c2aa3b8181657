#!/usr/bin/env bash
# Installs what is missing, builds Quillmate and runs every test headless through CTest.
# The tests run inside a private D-Bus session with a real, unlocked GNOME Keyring and a private
# PulseAudio with a null sink, so nothing of the desktop session is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
exec bash scripts/headless.sh ctest --test-dir build --output-on-failure "$@"
