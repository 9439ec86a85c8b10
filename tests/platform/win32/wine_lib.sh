# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine test scripts. Runs Windows programs under Wine (wine64)
# in a Wine prefix made for this one run in a scratch directory, with an Xvfb
# server of its own where windows open; wine_cleanup ends both and removes the
# scratch directory.
#
#   wine_xvfb DIR [SCREEN]
#                       start Xvfb (one screen of SCREEN, default 1024x768x24),
#                       export DISPLAY (exit 77 without Xvfb); before wine_start,
#                       as Wine's desktop takes the display it starts with
#   wine_start DIR      find Wine, make the prefix under DIR (exit 77 without Wine)
#   wine_path PATH      the Windows form (Z:\...) of an absolute Linux path
#   "$WINE" PROGRAM.exe ARGS...
#   wine_cleanup
#   wine_test NAME      for a test of several checks: a scratch directory
#                       ($scratch) with a prefix in it, both removed at exit,
#                       and fail MESSAGE, which says it and counts $failures
#   wine_missing WHAT   skip (exit 77) because WHAT is missing; in CI (CI=true)
#                       with Wine installed a failure instead, since there the
#                       test is meant to run

# shellcheck source=../../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/xvfb.sh"

WINE=""
WINESERVER=""
wine_xvfb_pid=""
wine_scratch=""

wine_find() {
  local candidate
  for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null; then
      WINE=$(command -v "$candidate")
      break
    fi
  done
  [ -n "$WINE" ] || return 1
  # The server beside the loader (Debian's wine64 keeps both in /usr/lib/wine).
  local dir
  dir=$(dirname "$(readlink -f "$WINE")")
  for candidate in "$dir/wineserver64" "$dir/wineserver" "$(command -v wineserver64)" "$(command -v wineserver)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      WINESERVER=$candidate
      break
    fi
  done
  return 0
}

wine_missing() {
  if [ "${CI:-}" = true ] && wine_find; then
    echo "FAIL: $1 is missing, so this Windows test cannot run (CI=true and Wine is installed)"
    exit 1
  fi
  echo "SKIPPED: $1 is missing; no Windows program ran"
  exit 77
}

wine_start() {
  wine_scratch=$1
  if ! wine_find; then
    echo "SKIPPED: Wine is not installed (Debian package wine64); no Windows program ran"
    exit 77
  fi
  export WINEPREFIX=$wine_scratch/prefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer at the first start, no menu entries in $HOME.
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  # Without wine_xvfb there is no display at all, not even the caller's.
  [ -n "$wine_xvfb_pid" ] || unset DISPLAY
  unset WAYLAND_DISPLAY
  if ! timeout 180 "$WINE" wineboot --init >"$wine_scratch/wineboot.log" 2>&1; then
    echo "FAIL: Wine could not make its prefix:"
    cat "$wine_scratch/wineboot.log"
    exit 1
  fi
}

wine_xvfb() {
  wine_scratch=$1
  command -v Xvfb >/dev/null || wine_missing "Xvfb (Debian package xvfb)"
  local started=0
  xvfb_start "$@" || started=$?
  wine_xvfb_pid=$xvfb_pid
  if ((started != 0)); then
    echo "FAIL: $xvfb_error"
    exit 1
  fi
}

wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# wine_drive LETTER DIR: a drive of the prefix whose root is DIR. Wine shows a
# folder where a Unix file system is mounted as a reparse point, as it shows a
# symbolic link, so a Z: path can pass through what looks like a link (/tmp,
# where it is a file system of its own); a drive's root is no folder of a path.
wine_drive() { ln -sfn -- "$2" "$WINEPREFIX/dosdevices/${1,,}:"; }

wine_cleanup() {
  if [ -n "$WINESERVER" ] && [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
  fi
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null
    wait "$wine_xvfb_pid" 2>/dev/null
  fi
  if [ -n "$wine_scratch" ]; then rm -rf -- "$wine_scratch"; fi
}

wine_test() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-wine-$1-XXXXXX")
  trap wine_cleanup EXIT
  wine_start "$scratch"
  failures=0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
