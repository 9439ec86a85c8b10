#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image.exe as a whole under Wine, in an Xvfb server of its own,
# driven with xdotool on a partitioned 16 MiB image:
#   program_test.sh VASTREL_IMAGE_EXE [LINUX_TEST_TOOLS_DIR]
# The window appears with the program's title and a 640 x 400 drawing area
# that can be made larger, not smaller;
# a toggle by keys and one by a click change sector 0 of the image in exactly
# the bytes they should; a backup is described with the local date and time;
# the close control does not end the program; Esc ends it with status 0.
# Started again with --scale 2, its drawing area is 1280 x 800.
# With the Linux build's test tools (vastrel-snapshot, vastrel-ppmtool,
# vastrel-xclose) in LINUX_TEST_TOOLS_DIR, the window's pixels are compared
# with the frames of the same program run without a window, the image with
# the disk that run leaves, and the close control is tried.
# Exit status 77 (skipped) when Wine, Xvfb or xdotool is missing. In CI
# (CI=true) with Wine installed, a missing Xvfb, xdotool, ImageMagick or test
# tool fails the test instead: there the pixels must be compared.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

program=$1
tools=${2:-}

# Upper bounds of the polling loops, in tenths of a second.
readonly kStartTenths=300
readonly kFrameTenths=50
readonly kExitTenths=200  # Wine without a window manager takes 2 s to remove a window

for tool in xdotool sfdisk dd od cmp; do
  if ! command -v "$tool" >/dev/null; then
    [ "$tool" = xdotool ] && wine_missing "xdotool (Debian package xdotool)"
    echo "FAIL: $tool is needed"
    exit 1
  fi
done
snapshot=$tools/vastrel-snapshot ppmtool=$tools/vastrel-ppmtool xclose=$tools/vastrel-xclose
with_frames=false
if [ -n "$tools" ] && [ -x "$snapshot" ] && [ -x "$ppmtool" ] && command -v import >/dev/null; then
  with_frames=true
else
  if [ "${CI:-}" = true ] && wine_find; then
    echo "FAIL: no vastrel-snapshot and vastrel-ppmtool in '${tools:-}' (or no ImageMagick import):" \
         "the window's pixels cannot be compared (CI=true and Wine is installed)"
    exit 1
  fi
  echo "note: no vastrel-snapshot and vastrel-ppmtool in '${tools:-}' (or no ImageMagick import):" \
       "the window's pixels are not compared"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-wine-program-XXXXXX")
program_pid=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  wine_cleanup
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -s "$work/program.err" ]; then
    echo "--- program stderr:"
    cat "$work/program.err"
  fi
  # Keep the evidence next to the build when asked to.
  if [ -n "${VASTREL_ARTIFACTS:-}" ]; then mkdir -p "$VASTREL_ARTIFACTS" && cp "$work"/*.ppm "$VASTREL_ARTIFACTS" 2>/dev/null; fi
  exit 1
}
note() { echo "[windows program] $*"; }

# Local time 5:45 ahead of UTC, for Wine and for the expected descriptions.
export TZ=Asia/Kathmandu
# Room for the window at scale 2; the scale that suits this desktop is still 1.
wine_xvfb "$work" 1600x1200x24
wine_start "$work"

# Entry 1 active Linux, 2 NTFS, 3 FAT32 (LBA), 4 extended.
"$(dirname "$0")/../../support/make-test-image" "$work/disk.img" || fail "no image"
cp --sparse=always "$work/disk.img" "$work/pristine.img"
pristine=$work/pristine.img

sector() { dd if="$1" bs=512 skip="$2" count=1 status=none | od -An -v -tx1 | tr -d ' \n'; }
byte() { dd if="$1" bs=1 skip="$2" count=1 status=none | od -An -tx1 | tr -d ' \n'; }
# byte_is FILE OFFSET HEX / text_is FILE OFFSET TEXT: the file holds it there
# now (read anew at each call, so that until_true can poll them).
byte_is() { [ "$(byte "$1" "$2")" = "$3" ]; }
text_is() { [ "$(dd if="$1" bs=1 skip="$2" count=${#3} status=none)" = "$3" ]; }

# until_true TENTHS WHAT COMMAND...: polls COMMAND until it succeeds. The
# command's words are taken as given, so it must read what it checks itself.
until_true() {
  local tenths=$1 what=$2
  shift 2
  local waited=0
  until "$@"; do
    ((++waited > tenths)) && fail "$what"
    sleep 0.1
  done
}

# start_program IMAGE [OPTION...]: starts the program on IMAGE and waits until its window
# is mapped and has the focus. The pointer is parked outside the window first,
# so that it takes no selection.
start_program() {
  xdotool mousemove 1590 1190
  "$WINE" "$program" "${@:2}" "$(wine_path "$1")" >"$work/program.out" 2>"$work/program.err" </dev/null &
  program_pid=$!
  xvfb_wait_window "$program_pid" "$kStartTenths" || fail "$xvfb_error"
  note "window $window"
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
  # The program learns of the focus a moment after the server; the window
  # shows nothing of it (the pointer rests outside), so time is let pass.
  sleep 0.3
}

# expect_exit_on_escape: Esc ends the program with status 0 and nothing on stderr.
expect_exit_on_escape() {
  xdotool key Escape
  local tenths=0
  while kill -0 "$program_pid" 2>/dev/null; do
    ((++tenths > kExitTenths)) && fail "Esc did not end the program"
    sleep 0.1
  done
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after Esc instead of 0"
  [ ! -s "$work/program.err" ] || fail "the program wrote to stderr"
}

start_program "$work/disk.img"
name=$(xdotool getwindowname "$window")
[ "$name" = "Vastrel MBR-Tool: disk.img" ] || fail "the window's title is '$name'"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = 640x400 ] || fail "drawing area $geometry instead of 640x400"
if command -v xprop >/dev/null; then
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  # Wine gives the X window no minimum size of its own (it keeps it itself).
  ! grep -q 'maximum size: 640 by 400' <<<"$hints" || fail "the window is not resizable: $hints"
fi

shoot() { import -window "$window" "ppm:$1" 2>>"$work/import.log"; }

# expect_frame NAME STEP...: the window shows what the program shows without
# a window after these steps on the image it started with ($pristine).
expect_frame() {
  $with_frames || return 0
  local name=$1
  shift
  printf '%s\n' "$@" >"$work/$name.script"
  "$snapshot" "$pristine" "$work/$name.script" "$work/$name.expected.ppm" \
    --image-out "$work/$name.headless.img" >/dev/null || fail "vastrel-snapshot failed for $name"
  local tenths=0 differing=""
  while :; do
    if shoot "$work/$name.actual.ppm"; then
      differing=$("$ppmtool" diff "$work/$name.actual.ppm" "$work/$name.expected.ppm" "$work/$name.diff.ppm") &&
        { note "frame $name as expected"; return 0; }
    fi
    ((++tenths > kFrameTenths)) && break
    sleep 0.1
  done
  fail "frame '$name' differs from the expected one in ${differing:-?} pixels"
}

# expect_same_disk NAME: the first 2048 sectors equal the run without a window.
expect_same_disk() {
  $with_frames || return 0
  cmp -n $((2048 * 512)) "$work/disk.img" "$work/$1.headless.img" >"$work/cmp.log" 2>&1 ||
    fail "the image differs from the run without a window: $(cat "$work/cmp.log")"
}

# expect_cell ROW COLUMN COLOURS...: polls until the cell shows exactly these
# colours. Without the frame tools there is nothing to look at: then a pause
# gives the program room for its polls.
expect_cell() {
  if ! $with_frames; then
    sleep 0.3
    return 0
  fi
  local row=$1 column=$2
  shift 2
  local wanted got=""
  wanted=$(printf '%s\n' "$@" | sort)
  local tenths=0
  until shoot "$work/cell.ppm" && got=$("$ppmtool" cell "$work/cell.ppm" "$row" "$column") && [ "$got" = "$wanted" ]; do
    ((++tenths > kFrameTenths)) && fail "cell ($row,$column) shows [$(tr '\n' ' ' <<<"$got")] instead of [$(tr '\n' ' ' <<<"$wanted")]"
    sleep 0.1
  done
}

# click ROW COLUMN: the left button on a cell; what it does is waited for by
# the checks after it.
click() {
  xdotool mousemove --window "$window" $((($2 - 1) * 8 + 4)) $((($1 - 1) * 16 + 8))
  # The motion in a poll of its own before the press, as a hand does it.
  sleep 0.05
  xdotool click 1
}

expect_frame start

# Down to the state button of entry 2, Space: entry 2 becomes the only active one.
xdotool key Down
expect_cell 6 34 '#000000' '#55FF55'
xdotool key space
until_true $kFrameTenths "entry 2 did not become active" byte_is "$work/disk.img" $((446 + 16)) 80
[ "$(byte "$work/disk.img" 446)" = 00 ] || fail "entry 1 is still active"

# A click on the visibility button of entry 3 hides it: type 0x0c becomes 0x1c.
click 8 45
until_true $kFrameTenths "entry 3 was not hidden" byte_is "$work/disk.img" $((446 + 32 + 4)) 1c
# Exactly those three bytes of sector 0 changed (cmp counts from 1).
cmp -l -n 512 "$work/pristine.img" "$work/disk.img" >"$work/changed"
[ "$(awk '{print $1}' "$work/changed" | tr '\n' ' ')" = "447 463 483 " ] ||
  fail "sector 0 changed at other bytes: $(cat "$work/changed")"
expect_frame toggles 'arrow down' 'key space' 'click 8 45'
expect_same_disk toggles

# The new-backup button: slot 1 holds sector 0, the index sector counts one
# backup described with the local date and time.
before=$(date +'%d-%m-%Y %H:%M')
click 13 5
until_true $kFrameTenths "the index sector does not count one backup" \
  text_is "$work/disk.img" $((2045 * 512)) "Vastrel-2010 1"
after=$(date +'%d-%m-%Y %H:%M')
made=$(dd if="$work/disk.img" bs=1 skip=$((2045 * 512 + 16)) count=16 status=none)
[ "$made" = "$before" ] || [ "$made" = "$after" ] ||
  fail "backup described as '$made', made between $before and $after ($TZ)"
[ "$(sector "$work/disk.img" 2044)" = "$(sector "$work/disk.img" 0)" ] ||
  fail "slot 1 (sector 2044) is not a copy of sector 0"

# The close control asks; the program goes on.
if [ -x "$xclose" ]; then
  "$xclose" "$window" || fail "vastrel-xclose could not send the close request"
  # Time for the request to (wrongly) end the program or remove the window.
  sleep 0.5
  kill -0 "$program_pid" 2>/dev/null || fail "the close control ended the program"
  xdotool search --onlyvisible --pid "$program_pid" >/dev/null 2>&1 || fail "the close control removed the window"
  note "the close control leaves the program running"
elif [ "${CI:-}" = true ]; then
  fail "no vastrel-xclose in '${tools:-}': the close control cannot be tried (CI=true)"
else
  note "no vastrel-xclose: the close control is not tried"
fi

expect_exit_on_escape

# --scale N reaches the window: twice as large at 2.
start_program "$work/disk.img" --scale 2
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = 1280x800 ] || fail "drawing area $geometry with --scale 2 instead of 1280x800"
expect_exit_on_escape
echo "PASS: vastrel-image.exe under Wine: window, toggles, backup, close control, Esc, --scale 2"
