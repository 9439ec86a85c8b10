#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one Windows test program under Wine and passes on its exit status:
#   wine_run.sh [--xvfb] PROGRAM.exe [ARG...]
# With --xvfb the program gets an Xvfb server of its own for its windows.
# Exit status 77 (skipped) when Wine (or, with --xvfb, Xvfb) is missing.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

with_x=false
if [ "${1:-}" = --xvfb ]; then
  with_x=true
  shift
fi
program=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-wine-XXXXXX")
trap wine_cleanup EXIT
$with_x && wine_xvfb "$scratch"
wine_start "$scratch"

status=0
timeout 240 "$WINE" "$program" "$@" </dev/null || status=$?
if [ "$status" -eq 124 ]; then echo "FAIL: $(basename "$program") did not end within 240 s"; fi
exit "$status"
