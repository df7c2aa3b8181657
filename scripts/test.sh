#!/usr/bin/env bash
# Installs what is missing, builds Quillmate and runs every test headless through CTest.
# The tests run inside a private D-Bus session with a real, unlocked GNOME Keyring and a private
# PulseAudio with a null sink, so nothing of the desktop session is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A checkout in another folder (a clean clone, a work tree) reuses what ccache compiled for this
# one: paths inside the checkout are hashed relative to it, and the build folder's name not at all.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
exec bash scripts/headless.sh ctest --test-dir build --output-on-failure "$@"
