#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image started as root for another user reads no file and connects
# to no socket that its caller's environment leads it to:
#   root_paths_test.sh VASTREL_IMAGE
# Each case gives the program, under strace, an environment that names a
# place in a scratch folder: a message catalogue or a locale by a path, a
# runtime folder open to others (one of root's like the system's temporary
# folder, one of the invoking user's) with a Wayland display in it, a Wayland
# display by a path. Started with SUDO_UID=65534 and, when the test runs as
# root, with DOAS_USER=nobody and with neither (as su -c or a service starts
# it), no openat or connect may name that place. Started as an unprivileged
# user (65534 when the test runs as root) without any of them, where the
# environment is the user's own, the same call must be there: the check sees
# what it looks for. No window system is running: the program ends with
# status 1 (or 2 for its wrong use) every time.
# Exit status 77 (skipped) when strace is missing; in CI (CI=true) that fails.
set -u -o pipefail

program=$1
if ! command -v strace >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: strace is not installed, so this test cannot run (CI=true)"
    exit 1
  fi
  echo "SKIPPED: strace is not installed (scripts/deps installs it); nothing ran"
  exit 77
fi
strace=$(command -v strace)
readonly kUser=65534

dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-rootpaths-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
# The unprivileged runs must reach the program's arguments.
chmod 755 "$dir"
faults=0
# fault NAME WHAT: one case failed; its stderr is shown, the next case runs.
fault() {
  echo "FAIL [$1]: $2"
  for file in "$dir/$1".*.err; do
    [[ -s $file ]] && { echo "--- $file:"; cat "$file"; }
  done
  faults=$((faults + 1))
}
as_root=0
((EUID == 0)) && as_root=1
# An unprivileged user's own run: as kUser when the test is root.
unprivileged=()
((as_root)) && unprivileged=("$(command -v setpriv)" "--reuid=$kUser" "--regid=$kUser" --clear-groups)
# The ways root is started for the invoking user kUser: sudo (or pkexec,
# which leaves PKEXEC_UID), doas, and su -c or a service, which name no one.
ways=("SUDO_UID=$kUser")
((as_root)) && ways+=(DOAS_USER=nobody su)
# LeakSanitizer cannot run under strace; leaks are not what this test is for.
sanitizers=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
[[ -n ${UBSAN_OPTIONS:-} ]] && sanitizers+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
owned_by_user() { if ((as_root)); then chown "$kUser:$kUser" "$@"; fi; }

truncate -s 1M "$dir/disk.img"
chmod 666 "$dir/disk.img"
# Runtime folders: like the system's temporary folder (root's, 1777), the
# invoking user's but open to all, and the invoking user's alone.
mkdir -m 1777 "$dir/shared"
mkdir -m 777 "$dir/open"
mkdir -m 700 "$dir/own"
owned_by_user "$dir/open" "$dir/own"
# gettext looks for catalogues under its locale folder, which the climb leaves.
climb=../../../../../../../../../..

# unreached NAME CALLS PLACE ARG -- ENTRY...: the program with ARG and the
# ENTRY environment, traced for CALLS (openat or connect); PLACE must appear
# in the trace of the user's own run and in none of the root runs'.
unreached() {
  local name=$1 calls=$2 place=$3 arg=$4
  shift 5
  local trace=$dir/$name.user.trace
  env -i "${sanitizers[@]}" "$@" "$strace" -f -qq -e trace="$calls" -o "$trace" "${unprivileged[@]}" \
    "$program" "$arg" >/dev/null 2>"$dir/$name.user.err" </dev/null
  if ! grep -qF -- "$place" "$trace"; then
    fault "$name" "without SUDO_UID the program did not reach $place either: the check sees nothing"
    return
  fi
  local way given status reached
  for way in "${ways[@]}"; do
    given=()
    [[ $way == su ]] || given=("$way")
    trace=$dir/$name.$way.trace
    env -i "${sanitizers[@]}" "$@" "${given[@]}" "$strace" -f -qq -e trace="$calls" -o "$trace" \
      "$program" "$arg" >/dev/null 2>"$dir/$name.$way.err" </dev/null
    status=$?
    reached=$(grep -F -- "$place" "$trace")
    if [[ -n $reached ]]; then
      fault "$name" "started with $way the program reached $place:"$'\n'"$reached"
    elif ((status != 1 && status != 2)); then
      fault "$name" "started with $way: exit status $status"
    else
      echo "ok [$name]: started with $way nothing under $place was reached ($calls)"
    fi
  done
}

unreached catalogue_by_language openat "$dir/catalogue" --bogus -- LANG=C.UTF-8 LANGUAGE="$climb$dir/catalogue"
unreached locale_by_path openat "$dir/locale" --bogus -- LC_ALL="$dir/locale"
unreached runtime_folder_of_root_open_to_all connect "$dir/shared/" "$dir/disk.img" -- \
  XDG_RUNTIME_DIR="$dir/shared" WAYLAND_DISPLAY=wayland-0
unreached runtime_folder_of_the_user_open_to_all connect "$dir/open/" "$dir/disk.img" -- \
  XDG_RUNTIME_DIR="$dir/open" WAYLAND_DISPLAY=wayland-0
unreached wayland_display_by_path connect "$dir/shared/" "$dir/disk.img" -- \
  XDG_RUNTIME_DIR="$dir/own" WAYLAND_DISPLAY="$dir/shared/wayland-0"
((faults == 0)) || exit 1
