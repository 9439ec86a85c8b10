# Sourced by the Wine test scripts. Runs Windows programs under Wine (wine64)
# in a Wine prefix made for this one run in a scratch directory, with an Xvfb
# server of its own where windows open; wine_cleanup ends both and removes the
# scratch directory.
#
#   wine_xvfb DIR       start Xvfb, export DISPLAY (exit 77 without Xvfb); before
#                       wine_start, as Wine's desktop takes the display it starts with
#   wine_start DIR      find Wine, make the prefix under DIR (exit 77 without Wine)
#   wine_path PATH      the Windows form (Z:\...) of an absolute Linux path
#   "$WINE" PROGRAM.exe ARGS...
#   wine_cleanup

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
  if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: Xvfb is not installed (Debian package xvfb); no window opened"
    exit 77
  fi
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
  wine_xvfb_pid=$!
  local tenths=0
  until [ -s "$1/display" ] && grep -q '^[0-9]' "$1/display"; do
    if ! kill -0 "$wine_xvfb_pid" 2>/dev/null; then
      echo "FAIL: Xvfb did not start: $(cat "$1/xvfb.log")"
      exit 1
    fi
    if ((++tenths > 100)); then
      echo "FAIL: Xvfb gave no display number"
      exit 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$1/display")"
  export DISPLAY
}

wine_path() { printf 'Z:%s' "${1//\//\\}"; }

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
