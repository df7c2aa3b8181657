#!/usr/bin/env bash
# Installs the Debian 12 packages Quillmate needs to build, run and test. Every QML module the app
# loads at run time is here (packaging/qml_runtime_packages.txt lists them with their packages;
# tests/packaging checks both lists against the QML sources).
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-declarative-dev qt6-tools-dev-tools
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qt-labs-platform
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-shapes
  libqt6svg6 qt6-speech-dev qt6-speech-flite-plugin qt6-multimedia-dev qml6-module-qtmultimedia
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libmd4c-dev libmd4c-html0-dev libcpp-httplib-dev libsqlite3-dev libssl-dev
  # Colours fenced code blocks; the -common package holds its language definitions.
  libsource-highlight-dev libsource-highlight-common
  fonts-inter fonts-noto-color-emoji
  xvfb xauth xdotool gnome-keyring dbus dbus-x11 libsecret-tools libxcb1-dev
  # The accessibility bus and the Python AT-SPI client of the screen-reader test.
  at-spi2-core python3-pyatspi
  pocketsphinx libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng sox imagemagick
  pulseaudio pulseaudio-utils xdg-utils desktop-file-utils libglib2.0-bin
  libgtest-dev libbenchmark-dev
  chromium chromium-driver
  # The Debian package and its checks (cpack's dpkg-shlibdeps and file, the validators, man, lintian),
  # and the proxy the proxy tests start.
  dpkg-dev file appstream man-db tinyproxy lintian
)
# The QML modules' packages, from the table the Debian package takes its Depends from.
root="$(cd "$(dirname "$0")/.." && pwd)"
while read -r module package _; do
  case "$module" in ''|'#'*) continue ;; esac
  PACKAGES+=("$package")
done <"$root/packaging/qml_runtime_packages.txt"
# Node and npm run the check that the official openai npm package reads the service's stream.
# A machine that already has a node of its own keeps it; Debian's comes only when there is none.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs npm)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
