#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SDL is loaded only when a window is to open:
#   window_library_test.sh CASE VASTREL_IMAGE ARGS_PROBE
# CASE modes: every mode that opens no window (--help, --version, wrong use,
#   --list, --list --json, --export; for vastrel its command line through
#   ARGS_PROBE) loads no library of the window, the window systems or sound,
#   although the session names a display; nor does a start with DISPLAY,
#   WAYLAND_DISPLAY and SDL_VIDEODRIVER set to nothing, which name none. The dynamic loader's own account
#   (LD_DEBUG=files) is read; the same start on an image, where a window is to
#   open, must show SDL loaded, so that the check sees what it looks for.
# CASE missing: SDL's file cannot be opened (strace makes every open of it
#   fail with ENOENT). With a display named and no terminal: one line naming
#   the library and its Debian package, status 1, the image untouched. In a
#   terminal (tmux): that line on stderr, then the screen in the terminal.
# Exit status 77 (skipped) when sfdisk, or for `missing` strace or tmux, is
# missing; in CI (CI=true) a missing strace or tmux fails instead.
set -u -o pipefail

case=$1 program=$2 args_probe=$3
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-window-library-XXXXXX")
tmux_socket=$dir/tmux.socket
cleanup() {
  [[ -S $tmux_socket ]] && tmux -S "$tmux_socket" kill-server 2>/dev/null
  rm -rf -- "$dir"
}
trap cleanup EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
need() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null && return 0
  if [[ ${CI:-} == true && $tool != sfdisk ]]; then
    echo "FAIL: $tool is not installed (Debian package $package), so this test cannot run (CI=true)"
    exit 1
  fi
  echo "SKIPPED: $tool is missing (Debian package $package; scripts/deps installs it)"
  exit 77
}
need sfdisk fdisk
"$here/../../support/make-test-image" "$dir/disk.img" || {
  echo "FAIL: no test image"
  exit 1
}
cp -- "$dir/disk.img" "$dir/original.img"

# The libraries of a window, the window systems and sound (kWindowLibraries).
# shellcheck source=../../support/window_libraries.sh
source "$here/../../support/window_libraries.sh"
# A session with a display that is not there: a window would be tried.
session=(DISPLAY=:9871 WAYLAND_DISPLAY=vastrel-no-compositor XDG_RUNTIME_DIR="$dir" LC_ALL=C.UTF-8)

# loaded NAME BINARY ARGS...: runs it with stdin from /dev/null and prints the
# libraries the dynamic loader loaded for it. As root the programs start
# afresh without the loader's variables (LD_DEBUG among them), so a root test
# runs them as the user 65534, in a folder of that user's.
# That user may not reach the build folder (a checkout under /root, which is
# 0700), so it runs copies of the programs in that folder.
as_user=()
if ((EUID == 0)); then
  chmod 755 "$dir"
  as_user=("$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups)
  mkdir "$dir/bin"
  cp -- "$program" "$args_probe" "$dir/bin/"
  program=$dir/bin/$(basename -- "$program") args_probe=$dir/bin/$(basename -- "$args_probe")
fi
loaded() {
  local name=$1
  shift
  rm -f -- "$dir"/ld.*
  ((EUID == 0)) && chown -R 65534:65534 "$dir"
  (cd "$dir" && "${as_user[@]}" env "${session[@]}" LD_DEBUG=files LD_DEBUG_OUTPUT="$dir/ld" timeout 20 "$@" \
    >"$dir/$name.out" 2>"$dir/$name.err" </dev/null)
  cat "$dir"/ld.* 2>/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}

modes() {
  mkdir "$dir/export"
  local -a runs=(
    "help|$program --help"
    "version|$program --version"
    "wrong_use|$program --bogus"
    "no_file|$program"
    "missing_file|$program $dir/missing.img"
    "list|$program --list $dir/disk.img"
    "json|$program --list --json $dir/disk.img"
    "export|$program --export $dir/export $dir/disk.img"
    "vastrel_help|$args_probe --help"
    "vastrel_version|$args_probe --version"
    "vastrel_wrong_use|$args_probe --bogus"
    # Display variables set to nothing name no display (DISPLAY= forces the terminal).
    "empty_display|env DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= $program $dir/disk.img"
  )
  local run name command libraries
  for run in "${runs[@]}"; do
    name=${run%%|*} command=${run#*|}
    # shellcheck disable=SC2086
    libraries=$(loaded "$name" $command)
    [[ -n $libraries ]] || fault "$name: the loader reported nothing ($command)"
    if window=$(grep -iE "(^|/)$kWindowLibraries" <<<"$libraries"); then
      fault "$name loads libraries of the window: $(tr '\n' ' ' <<<"$window")"
    else
      echo "ok: $name loads $(tr '\n' ' ' <<<"$libraries")"
    fi
  done
  grep -q '^vastrel-image: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set' \
    "$dir/empty_display.err" || fault "empty_display: not told there is no display: $(<"$dir/empty_display.err")"
  cmp -s "$dir/disk.img" "$dir/original.img" || fault "empty_display: the image was written"
  # A window is to open: SDL is loaded (and finds no display).
  libraries=$(ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 loaded window "$program" "$dir/disk.img")
  grep -q '^libSDL2-2\.0\.so\.0$' <<<"$libraries" ||
    fault "a start that tries a window shows no SDL loaded: the check sees nothing ($(tr '\n' ' ' <<<"$libraries"))"
}

missing() {
  need strace strace
  need tmux tmux
  local strace sdl_path
  strace=$(command -v strace)
  # Every name the loader may open SDL's file by: the cache's, and its twin
  # under /usr or outside it.
  sdl_path=$(PATH=$PATH:/sbin:/usr/sbin ldconfig -p | awk '$1 == "libSDL2-2.0.so.0" {print $NF; exit}')
  [[ -n $sdl_path ]] || {
    echo "FAIL: libSDL2-2.0.so.0 is not installed (ldconfig -p)"
    exit 1
  }
  # LeakSanitizer cannot run under strace; leaks are not what this case is for.
  local -a without_sdl=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$strace" -f -qq -o /dev/null -e trace=openat -e inject=openat:error=ENOENT
    -P "$sdl_path" -P "${sdl_path#/usr}" -P "/usr${sdl_path#/usr}")
  # The program's stderr without strace's own notes (the paths it watches).
  program_stderr() { grep -vE '^([^ ]*/)?strace: ' "$1"; }
  local expected="^vastrel-image: cannot open a window: libSDL2-2\.0\.so\.0 cannot be loaded \(Debian package libsdl2-2\.0-0\): .*libSDL2-2\.0\.so\.0"

  # No terminal: the line and status 1, the image untouched.
  local status=0
  env "${session[@]}" timeout 20 "${without_sdl[@]}" "$program" "$dir/disk.img" >"$dir/out" 2>"$dir/err" \
    </dev/null || status=$?
  [[ $status == 1 ]] || fault "without a terminal: exit status $status, expected 1"
  [[ $(program_stderr "$dir/err" | wc -l) == 1 && $(program_stderr "$dir/err") =~ $expected ]] ||
    fault "without a terminal, stderr is not the one line naming the library: $(<"$dir/err")"
  [[ ! -s $dir/out ]] || fault "without a terminal, stdout is not empty: $(<"$dir/out")"
  cmp -s "$dir/disk.img" "$dir/original.img" || fault "without a terminal the image was written"

  # In a terminal: the line on stderr, then the screen; Esc ends it.
  local -a pane=(env "${session[@]}" TERM=xterm "${without_sdl[@]}" "$program" "$dir/disk.img")
  tmux -S "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 \
    "exec $(printf '%q ' "${pane[@]}") 2>$(printf '%q' "$dir/pane.err")"
  local tenths=0 screen=""
  until grep -q 'Vastrel - MBR-Tool' <<<"$screen"; do
    ((++tenths > 150)) && break
    sleep 0.1
    screen=$(tmux -S "$tmux_socket" capture-pane -p 2>/dev/null)
  done
  grep -q 'Vastrel - MBR-Tool' <<<"$screen" || fault "in a terminal the screen did not appear: $screen"
  tmux -S "$tmux_socket" send-keys Escape 2>/dev/null
  tenths=0
  while tmux -S "$tmux_socket" has-session 2>/dev/null; do
    ((++tenths > 100)) && {
      fault "in a terminal Esc did not end the program"
      break
    }
    sleep 0.1
  done
  [[ $(program_stderr "$dir/pane.err" | wc -l) == 1 && $(program_stderr "$dir/pane.err") =~ $expected ]] ||
    fault "in a terminal, stderr is not the one line naming the library: $(<"$dir/pane.err")"
  ((faults == 0)) && echo "ok: $(program_stderr "$dir/err")"
}

case $case in
  modes) modes ;;
  missing) missing ;;
  *)
    echo "usage: window_library_test.sh modes|missing VASTREL_IMAGE ARGS_PROBE" >&2
    exit 2
    ;;
esac
if ((faults > 0)); then
  for file in "$dir"/*.err; do [[ -s $file ]] && { echo "--- $file:"; cat "$file"; }; done
  exit 1
fi
