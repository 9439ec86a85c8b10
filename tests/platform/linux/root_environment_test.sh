#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image started as root, or through sudo or pkexec, runs no code and
# no program that its caller's environment names, and reads no X authority
# file that is not the invoking user's:
#   root_environment_test.sh VASTREL_IMAGE MARKER_LIBRARY LSAN_SUPPRESSIONS
# In its own Xvfb, the program is started (under strace -f) with SUDO_UID or
# PKEXEC_UID set and, when the test runs as root, with DOAS_USER set and with
# none of them (as su -c or a service starts it), each for the user 65534,
# with SDL_DYNAMIC_API and SDL_OPENGL_LIBRARY (with SDL_RENDER_DRIVER=opengl)
# naming a library whose constructor leaves a marker file, a PATH whose first
# folder holds a dbus-launch that leaves one too, and XAUTHORITY=/etc/shadow.
# It opens its window on an image with an empty MBR, shows its message and
# ends on Esc. No marker may appear, the only execve is the one that starts
# the program, and where 65534 is named /etc/shadow (root's) is not opened.
# Started by an unprivileged user (65534 when the test runs as root) without
# any of the variables, the same start must load the library: the check can
# see what it looks for.
# Exit status 77 (skipped) when Xvfb, xdotool or strace is missing; in CI
# (CI=true) a missing xdotool or strace with Xvfb installed fails instead.
set -u -o pipefail

program=$1 library=$2 suppressions=$3
for tool in Xvfb xdotool strace; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ] && command -v Xvfb >/dev/null; then
      echo "FAIL: $tool is not installed, so this real-window test cannot run (CI=true and Xvfb is installed)"
      exit 1
    fi
    echo "SKIPPED: $tool is not installed (scripts/deps installs it); nothing ran"
    exit 77
  fi
done
strace=$(command -v strace)

readonly kStartTenths=100
readonly kExitTenths=100

dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-rootenv-XXXXXX")
xvfb_pid="" run_pid=""
cleanup() {
  [[ -n $run_pid ]] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf -- "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for file in "$dir"/*.err "$dir"/*.trace; do
    [[ -s $file ]] && { echo "--- $file:"; cat "$file"; }
  done
  exit 1
}

# shellcheck source=../../support/xvfb.sh
source "$(dirname "$0")/../../support/xvfb.sh"
xvfb_start "$dir" || fail "$xvfb_error"

truncate -s 1M "$dir/disk.img"

# caller_in FOLDER: the caller's environment, what sudo -E or a permissive
# sudoers passes on, with the library copies (one for each way in, so that a
# failure says which one was taken) and the fake dbus-launch in FOLDER, where
# they leave their markers. Each run has a folder of its own: a dbus-launch
# that a run started may outlive it and leave its marker late.
caller_in() {
  local folder=$1
  mkdir -p "$folder/bin"
  cp -- "$library" "$folder/libdynapi.so"
  cp -- "$library" "$folder/libopengl.so"
  printf '#!/bin/sh\n: >"%s/dbus-launch.ran"\n' "$folder" >"$folder/bin/dbus-launch"
  chmod +x "$folder/bin/dbus-launch"
  caller=(DISPLAY="$DISPLAY" HOME="$folder" PATH="$folder/bin:$PATH"
    SDL_DYNAMIC_API="$folder/libdynapi.so" SDL_RENDER_DRIVER=opengl SDL_OPENGL_LIBRARY="$folder/libopengl.so"
    LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0")
  # LeakSanitizer cannot run under strace; leaks are not what this test is for.
  caller+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
  [[ -n ${UBSAN_OPTIONS:-} ]] && caller+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
}

markers() { find "$1" -maxdepth 1 \( -name '*.loaded' -o -name '*.ran' \) -printf '%f '; }

# An unprivileged user without SUDO_UID or PKEXEC_UID keeps the environment as
# it is: SDL loads the library named there. As root the environment is always
# rebuilt, so a root test runs this one as 65534, in a folder of that user's.
caller_in "$dir/plain"
unprivileged=()
if ((EUID == 0)); then
  chmod 755 "$dir"
  chown -R 65534:65534 "$dir/plain"
  unprivileged=("$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups)
fi
env -i "${caller[@]}" "${unprivileged[@]}" "$program" "$dir/disk.img" >/dev/null 2>"$dir/plain.err" </dev/null &
run_pid=$!
tenths=0
until [[ -e $dir/plain/libdynapi.so.loaded ]]; do
  ((++tenths > kStartTenths)) && fail "the marker library was not loaded even without sudo: the check sees nothing"
  sleep 0.1
done
kill "$run_pid" 2>/dev/null
wait "$run_pid" 2>/dev/null
run_pid=""
echo "ok: without sudo or pkexec SDL loads the library that SDL_DYNAMIC_API names"

# The ways root is started for the invoking user: sudo and pkexec, which
# leave SUDO_UID or PKEXEC_UID, and (when the test runs as root) doas, which
# leaves DOAS_USER, and su -c or a service, which name no one.
ways=(SUDO_UID=65534 PKEXEC_UID=65534)
((EUID == 0)) && ways+=(DOAS_USER=nobody su)
for way in "${ways[@]}"; do
  variable=${way%%=*} given=()
  [[ $way == su ]] || given=("$way")
  trace=$dir/$variable.trace
  caller_in "$dir/$variable"
  # The X library would parse the file XAUTHORITY names, as root, and send
  # what it finds to the server.
  env -i "${caller[@]}" XAUTHORITY=/etc/shadow "${given[@]}" "$strace" -f -qq -e trace=execve,openat -o "$trace" \
    "$program" "$dir/disk.img" >/dev/null 2>"$dir/$variable.err" </dev/null &
  run_pid=$!
  # The program's process id is the first field of the trace's first line.
  xvfb_wait_window "$run_pid" "$kStartTenths" awk 'NR == 1 { print $1 }' "$trace" || fail "[$variable] $xvfb_error"
  pid=$(awk 'NR == 1 { print $1 }' "$trace")
  xdotool windowfocus --sync "$window" || fail "[$variable] cannot focus the window"
  # The window shows the empty MBR's message and waits for a key; Esc ends it.
  tenths=0
  while kill -0 "$run_pid" 2>/dev/null; do
    ((++tenths > kExitTenths)) && fail "[$variable] the program did not end on Esc"
    xdotool key Escape 2>/dev/null
    sleep 0.1
  done
  status=0
  wait "$run_pid" || status=$?
  run_pid=""
  [[ $status == 0 ]] || fail "[$variable] exit status $status"
  found=$(markers "$dir/$variable")
  [[ -z $found ]] || fail "[$variable] markers left: $found"
  execs=$(grep -c 'execve(' "$trace")
  first=$(head -n1 "$trace" | tr -s " ")
  [[ $execs == 1 && $first == "$pid execve(\"$program\""* ]] ||
    fail "[$variable] processes started besides the program ($execs execve calls)"
  # Started with no one named, root is the invoking user: root's own files count.
  if [[ $way != su ]]; then
    shadow=$(grep -F 'openat(AT_FDCWD, "/etc/shadow"' "$trace")
    [[ -z $shadow ]] || fail "[$variable] the X authority file /etc/shadow, not 65534's, was opened: $shadow"
  fi
  echo "ok: started with $way no library from the environment was loaded and nothing was started"
done
