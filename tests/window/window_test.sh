#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real-window tests: the built vastrel-image in its own Xvfb server, driven
# with xdotool, its window's pixels taken with ImageMagick's import.
#
# usage: window_test.sh SCENARIO VASTREL_IMAGE VASTREL_SNAPSHOT VASTREL_PPMTOOL VASTREL_XCLOSE
#                       ARTIFACT_DIR
#
# Where a screenshot is compared with an expected frame, the expected frame is
# made by vastrel-snapshot: the same program, without a window, on a copy of
# the same image, driven by the same steps. A difference leaves the screenshot,
# the expected frame and a diff image in ARTIFACT_DIR/SCENARIO.
#
# Exit status 77 (skipped) when Xvfb or xdotool is missing; in CI (CI=true) a
# missing xdotool with Xvfb installed fails the test instead.

set -u -o pipefail

scenario=$1
program=$2
snapshot=$3
ppmtool=$4
xclose=$5
work=$6/$scenario
here=$(cd "$(dirname "$0")" && pwd)

# Upper bounds of the polling loops, in tenths of a second.
readonly kStartTenths=100
readonly kFrameTenths=50
readonly kExitTenths=50

# Without any display the program says so, ends with status 1 and leaves the
# disk alone. It needs no X server, so it runs before the tools are checked.
if [ "$scenario" = no_display ]; then
  rm -rf "$work" && mkdir -p "$work"
  truncate -s 1M "$work/disk.img"
  status=0
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work" \
    "$program" "$work/disk.img" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || { echo "FAIL [no_display]: exit status $status instead of 1"; exit 1; }
  grep -q 'no display' "$work/err" || { echo "FAIL [no_display]: stderr: $(cat "$work/err")"; exit 1; }
  [ -z "$(tr -d '\0' <"$work/disk.img")" ] || { echo "FAIL [no_display]: the image was written"; exit 1; }
  echo "PASS [no_display]: $(cat "$work/err")"
  exit 0
fi

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ] && command -v Xvfb >/dev/null; then
      echo "FAIL: $tool is not installed, so no real-window test can run (CI=true and Xvfb is installed)"
      exit 1
    fi
    echo "SKIPPED: $tool is not installed (Debian packages xvfb and xdotool); no real-window test ran"
    exit 77
  fi
done
for tool in import sfdisk dd od cmp; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is needed (import: imagemagick, sfdisk: fdisk)"
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work"
program_pid=""
window=""

cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL [$scenario]: $*"
  if [ -s "$work/program.err" ]; then
    echo "--- program stderr:"
    cat "$work/program.err"
  fi
  exit 1
}

note() { echo "[$scenario] $*"; }

# The X screen's size: start_x_sized sets another one.
xvfb_screen=1024x768x24
start_x_sized() {
  xvfb_screen=$1
  start_x
}

# shellcheck source=../support/xvfb.sh
source "$here/../support/xvfb.sh"

start_x() {
  xvfb_start "$work" "$xvfb_screen" || fail "$xvfb_error"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  note "Xvfb on $DISPLAY"
}

# A 16 MiB image: entry 1 active Linux, 2 NTFS, 3 FAT32 (LBA), 4 extended.
make_image() {
  "$here/../support/make-test-image" "$1" || fail "no image $1"
}

# Starts the program on an image and waits until its window is mapped and has
# the keyboard focus. The pointer is parked outside the window first.
start_program() {
  xdotool mousemove 1000 760
  # In sanitizer builds: D-Bus, which SDL uses on X11, leaks a buffer of its own.
  LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$program" "$1" 2>"$work/program.err" &
  program_pid=$!
  xvfb_wait_window "$program_pid" "$kStartTenths" || fail "$xvfb_error"
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
  # SDL confirms the focus a moment after the server reports it; the window
  # shows nothing of that (the pointer rests outside it), so time is let pass.
  sleep 0.3
}

# Where the screen sits in the window and at what scale: a screenshot is
# cropped to it and sampled down to 640 x 400 (one pixel of each square; a
# crisp screen gives back the scale-1 frame exactly), and the pointer steps
# aim at the scaled cells.
scale=1
screen_left=0
screen_top=0
shoot() {
  import -window "$window" "ppm:$1" 2>>"$work/import.log" || return 1
  if ((scale != 1 || screen_left != 0 || screen_top != 0)); then
    convert "$1" -crop "$((640 * scale))x$((400 * scale))+$screen_left+$screen_top" +repage -sample '640x400!' \
      "ppm:$1" 2>>"$work/import.log"
  fi
}

# expect_frame NAME SCRIPT IMAGE [snapshot options]: the window shows what the
# program shows without a window after SCRIPT, run on IMAGE (a copy is used).
expect_frame() {
  local name=$1 script=$2 image=$3
  shift 3
  cp --sparse=always "$image" "$work/$name.start.img"
  "$snapshot" "$work/$name.start.img" "$script" "$work/$name.expected.ppm" "$@" >/dev/null ||
    fail "vastrel-snapshot failed for $name"
  local tenths=0 differing=""
  while :; do
    if shoot "$work/$name.actual.ppm"; then
      differing=$("$ppmtool" diff "$work/$name.actual.ppm" "$work/$name.expected.ppm" \
                  "$work/$name.diff.ppm") && return 0
    fi
    ((++tenths > kFrameTenths)) && break
    sleep 0.1
  done
  fail "frame '$name' differs from the expected one in ${differing:-?} pixels;" \
       "diff image: $work/$name.diff.ppm (actual $work/$name.actual.ppm," \
       "expected $work/$name.expected.ppm)"
}

# expect_cell ROW COLUMN COLOURS...: the cell shows exactly these colours.
expect_cell() {
  local row=$1 column=$2
  shift 2
  local wanted
  wanted=$(printf '%s\n' "$@" | sort)
  local tenths=0 got=""
  while :; do
    if shoot "$work/cell.ppm"; then
      got=$("$ppmtool" cell "$work/cell.ppm" "$row" "$column")
      [ "$got" = "$wanted" ] && return 0
    fi
    ((++tenths > kFrameTenths)) && break
    sleep 0.1
  done
  cp "$work/cell.ppm" "$work/cell-$row-$column.ppm" 2>/dev/null
  fail "cell ($row,$column) shows [$(tr '\n' ' ' <<<"$got")] instead of [$(tr '\n' ' ' <<<"$wanted")];" \
       "screenshot: $work/cell-$row-$column.ppm"
}

# Colours of the screen.
readonly BLACK='#000000' RED='#AA0000' CYAN='#00AAAA' GREY='#AAAAAA'
readonly LIGHT_GREEN='#55FF55' LIGHT_RED='#FF5555' WHITE='#FFFFFF'

# step LINE: one step of a script (the format vastrel-snapshot reads), done
# with xdotool on the real window, then a short pause for the program's polls.
step() {
  local what=$1
  shift
  case $what in
    hover | click)
      local x=$((screen_left + (($2 - 1) * 8 + 4) * scale)) y=$((screen_top + (($1 - 1) * 16 + 8) * scale))
      xdotool mousemove --window "$window" "$x" "$y"
      if [ "$what" = click ]; then
        # The motion in a poll of its own before the press, as a hand does it.
        sleep 0.05
        case ${3:-1} in 1) xdotool click 1 ;; 2) xdotool click 3 ;; 4) xdotool click 2 ;; esac
      fi
      ;;
    away) xdotool mousemove 1000 760 ;;
    key)
      case $1 in
        space) xdotool key space ;;
        enter) xdotool key Return ;;
        esc) xdotool key Escape ;;
        tab) xdotool key Tab ;;
        backspace) xdotool key BackSpace ;;
        *) xdotool type -- "$1" ;;
      esac
      ;;
    arrow)
      case $1 in up) xdotool key Up ;; down) xdotool key Down ;; left) xdotool key Left ;; right) xdotool key Right ;; esac
      ;;
    type) xdotool type --delay 40 -- "$1" ;;
    wait) sleep "$(($1 / 1000)).$(printf '%03d' $(($1 % 1000)))" ;;  # the script lets time pass
    *) fail "unknown step $what" ;;
  esac
  # Each step in polls of its own. Many steps change nothing to wait for (a
  # move off the hot spots, away); the checks after them poll for their result.
  sleep 0.15
}

# run_steps SCRIPT: every step of a script file on the real window.
run_steps() {
  local line
  while IFS= read -r line; do
    line=${line%%#*}
    [ -z "${line// /}" ] && continue
    # shellcheck disable=SC2086
    step $line
  done <"$1"
}

# expect_exit STATUS: the program ends by itself with this status.
expect_exit() {
  local tenths=0
  while kill -0 "$program_pid" 2>/dev/null; do
    ((++tenths > kExitTenths)) && fail "the program did not end"
    sleep 0.1
  done
  wait "$program_pid"
  local status=$?
  program_pid=""
  [ "$status" -eq "$1" ] || fail "exit status $status instead of $1"
}

expect_running() {
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  xdotool search --onlyvisible --pid "$program_pid" >/dev/null 2>&1 || fail "the window is gone"
}

# sector IMAGE N: sector N of IMAGE as hex bytes on one line.
sector() { dd if="$1" bs=512 skip="$2" count=1 status=none | od -An -v -tx1 | tr -d ' \n'; }

# partition_line IMAGE START: the sfdisk --dump line of the entry at START.
partition_line() {
  sfdisk --dump "$1" 2>/dev/null | grep -E "start= *$2," || fail "sfdisk lists no entry at $2"
}

# expect_same_disk REAL HEADLESS: the first 2 MiB (table and backup area) equal.
expect_same_disk() {
  cmp -n $((2048 * 512)) "$1" "$2" >"$work/cmp.log" 2>&1 ||
    fail "the disk differs from the run without a window: $(cat "$work/cmp.log")"
}

# write_script NAME STEP...: a script file with one step per argument.
write_script() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$work/$name.script"
  echo "$work/$name.script"
}

# --- scenarios ----------------------------------------------------------------

scenario_start_screen() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  local name
  name=$(xdotool getwindowname "$window")
  [ "$name" = "Vastrel MBR-Tool: disk.img" ] || fail "the window's title is '$name'"
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" | grep Geometry | awk '{print $2}')
  [ "$geometry" = 640x400 ] || fail "drawing area $geometry instead of 640x400"
  if command -v xprop >/dev/null; then
    local hints
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    if ! grep -q 'minimum size: 640 by 400' <<<"$hints" || grep -q 'maximum size: 640 by 400' <<<"$hints"; then
      fail "the window is not resizable down to 640 x 400 only: $hints"
    fi
  else
    note "xprop not installed: the resizable check is left out"
  fi
  expect_frame start "$(write_script start)" "$work/pristine.img"
  # The start selection in the hover colours, title and footer white on red.
  expect_cell 4 34 "$BLACK" "$LIGHT_GREEN"
  expect_cell 1 3 "$WHITE" "$RED"
  expect_cell 25 68 "$WHITE" "$RED"
  step key esc
  expect_exit 0
}

# The window names itself to the desktop: the title with the file's base
# name (a control character in it shown as ?; through a link, the file's and
# the link's), the class that the menu entry
# gives as StartupWMClass, and the icon, 64 pixels, drawn from
# packaging/vastrel.svg (opaque red title band, transparent corner).
scenario_identity() {
  command -v xprop >/dev/null || fail "xprop is needed (x11-utils)"
  mkdir -p "$work/dir"
  local file
  file="$work/dir/$(printf 'a\tb\001.img')"
  make_image "$file"
  start_x
  start_program "$file"
  local title
  title=$(xprop -id "$window" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Vastrel MBR-Tool: a?b?.img"' ] || fail "title: $title"
  local class
  class=$(xprop -id "$window" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "vastrel", "vastrel"' ] || fail "class: $class"
  local icon
  icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr -d ' ')
  IFS=, read -r -a pixels <<<"$icon"
  [ "${pixels[0]:-}" = 64 ] && [ "${pixels[1]:-}" = 64 ] && [ "${#pixels[@]}" -eq $((2 + 64 * 64)) ] ||
    fail "icon: not one 64x64 image (${pixels[0]:-none}x${pixels[1]:-none}, ${#pixels[@]} values)"
  # Pixel (0,0): outside the disk's rounded corner; pixel (32,12): the title band (#aa0000).
  [ $((pixels[2] >> 24 & 255)) -eq 0 ] || fail "icon: the corner is not transparent (${pixels[2]})"
  [ $((pixels[2 + 12 * 64 + 32] & 0xFFFFFFFF)) -eq $((0xFFAA0000)) ] ||
    fail "icon: the title band is $(printf '%08X' "${pixels[2 + 12 * 64 + 32]}") instead of FFAA0000"
  step key esc
  expect_exit 0
  # Started through a symbolic link, the title names the file read and the link.
  ln -s "$file" "$work/dir/link.img"
  start_program "$work/dir/link.img"
  title=$(xprop -id "$window" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Vastrel MBR-Tool: a?b?.img (through link.img)"' ] ||
    fail "title through a link: $title"
  step key esc
  expect_exit 0
}

# On a 3840 x 2160 desktop the window opens at scale 3 (1920 x 1200): the
# capture sampled down by 3 is the scale-1 frame pixel for pixel, and a hover
# and a click on a cell's scaled position act on that cell.
scenario_scaled() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x_sized 3840x2160x24
  start_program "$work/disk.img"
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" | grep Geometry | awk '{print $2}')
  [ "$geometry" = 1920x1200 ] || fail "window $geometry instead of 1920x1200"
  scale=3
  expect_frame start "$(write_script start)" "$work/pristine.img"
  step hover 6 35
  expect_frame hover6 "$(write_script hover6 'hover 6 35')" "$work/pristine.img"
  step click 8 45
  expect_frame click8 "$(write_script click8 'hover 6 35' 'click 8 45')" "$work/pristine.img" \
    --image-out "$work/headless.img"
  step key esc
  expect_exit 0
  expect_same_disk "$work/disk.img" "$work/headless.img"
}

# Made larger, the window shows the screen at the largest whole scale that
# fits, centred, black around it; a click on the border is no click on the
# screen, even where its position would be a button's at scale 1.
scenario_resize() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x_sized 1920x1080x24
  start_program "$work/disk.img"
  # At the top-left corner, so that the whole larger window is on the X screen.
  xdotool windowmove --sync "$window" 0 0 || fail "cannot move the window"
  xdotool windowsize --sync "$window" 1500 1000 || fail "cannot resize the window"
  scale=2 screen_left=110 screen_top=100
  expect_frame start "$(write_script start)" "$work/pristine.img"
  local border
  border=$(import -window "$window" ppm:- 2>/dev/null | convert ppm:- -crop 1500x100+0+0 -format '%[max]' info:)
  [ "$border" = 0 ] || fail "the border above the screen is not black (largest value $border)"
  step hover 6 35
  expect_frame hover6 "$(write_script hover6 'hover 6 35')" "$work/pristine.img"
  # Window pixel (340, 90), above the screen: at scale 1 the visibility button of row 6.
  xdotool mousemove --window "$window" 340 90 click 1
  sleep 0.3
  expect_frame border_click "$(write_script border_click 'hover 6 35' 'away')" "$work/pristine.img" \
    --image-out "$work/headless.img"
  step key esc
  expect_exit 0
  expect_same_disk "$work/disk.img" "$work/headless.img"
}

scenario_hover() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  # Pointer onto the state button of row 6.
  step hover 6 35
  expect_cell 6 33 "$LIGHT_GREEN"
  expect_cell 6 34 "$BLACK" "$LIGHT_GREEN"
  expect_cell 4 34 "$RED" "$WHITE"
  expect_frame hover6 "$(write_script hover6 'hover 6 35')" "$work/pristine.img"
  # On to the visibility button of row 8, then off every hot spot and out of
  # the window: the highlight stays.
  step hover 8 45
  expect_cell 8 42 "$BLACK" "$LIGHT_GREEN"
  expect_cell 6 34 "$RED" "$WHITE"
  step hover 20 70
  step away
  expect_frame hover8 "$(write_script hover8 'hover 6 35' 'hover 8 45' 'hover 20 70' 'away')" \
    "$work/pristine.img"
  step key esc
  expect_exit 0
}

scenario_unfocused() {
  make_image "$work/disk.img"
  start_x
  start_program "$work/disk.img"
  # Give the focus to the root window: the pointer no longer counts.
  local root
  root=$(xdotool search --maxdepth 0 '' 2>/dev/null | head -n1)
  [ -n "$root" ] || fail "cannot find the root window"
  xdotool windowfocus --sync "$root" || fail "cannot move the focus to the root window"
  # SDL learns of the focus change a moment after the server: nothing to see.
  sleep 0.3
  step hover 6 35
  # Time for the hover to be (wrongly) taken: the selection must stay.
  sleep 0.2
  expect_cell 4 34 "$BLACK" "$LIGHT_GREEN"
  expect_cell 6 34 "$RED" "$WHITE"
  # Focus back: the pointer is followed again.
  xdotool windowfocus --sync "$window"
  sleep 0.3  # as above: SDL confirms the focus a moment later
  step hover 6 36
  expect_cell 6 34 "$BLACK" "$LIGHT_GREEN"
  step key esc
  expect_exit 0
}

scenario_arrows() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  local steps=('arrow down' 'arrow down' 'arrow right')
  for s in "${steps[@]}"; do
    # shellcheck disable=SC2086
    step $s
  done
  expect_cell 8 42 "$BLACK" "$LIGHT_GREEN"
  expect_cell 4 34 "$RED" "$WHITE"
  expect_frame arrows "$(write_script arrows "${steps[@]}")" "$work/pristine.img"
  step arrow left
  step arrow up
  expect_cell 6 34 "$BLACK" "$LIGHT_GREEN"
  expect_cell 8 42 "$RED" "$WHITE"
  step key esc
  expect_exit 0
}

scenario_escape() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  local mbr_before
  mbr_before=$(sector "$work/disk.img" 0)
  start_x
  start_program "$work/disk.img"
  step key esc
  expect_exit 0
  [ "$(sector "$work/disk.img" 0)" = "$mbr_before" ] || fail "sector 0 changed"
  # The one write of a run without actions: the empty backup area initialised.
  "$snapshot" "$work/pristine.img" "$(write_script escape 'key esc')" "$work/escape.ppm" \
    --image-out "$work/headless.img" >"$work/outcome"
  [ "$(cat "$work/outcome")" = "ended 0" ] || fail "the run without a window: $(cat "$work/outcome")"
  expect_same_disk "$work/disk.img" "$work/headless.img"
  local index
  index=$(sector "$work/disk.img" 2045)
  [ "${index:0:28}" = "$(printf 'Vastrel-2010 0' | od -An -tx1 | tr -d ' \n')" ] ||
    fail "index sector does not start with the signature and count 0: ${index:0:32}"
}

scenario_stop_area() {
  make_image "$work/disk.img"
  start_x
  start_program "$work/disk.img"
  # Column 65 lies just left of the stop area: nothing happens.
  step click 25 65
  # Time for the click to (wrongly) end the program.
  sleep 0.3
  expect_running
  step click 25 66
  expect_exit 0
}

scenario_stop_area_right_button() {
  make_image "$work/disk.img"
  start_x
  start_program "$work/disk.img"
  step click 25 80 2
  expect_exit 0
}

# The window's close control: a request the program reads and ignores.
scenario_close_control() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  "$xclose" "$window" || fail "cannot send the close request"
  # Time for the request to (wrongly) end the program.
  sleep 0.3
  expect_running
  expect_frame after-close "$(write_script after-close)" "$work/pristine.img"
  step key esc
  expect_exit 0
}

# While the program waits for a key after a first-partition message, the
# close request counts like a key and ends it.
scenario_close_during_message() {
  truncate -s 8M "$work/disk.img"
  printf 'label: dos\n' | sfdisk -q "$work/disk.img" >/dev/null || fail "sfdisk could not label the image"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  expect_frame message "$(write_script message)" "$work/pristine.img"
  "$xclose" "$window" || fail "cannot send the close request"
  expect_exit 0
  cmp -s "$work/disk.img" "$work/pristine.img" || fail "the image changed"
}

# Toggles by mouse and by keyboard; sfdisk reads the result.
scenario_toggle() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  # Click "InAkt." of entry 2: it becomes the only active entry.
  step click 6 35
  expect_cell 6 34 "$BLACK" "$LIGHT_GREEN"
  partition_line "$work/disk.img" 10240 | grep -q bootable || fail "entry 2 is not active"
  partition_line "$work/disk.img" 2048 | grep -q bootable && fail "entry 1 is still active"
  # Keyboard: with the pointer off the hot spots (else it keeps the selection
  # where it rests), right to the visibility button of row 6; Enter hides entry 2.
  step away
  step arrow right
  step key enter
  local tenths=0
  until partition_line "$work/disk.img" 10240 | grep -q 'type=17'; do
    ((++tenths > kFrameTenths)) && fail "entry 2 was not hidden: $(partition_line "$work/disk.img" 10240)"
    sleep 0.1
  done
  local script
  script=$(write_script toggle 'click 6 35' 'away' 'arrow right' 'key enter')
  expect_frame toggle "$script" "$work/pristine.img" --image-out "$work/headless.img"
  expect_same_disk "$work/disk.img" "$work/headless.img"
  step key esc
  expect_exit 0
  # Only the two bytes changed in sector 0: boot flags of entries 1 and 2 and
  # the type of entry 2.
  cmp -l "$work/pristine.img" "$work/disk.img" -n 512 >"$work/changed" || true
  [ "$(awk '{print $1}' "$work/changed" | tr '\n' ' ')" = "447 463 467 " ] ||
    fail "sector 0 changed at other bytes: $(cat "$work/changed")"
}

# The description in bytes 16k..16k+15 of the index sector.
description() {
  dd if="$1" bs=1 skip=$((2045 * 512 + 16 * $2)) count=16 status=none
}

scenario_backup() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  local before after
  before=$(date +'%d-%m-%Y %H:%M')
  step click 13 5
  local tenths=0
  until [ "$(dd if="$work/disk.img" bs=1 skip=$((2045 * 512 + 13)) count=1 status=none)" = 1 ]; do
    ((++tenths > kFrameTenths)) && fail "the index sector does not count one backup"
    sleep 0.1
  done
  after=$(date +'%d-%m-%Y %H:%M')
  local made
  made=$(description "$work/disk.img" 1)
  [ "$made" = "$before" ] || [ "$made" = "$after" ] ||
    fail "backup described as '$made', made between $before and $after"
  [ "$(sector "$work/disk.img" 2044)" = "$(sector "$work/disk.img" 0)" ] ||
    fail "slot 1 (sector 2044) is not a copy of sector 0"
  [ "$(dd if="$work/disk.img" bs=1 skip=$((2045 * 512)) count=14 status=none)" = "Vastrel-2010 1" ] ||
    fail "index sector does not start with 'Vastrel-2010 1'"
  expect_cell 13 55 "$RED" "$WHITE"
  expect_frame backup "$(write_script backup 'click 13 5')" "$work/pristine.img" \
    --clock "$made" --image-out "$work/headless.img"
  expect_same_disk "$work/disk.img" "$work/headless.img"
  step key esc
  expect_exit 0
}

# A backup, a toggle, then the backup put back after a confirmed dialog.
scenario_restore() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  local mbr_before
  mbr_before=$(sector "$work/disk.img" 0)
  start_x
  start_program "$work/disk.img"
  step click 13 5
  local tenths=0
  until [ "$(sector "$work/disk.img" 2044)" = "$mbr_before" ]; do
    ((++tenths > kFrameTenths)) && fail "no backup in slot 1"
    sleep 0.1
  done
  local made
  made=$(description "$work/disk.img" 1)
  step click 8 35
  tenths=0
  until partition_line "$work/disk.img" 18432 | grep -q bootable; do
    ((++tenths > kFrameTenths)) && fail "entry 3 did not become active"
    sleep 0.1
  done
  # Open the dialog on the backup row: "Nee" highlighted, shadow grey.
  step click 13 60
  expect_cell 14 47 "$WHITE" "$LIGHT_RED"
  expect_cell 14 31 "$BLACK" "$CYAN"
  expect_cell 16 40 "$GREY"
  local steps=('click 13 5' 'click 8 35' 'click 13 60')
  expect_frame dialog "$(write_script dialog "${steps[@]}")" "$work/pristine.img" --clock "$made"
  # Ja.
  step click 14 30
  tenths=0
  until [ "$(sector "$work/disk.img" 0)" = "$mbr_before" ]; do
    ((++tenths > kFrameTenths)) && fail "sector 0 was not restored"
    sleep 0.1
  done
  partition_line "$work/disk.img" 2048 | grep -q bootable || fail "entry 1 is not active again"
  partition_line "$work/disk.img" 18432 | grep -q bootable && fail "entry 3 is still active"
  expect_cell 19 20 "$RED" "$WHITE"
  steps+=('click 14 30')
  expect_frame restored "$(write_script restored "${steps[@]}")" "$work/pristine.img" \
    --clock "$made" --image-out "$work/headless.img"
  expect_same_disk "$work/disk.img" "$work/headless.img"
  step key esc
  expect_exit 0
}

# A GPT disk: no room for backups, and its protective entry is not hidden;
# the window shows what the program shows without one, the image unchanged.
scenario_gpt() {
  truncate -s 16M "$work/disk.img"
  printf 'label: gpt\nstart=2048,size=20000,type=L\n' | sfdisk -q "$work/disk.img" >/dev/null ||
    fail "sfdisk could not make a GPT image"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  step click 4 43
  expect_cell 19 20 "$RED" "$WHITE"
  expect_frame gpt "$(write_script gpt 'click 4 43')" "$work/pristine.img"
  step key esc
  expect_exit 0
  cmp -s "$work/disk.img" "$work/pristine.img" || fail "the image changed"
}

# Another program holds the image's lock: the toggle waits about a second,
# says the disk is busy, writes nothing; once the lock is free it writes.
scenario_busy() {
  make_image "$work/disk.img"
  start_x
  start_program "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  # A holder of the lock for four seconds (flock itself; the command keeps no copy).
  flock --close "$work/disk.img" sleep 4 &
  local holder=$!
  # Until the holder has the lock (a try of our own finds it taken).
  local tenths=0
  while flock --nonblock "$work/disk.img" true; do
    ((++tenths > kStartTenths)) && fail "the holder did not take the image's lock"
    sleep 0.1
  done
  step click 4 35
  expect_cell 19 20 "$RED" "$WHITE"
  cmp -s "$work/disk.img" "$work/pristine.img" || fail "the image changed while it was locked"
  wait "$holder"
  step click 4 35
  tenths=0
  until ! partition_line "$work/disk.img" 2048 | grep -q bootable; do
    ((++tenths > kFrameTenths)) && fail "entry 1 did not become inactive once the lock was free"
    sleep 0.1
  done
  step key esc
  expect_exit 0
}

# wakeups PID: voluntary context switches of the program's main thread so far.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"; }

# Idle with the pointer on a button, the program blocks on the X connection:
# over two seconds it wakes a few times at most (polling every 3 ms it woke
# more than 600 times). Unmapped and mapped again while it blocks, the window
# is drawn again at once from the expose event.
scenario_idle() {
  make_image "$work/disk.img"
  cp --sparse=always "$work/disk.img" "$work/pristine.img"
  start_x
  start_program "$work/disk.img"
  step hover 4 36
  # A second for SDL's delayed work after the last event; then the count over
  # two seconds of idling (time that must pass).
  sleep 1
  local before after
  before=$(wakeups "$program_pid")
  sleep 2
  after=$(wakeups "$program_pid")
  note "$((after - before)) wake-ups in 2 s of idling"
  ((after - before <= 4)) || fail "the idle program woke $((after - before)) times in 2 s"
  expect_frame idle "$(write_script idle 'hover 4 36')" "$work/pristine.img"
  xdotool windowunmap --sync "$window"
  # Unmapped for a while, the program blocking all the time: nothing to see.
  sleep 0.5
  xdotool windowmap --sync "$window"
  expect_frame exposed "$(write_script exposed 'hover 4 36')" "$work/pristine.img"
  xdotool windowfocus --sync "$window"
  sleep 0.3  # SDL confirms the focus a moment after the server
  step key esc
  expect_exit 0
}

# The window gets the focus back while the program blocks, the pointer resting
# on a button and not moving: the button under it is selected all the same
# (SDL reports the focus a moment after the X server does).
scenario_focus_while_idle() {
  make_image "$work/disk.img"
  start_x
  start_program "$work/disk.img"
  local root
  root=$(xdotool search --maxdepth 0 '' 2>/dev/null | head -n1)
  [ -n "$root" ] || fail "cannot find the root window"
  xdotool windowfocus --sync "$root" || fail "cannot move the focus to the root window"
  sleep 0.3  # SDL learns of the focus change a moment after the server
  step hover 6 35
  # Long enough for the program to block again, the hover not taken.
  sleep 1
  expect_cell 6 34 "$RED" "$WHITE"
  xdotool windowfocus --sync "$window"
  expect_cell 6 34 "$BLACK" "$LIGHT_GREEN"
  step key esc
  expect_exit 0
}

# The four entries of sector 0 wiped (dd, as an accident would) over six
# backups: the window shows the message and under it the six backups found by
# their signature, as the program shows them without a window; by the keys
# the oldest is put back, and sector 0 alone changes, to that backup's table.
scenario_wiped_table() {
  make_image "$work/empty.img"
  local fill
  fill=$(write_script fill 'click 13 5' 'click 6 35' 'click 13 5' 'click 8 35' 'click 13 5' 'click 10 35' \
         'click 13 5' 'click 4 45' 'click 13 5' 'click 6 45' 'click 13 5')
  "$snapshot" "$work/empty.img" "$fill" "$work/fill.ppm" --clock "01-01-2020 10:00" \
    --image-out "$work/disk.img" >/dev/null || fail "vastrel-snapshot could not fill the backup area"
  dd if=/dev/zero of="$work/disk.img" bs=1 seek=446 count=64 conv=notrunc status=none || fail "dd failed"
  cp --sparse=always "$work/disk.img" "$work/wiped.img"
  start_x
  start_program "$work/disk.img"
  expect_frame wiped "$(write_script wiped)" "$work/wiped.img"
  step arrow down
  step arrow down
  step arrow down
  step arrow down
  step arrow down
  step key enter
  step arrow left
  step key enter
  local slot1 tenths=0
  slot1=$(sector "$work/wiped.img" 2044)
  until [ "$(sector "$work/disk.img" 0)" = "$slot1" ]; do
    ((++tenths > kFrameTenths)) && fail "the oldest backup was not put back"
    sleep 0.1
  done
  step key esc
  expect_exit 0
  cmp -s <(dd if="$work/disk.img" bs=512 skip=1 status=none) <(dd if="$work/wiped.img" bs=512 skip=1 status=none) ||
    fail "more than sector 0 was written"
}

# child_of PID: the id of the process's first child (the program under strace).
child_of() { awk '{print $1}' "/proc/$1/task/$1/children" 2>/dev/null; }

# A full area of six backups of six different MBRs in $work/disk.img (a copy
# in $work/full.img), and the program started on it with every fsync slowed
# by strace (0.4 s more each, so the rotation's 13 writes take about 5 s); its
# window focused, the new-backup button clicked and the rotation begun (slot
# 2's table copied into slot 1). $traced is the program's pid under strace.
start_rotation() {
  command -v strace >/dev/null || fail "strace is needed (Debian package strace)"
  make_image "$work/empty.img"
  local fill
  fill=$(write_script fill 'click 13 5' 'click 6 35' 'click 13 5' 'click 8 35' 'click 13 5' 'click 10 35' \
         'click 13 5' 'click 4 45' 'click 13 5' 'click 6 45' 'click 13 5')
  "$snapshot" "$work/empty.img" "$fill" "$work/fill.ppm" --clock "01-01-2020 10:00" \
    --image-out "$work/disk.img" >/dev/null || fail "vastrel-snapshot could not fill the backup area"
  [ "$(dd if="$work/disk.img" bs=1 skip=$((2045 * 512 + 13)) count=1 status=none)" = 6 ] ||
    fail "the prepared image does not hold six backups"
  cp --sparse=always "$work/disk.img" "$work/full.img"
  local slot2
  slot2=$(sector "$work/disk.img" 2043)
  [ "$slot2" != "$(sector "$work/disk.img" 2044)" ] || fail "slots 1 and 2 are alike"
  start_x
  xdotool mousemove 1000 760
  strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=400000 \
    "$program" "$work/disk.img" 2>"$work/program.err" &
  program_pid=$!
  xvfb_wait_window "$program_pid" "$kStartTenths" child_of "$program_pid" || fail "$xvfb_error"
  traced=$(child_of "$program_pid")
  xdotool windowfocus --sync "$window" || fail "cannot focus the window"
  sleep 0.3  # SDL confirms the focus a moment after the server
  step click 13 5
  # The first move of the rotation: slot 2 copied into slot 1.
  local tenths=0
  until [ "$(sector "$work/disk.img" 2044)" = "$slot2" ]; do
    ((++tenths > kFrameTenths * 2)) && fail "the rotation did not begin"
    sleep 0.05
  done
}

# Waits for the program to end and expects it ended by SIGTERM.
expect_ended_by_sigterm() {
  local tenths=0
  while kill -0 "$program_pid" 2>/dev/null; do
    ((++tenths > kExitTenths * 2)) && fail "the program did not end after SIGTERM"
    sleep 0.1
  done
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq $((128 + 15)) ] || fail "exit status $status instead of 143 (ended by SIGTERM)"
}

# SIGTERM while a backup rotation of a full area is under way, its writes
# slowed by strace: the rotation is finished first (the image is byte for byte
# what the same click leaves without a window), then the program ends by the
# signal.
scenario_signal_during_rotation() {
  start_rotation
  kill -TERM "$traced"
  note "SIGTERM after the first of 13 writes"
  expect_ended_by_sigterm
  local made
  made=$(description "$work/disk.img" 6)
  "$snapshot" "$work/full.img" "$(write_script rotate 'click 13 5')" "$work/rotate.ppm" --clock "$made" \
    --image-out "$work/headless.img" >/dev/null || fail "vastrel-snapshot failed for the rotation"
  cmp "$work/disk.img" "$work/headless.img" >"$work/cmp.log" 2>&1 ||
    fail "the rotation was cut: the image differs from the finished one: $(cat "$work/cmp.log")"
}

# A second SIGTERM while the first waits for the rotation ends the program at
# once, in the middle of the rotation: what is left is what a cut there leaves.
# All six slots stay listed, one of them in transit (16 blanks); the slots
# below it hold the tables of the slots above them before, under their dates,
# the slots above it their own tables under their own dates, and only the
# oldest backup is gone.
scenario_second_signal_during_rotation() {
  command -v python3 >/dev/null || fail "python3 is needed"
  start_rotation
  kill -TERM "$traced"
  # Two signals of one kind pending at once are one: the second is sent once
  # the first has been taken, which is at the end of the slowed fsync at most.
  sleep 1
  kill -TERM "$traced"
  note "a second SIGTERM a second after the first"
  expect_ended_by_sigterm
  python3 - "$work/full.img" "$work/disk.img" <<'CHECK' || fail "the area left by the cut rotation is not true"
import sys
before, after = (open(path, "rb").read() for path in sys.argv[1:3])
def sector(image, n): return image[512 * n:512 * n + 512]
def date(index, k): return index[16 * k:16 * k + 16]
INDEX = 2045
old, new = sector(before, INDEX), sector(after, INDEX)
assert new[:14] == b"Vastrel-2010 6", "the index no longer lists six backups"
moving = [k for k in range(1, 7) if date(new, k) == b" " * 16]
assert len(moving) == 1, f"slots in transit: {moving}"
m = moving[0]
for k in range(1, 7):
    if k == m:
        continue
    source = k + 1 if k < m else k
    assert date(new, k) == date(old, source), f"slot {k} is listed under another date"
    assert sector(after, INDEX - k) == sector(before, INDEX - source), f"slot {k} holds another table"
assert sector(after, 0) == sector(before, 0), "sector 0 changed"
print(f"slot {m} in transit; every other date stands over its table")
CHECK
  [ "$(sector "$work/disk.img" 0)" = "$(sector "$work/full.img" 0)" ] || fail "sector 0 changed"
}

case $scenario in
  start_screen | identity | scaled | resize | hover | unfocused | arrows | escape | stop_area | stop_area_right_button | \
    close_control | close_during_message | toggle | backup | restore | gpt | busy | signal_during_rotation | \
    second_signal_during_rotation | wiped_table | idle | \
    focus_while_idle)
    "scenario_$scenario"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS [$scenario]"
