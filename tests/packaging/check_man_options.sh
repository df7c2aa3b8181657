#!/usr/bin/env bash
# Fails when `quillmate --help` names a long option the man page does not: the page is written
# by hand, and an option added to the program must reach it too.
# Usage: check_man_options.sh PROGRAM MAN_PAGE
set -euo pipefail
program="$1"
page="$2"
missing=()
while read -r option; do
  # The page writes every hyphen as \-.
  escaped="${option//-/\\-}"
  grep -qF -- "$escaped" "$page" || missing+=("$option")
done < <(QT_QPA_PLATFORM=offscreen "$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "missing from $page: ${missing[*]}" >&2
  exit 1
fi
