#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No window and no terminal to run in: the one line on stderr names what is
# missing, standard input or standard output, whichever is not a terminal
# (`vastrel-image disk.img | tee log` from a terminal, `< /dev/null`, both):
#   no_terminal_test.sh VASTREL_IMAGE
# script(1) gives the program a terminal of its own. The image stays
# untouched. Skipped (77) without script (Debian package bsdutils).
set -uo pipefail

program=$(realpath -- "$1")
command -v script >/dev/null || { echo "SKIP: script is missing (Debian package bsdutils)"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-no-terminal-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
truncate -s 1M "$dir/disk.img"
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

prefix='vastrel-image: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; no terminal to run in instead: '
# check NAME EXPECTED COMMAND: COMMAND (a shell line) runs the program with
# its stderr in $dir/err; it must end with status 1 and that one line.
check() {
  local name=$1 expected=$2 line=$3 status=0
  rm -f -- "$dir/err" "$dir/status"
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LC_ALL=C.UTF-8 TERM=xterm SHELL=/bin/bash PROGRAM="$program" \
    timeout 20 bash -c "$line") >/dev/null 2>&1 </dev/null || status=$?
  [[ -e $dir/status ]] && status=$(<"$dir/status")
  [[ $status == 1 ]] || fault "$name: exit status $status, expected 1"
  local err
  err=$(<"$dir/err")
  [[ $err == "$prefix$expected" ]] || fault "$name: stderr is"$'\n'"  $err"$'\n'"expected"$'\n'"  $prefix$expected"
  [[ -z $(tr -d '\0' <"$dir/disk.img") ]] || fault "$name: the image was written"
}

# Started in a terminal, its output piped on (as `scripts/demo | tee log`).
check piped_output "standard output is not a terminal" \
  'script -qec "\"\$PROGRAM\" disk.img 2>err | cat; echo \${PIPESTATUS[0]} >status" /dev/null'
# Started in a terminal, its input from a file.
check input_from_a_file "standard input is not a terminal" \
  'script -qec "\"\$PROGRAM\" disk.img 2>err </dev/null; echo \$? >status" /dev/null'
# Neither.
check neither "neither standard input nor standard output is a terminal" '"$PROGRAM" disk.img 2>err >/dev/null'

((faults == 0)) || exit 1
echo "ok: the missing terminal is named in each case"
