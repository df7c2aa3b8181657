#!/usr/bin/env bash
# Registers a Quillmate binary as this user's handler of quillmate: links (the links with which
# the service hands the API key back after sign-in in the browser).
#
#   scripts/register-handler.sh [path/to/quillmate]     (default: build/bin/quillmate)
#
# Installs quillmate.desktop into ~/.local/share/applications (or $XDG_DATA_HOME/applications)
# with Exec pointing at the binary, the icon, then runs update-desktop-database and
# xdg-mime default quillmate.desktop x-scheme-handler/quillmate.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/bin/quillmate}"
if [ ! -x "$binary" ]; then
  echo "register-handler: no executable at $binary (build Quillmate first)" >&2
  exit 1
fi
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data_home/applications"
icons="$data_home/icons/hicolor/256x256/apps"
mkdir -p "$apps" "$icons"
cp "$root/assets/logo.png" "$icons/quillmate.png"

# The Exec key quotes paths with spaces; within quotes, backslash, quote, dollar and backtick
# are escaped (Desktop Entry Specification), and a literal % is doubled.
exec_path="$binary"
case "$exec_path" in
  *[[:space:]\"\\\$\`]*)
    escaped=$(printf '%s' "$exec_path" | sed -e 's/[\\"$`]/\\\\&/g')
    exec_path="\"$escaped\"" ;;
esac
exec_path="${exec_path//%/%%}"

sed -e "s|@QUILLMATE_EXEC@|$(printf '%s' "$exec_path" | sed -e 's/[|&\\]/\\&/g')|" \
  "$root/packaging/quillmate.desktop.in" >"$apps/quillmate.desktop.tmp"
mv "$apps/quillmate.desktop.tmp" "$apps/quillmate.desktop"

if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$apps/quillmate.desktop" || true
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps"
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default quillmate.desktop x-scheme-handler/quillmate
  echo "quillmate: links now open $(xdg-mime query default x-scheme-handler/quillmate) ($binary)"
else
  echo "register-handler: xdg-mime not found (install xdg-utils)" >&2
  exit 1
fi
