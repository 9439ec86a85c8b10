#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image started as root (or with more rights than its caller) uses
# what it checked and nothing else, however the caller races it:
#   root_opened_once_test.sh CASE VASTREL_IMAGE ROOT_PROBE MARKER_LIBRARY
# The invoking user is 65534, another user 65533; the X server is a stand-in
# (ROOT_PROBE x-server) that notes the cookie each client sends, the Wayland
# compositors are stand-ins (ROOT_PROBE compositor) that note how many bytes
# each client sent. sudo, pkexec and doas are stood in for by the variables
# they leave (SUDO_UID, PKEXEC_UID, DOAS_USER), set as a caller could set them.
# CASE xauthority: the user's X authority file swapped for a link to another
#   user's (root's) file again and again while the program starts, many
#   times: the other cookie never reaches the server. Controls: the user's
#   file alone sends the user's cookie; root's own file, started as su -c
#   does, sends root's, so the server sees which one came.
# CASE invoking_user: a SUDO_UID beside doas's DOAS_USER, a PKEXEC_UID beside
#   sudo's SUDO_UID, a SUDO_UID of another user than the login session's
#   (/proc/self/loginuid, where it can be set): that user's cookie is not
#   sent, and one line on stderr says why. Control: SUDO_UID alone sends it.
# CASE wayland: in the user's runtime folder, wayland-0 a link to a socket of
#   root's, and wayland-0 swapped between the user's socket and such a link
#   again and again: root's socket never gets a byte. Control: the user's
#   own socket gets the handshake.
# CASE loader: as root with LD_LIBRARY_PATH naming a folder (by an empty part:
#   the working folder) that holds a libSDL2-2.0.so.0 of the test's: the
#   program executes itself once more without it (two execve in all) and that
#   library is never loaded. Control: the user's own start loads it. Where it
#   cannot execute itself (no /proc), it ends with status 1 and says why.
# CASE setgid: a setgid copy run by the user with SDL_DYNAMIC_API naming a
#   library: never loaded. Control: the plain program run by the user loads it.
# Exit status 77 (skipped) when not run as root, without strace (loader), or
# where the scratch folder is mounted nosuid (setgid).
set -u -o pipefail

case=$1 program=$(realpath -- "$2") probe=$(realpath -- "$3") library=$(realpath -- "$4")
if ((EUID != 0)); then
  echo "SKIPPED: needs root (files of other users, a setgid copy); nothing ran"
  exit 77
fi
readonly kUser=65534 kOther=65533
readonly kTries=24
readonly kUserCookie=75757575757575757575757575757575
readonly kOtherCookie=6f6f6f6f6f6f6f6f6f6f6f6f6f6f6f6f
readonly kRootCookie=72727272727272727272727272727272

dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-opened-once-XXXXXX")
chmod 755 "$dir"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf -- "$dir"
}
trap cleanup EXIT
faults=0
fault() {
  echo "FAIL [$case]: $*"
  faults=$((faults + 1))
}
as_user=("$(command -v setpriv)" "--reuid=$kUser" "--regid=$kUser" --clear-groups)
# LeakSanitizer's report at the end is not what this test is for.
sanitizers=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
[[ -n ${UBSAN_OPTIONS:-} ]] && sanitizers+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
truncate -s 1M "$dir/disk.img"
chmod 644 "$dir/disk.img"

# A stand-in X server; DISPLAY names it.
x_server() {
  "$probe" x-server "$dir/x.log" >"$dir/display" &
  pids+=($!)
  local tenths=0
  until [[ -s $dir/display ]]; do
    ((++tenths > 100)) && { echo "FAIL: the stand-in X server did not start"; exit 1; }
    sleep 0.1
  done
  display=127.0.0.1:$(<"$dir/display")
}

# start NAME [WRAPPER...] -- ENTRY...: the program, through WRAPPER, with only
# the ENTRY variables (and the sanitizers' options), no terminal and no
# window server that lets it in: it ends with status 1. What the stand-in X
# server noted meanwhile is in $noted.
start() {
  local name=$1
  shift
  local wrapper=()
  while [[ $1 != -- ]]; do
    wrapper+=("$1")
    shift
  done
  shift
  : >"$dir/x.log"
  local status=0
  env -i "${sanitizers[@]}" "$@" timeout 30 "${wrapper[@]}" "$program" "$dir/disk.img" \
    >"$dir/$name.out" 2>"$dir/$name.err" </dev/null || status=$?
  noted=$(<"$dir/x.log")
  # SDL's Wayland code may crash on a compositor that speaks no Wayland, as
  # the stand-in does: there only an end in time counts.
  if ((status != 1)) && [[ $case != wayland || $status == 124 ]]; then
    fault "$name: exit status $status: $(<"$dir/$name.err")"
  fi
}

xauthority() {
  x_server
  local number=${display#*:}
  mkdir "$dir/home" "$dir/theirs"
  chmod 700 "$dir/theirs"
  "$probe" authority "$dir/home/.Xauthority" "$number" "$kUserCookie"
  "$probe" authority "$dir/theirs/.Xauthority" "$number" "$kRootCookie"
  chmod 600 "$dir/home/.Xauthority" "$dir/theirs/.Xauthority"
  ln -s "$dir/theirs/.Xauthority" "$dir/home/.swap"
  chown -R "$kUser:$kUser" "$dir/home"
  chown -h "$kUser:$kUser" "$dir/home/.swap"
  local user=(DISPLAY="$display" XAUTHORITY="$dir/home/.Xauthority" SUDO_UID="$kUser")

  start own -- "${user[@]}"
  [[ $noted == *$kUserCookie* ]] || fault "the user's own X authority sent no cookie of theirs: $noted"
  start root -- DISPLAY="$display" XAUTHORITY="$dir/theirs/.Xauthority"
  [[ $noted == *$kRootCookie* ]] || fault "root's own X authority, for root, sent no cookie: the check sees nothing"

  # The user swaps the file for the link and back as fast as they can.
  "${as_user[@]}" "$probe" swap "$dir/home/.Xauthority" "$dir/home/.swap" 2>"$dir/swap.err" &
  pids+=($!)
  local try users=0 others=0
  for ((try = 1; try <= kTries; ++try)); do
    start "race$try" -- "${user[@]}"
    [[ $noted == *$kUserCookie* ]] && users=$((users + 1))
    [[ $noted == *$kRootCookie* ]] && others=$((others + 1))
  done
  kill "${pids[-1]}" 2>/dev/null
  [[ -s $dir/swap.err ]] && fault "the swap stopped: $(<"$dir/swap.err")"
  ((others == 0)) || fault "$others of $kTries starts sent root's cookie through the link"
  ((users > 0)) || fault "none of $kTries starts sent the user's cookie: the file was never found in place"
  ((faults == 0)) &&
    echo "ok: $kTries starts while the file was swapped for a link: $users sent the user's cookie, none root's"
}

invoking_user() {
  x_server
  local number=${display#*:}
  mkdir "$dir/other"
  "$probe" authority "$dir/other/.Xauthority" "$number" "$kOtherCookie"
  chown -R "$kOther:$kOther" "$dir/other"
  chmod 700 "$dir/other"
  local theirs=(DISPLAY="$display" XAUTHORITY="$dir/other/.Xauthority")
  local doubt="the invoking user is not known, so no file or folder of another user is used"

  start alone -- "${theirs[@]}" SUDO_UID="$kOther"
  [[ $noted == *$kOtherCookie* ]] || fault "SUDO_UID alone: the invoking user's cookie was not sent: the check sees nothing"
  grep -q "$doubt" "$dir/alone.err" && fault "SUDO_UID alone: $(<"$dir/alone.err")"
  local way
  for way in "DOAS_USER=nobody SUDO_UID=$kOther" "SUDO_UID=$kUser PKEXEC_UID=$kOther"; do
    # shellcheck disable=SC2086
    start both -- "${theirs[@]}" $way
    local before=$faults
    [[ $noted != *$kOtherCookie* ]] || fault "$way: the cookie of $kOther was sent"
    [[ $(grep -c "$doubt" "$dir/both.err") == 1 ]] || fault "$way: stderr does not say why once: $(<"$dir/both.err")"
    ((faults == before)) && echo "ok: $way: no cookie of $kOther sent; $(grep -m1 "$doubt" "$dir/both.err")"
  done
  # A login session of the user's, as sudo would be started in.
  if sh -c "echo $kUser >/proc/self/loginuid" 2>/dev/null; then
    start login sh -c 'echo "$0" >/proc/self/loginuid && exec "$@"' "$kUser" -- "${theirs[@]}" SUDO_UID="$kOther"
    [[ $noted != *$kOtherCookie* ]] || fault "SUDO_UID of another user than the one logged in: their cookie was sent"
    grep -q "$doubt" "$dir/login.err" || fault "SUDO_UID of another user than the one logged in: $(<"$dir/login.err")"
    ((faults == 0)) && echo "ok: SUDO_UID=$kOther in a login session of $kUser: no cookie of $kOther sent"
  else
    echo "NOTE: /proc/self/loginuid cannot be set here: the login session's user is not tried"
  fi
}

# compositor NAME PATH [WRAPPER...]: a stand-in compositor on the socket
# PATH, noting into $dir/NAME.log.
compositor() {
  local name=$1 path=$2
  shift 2
  : >"$dir/$name.log"
  chmod 666 "$dir/$name.log"
  "$@" "$probe" compositor "$path" "$dir/$name.log" >"$dir/$name.ready" &
  pids+=($!)
  local tenths=0
  until [[ -s $dir/$name.ready ]]; do
    ((++tenths > 100)) && { echo "FAIL: the stand-in compositor $name did not start"; exit 1; }
    sleep 0.1
  done
}

wayland() {
  mkdir -m 700 "$dir/run" "$dir/rootonly"
  chown "$kUser:$kUser" "$dir/run"
  compositor root "$dir/rootonly/socket"
  compositor user "$dir/run/wayland-user" "${as_user[@]}"
  local session=(SUDO_UID="$kUser" XDG_RUNTIME_DIR="$dir/run")

  : >"$dir/user.log"
  start own -- "${session[@]}" WAYLAND_DISPLAY=wayland-user
  [[ $(<"$dir/user.log") =~ ^[1-9] ]] || fault "the user's own socket got no handshake: the check sees nothing"
  ln -s "$dir/rootonly/socket" "$dir/run/wayland-0"
  chown -h "$kUser:$kUser" "$dir/run/wayland-0"
  start link -- "${session[@]}" WAYLAND_DISPLAY=wayland-0
  [[ ! -s $dir/root.log ]] || fault "wayland-0 a link to root's socket: it was connected to ($(<"$dir/root.log") bytes)"
  grep -q "the Wayland socket is not a socket of the invoking user's" "$dir/link.err" ||
    fault "wayland-0 a link: stderr says $(<"$dir/link.err")"

  # The user swaps their socket and the link as fast as they can.
  ln -s "$dir/rootonly/socket" "$dir/run/.swap"
  chown -h "$kUser:$kUser" "$dir/run/.swap"
  "${as_user[@]}" "$probe" swap "$dir/run/wayland-user" "$dir/run/.swap" 2>"$dir/swap.err" &
  pids+=($!)
  : >"$dir/user.log"
  local try
  for ((try = 1; try <= kTries; ++try)); do
    start "race$try" -- "${session[@]}" WAYLAND_DISPLAY=wayland-user
  done
  kill "${pids[-1]}" 2>/dev/null
  [[ -s $dir/swap.err ]] && fault "the swap stopped: $(<"$dir/swap.err")"
  local handshakes refused
  handshakes=$(grep -c '^[1-9]' "$dir/user.log")
  refused=$(grep -c '^0$' "$dir/root.log")
  grep -q '^[1-9]' "$dir/root.log" && fault "root's socket got bytes through the link: $(tr '\n' ' ' <"$dir/root.log")"
  ((handshakes > 0)) || fault "none of $kTries starts reached the user's socket: it was never found in place"
  ((faults == 0)) && echo "ok: $kTries starts while the socket was swapped for a link: $handshakes handshakes" \
    "with the user's socket, $refused hang-ups on root's before a byte"
}

loader() {
  command -v strace >/dev/null || { echo "SKIPPED: strace is missing"; exit 77; }
  x_server
  mkdir "$dir/lib"
  cp -- "$library" "$dir/lib/libSDL2-2.0.so.0"
  chown -R "$kUser:$kUser" "$dir/lib"
  # The user's own start: the loader takes their LD_LIBRARY_PATH.
  start user "${as_user[@]}" -- DISPLAY="$display" LD_LIBRARY_PATH="$dir/lib"
  [[ -e $dir/lib/libSDL2-2.0.so.0.loaded ]] || fault "the user's own start did not load the library: the check sees nothing"
  rm -f -- "$dir/lib/libSDL2-2.0.so.0.loaded"
  # As root, from the folder that holds it, with an empty part of the path.
  cd "$dir/lib" || exit 1
  start root "$(command -v strace)" -f -qq -e trace=execve -o "$dir/trace" -- \
    DISPLAY="$display" LD_LIBRARY_PATH=/nonexistent: LD_BIND_NOW=1
  cd / || exit 1
  [[ ! -e $dir/lib/libSDL2-2.0.so.0.loaded ]] || fault "as root the library in LD_LIBRARY_PATH was loaded"
  local execs
  execs=$(grep -c 'execve(' "$dir/trace")
  [[ $execs == 2 ]] || fault "$execs execve calls, not the start and one more: $(<"$dir/trace")"
  grep -q 'execve("/proc/self/exe"' "$dir/trace" || fault "it did not execute itself again: $(<"$dir/trace")"
  grep -q 'execve("/proc/self/exe".*LD_' "$dir/trace" && fault "it executed itself again with LD_ variables"
  grep -q "cannot open a window: no display" "$dir/root.err" || fault "as root: $(<"$dir/root.err")"
  ((faults == 0)) && echo "ok: as root with LD_LIBRARY_PATH, executed again once without it; the library was not loaded"
  # Where it cannot execute itself again (no /proc in a mount namespace of
  # its own) it does not go on with them. A build that needs /proc to start
  # at all (AddressSanitizer's) leaves this out.
  local hidden=(unshare --mount --propagation private sh -c 'mount -t tmpfs none /proc && exec "$@"' sh)
  if "${hidden[@]}" env -i "${sanitizers[@]}" "$program" --version >/dev/null 2>&1; then
    local status=0
    "${hidden[@]}" env -i "${sanitizers[@]}" LD_BIND_NOW=1 "$program" --version >"$dir/noproc.out" \
      2>"$dir/noproc.err" || status=$?
    [[ $status == 1 && ! -s $dir/noproc.out ]] || fault "without /proc: status $status, $(<"$dir/noproc.out")"
    grep -q "^vastrel-image: cannot start again without the LD_\* variables (" "$dir/noproc.err" ||
      fault "without /proc: $(<"$dir/noproc.err")"
    ((faults == 0)) && echo "ok: without /proc: $(<"$dir/noproc.err")"
  else
    echo "NOTE: this build does not start without /proc: the failed restart is not tried"
  fi
}

setgid() {
  if findmnt -no OPTIONS -T "$dir" 2>/dev/null | tr ',' '\n' | grep -qx nosuid; then
    echo "SKIPPED: $dir is mounted nosuid"
    exit 77
  fi
  x_server
  mkdir "$dir/user"
  cp -- "$library" "$dir/user/libdynapi.so"
  chown -R "$kUser:$kUser" "$dir/user"
  cp -- "$program" "$dir/setgid-copy"
  chgrp "$kOther" "$dir/setgid-copy"
  chmod 2755 "$dir/setgid-copy"
  local caller=(DISPLAY="$display" SDL_DYNAMIC_API="$dir/user/libdynapi.so")
  start plain "${as_user[@]}" -- "${caller[@]}"
  [[ -e $dir/user/libdynapi.so.loaded ]] || fault "the plain program did not load the library: the check sees nothing"
  rm -f -- "$dir/user/libdynapi.so.loaded"
  local plain=$program
  program=$dir/setgid-copy
  start setgid "${as_user[@]}" -- "${caller[@]}"
  program=$plain
  [[ ! -e $dir/user/libdynapi.so.loaded ]] || fault "the setgid copy loaded the library SDL_DYNAMIC_API names"
  ((faults == 0)) && echo "ok: the setgid copy loaded no library of the caller's"
}

case $case in
  xauthority | invoking_user | wayland | loader | setgid) "$case" ;;
  *)
    echo "usage: root_opened_once_test.sh xauthority|invoking_user|wayland|loader|setgid ..." >&2
    exit 2
    ;;
esac
((faults == 0)) || exit 1
