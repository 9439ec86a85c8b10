#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How vastrel-image.exe and vastrel.exe treat their arguments, under Wine,
# every case ending before a window opens (there is no display):
#   image_args_test.sh VASTREL_IMAGE_EXE VASTREL_ARGS_PROBE_EXE
# vastrel.exe itself is never run: the probe is its main() and command line
# with a launch() that opens nothing and ends with status 42.
# Each case: the exit status, the stream whose first line (all of it for
# stdout) must match a regular expression and the other stream, which must be
# empty; wrong use (status 2) is that one line and the pointer to --help.
# @DIR@ in an argument stands for the Windows path of a scratch directory
# holding a.img and b.img.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

image_program=$1 probe=$2
wine_test args
mkdir "$scratch/files"
truncate -s 512 "$scratch/files/a.img" "$scratch/files/b.img"
dir=$(wine_path "$scratch/files")

# check [--drive0] NAME STATUS STREAM REGEX [ARG...]
check() {
  local program=$image_program tool=vastrel-image
  if [[ $1 == --drive0 ]]; then
    program=$probe tool=vastrel
    shift
  fi
  local name=$1 want_status=$2 stream=$3 regex=$4
  shift 4
  regex=${regex//\\n/$'\n'}
  local args=() arg
  for arg in "$@"; do args+=("${arg//@DIR@/$dir}"); done
  local status=0
  timeout 60 "$WINE" "$program" "${args[@]}" >"$scratch/stdout" 2>"$scratch/stderr" </dev/null || status=$?
  local out err matched other
  out=$(tr -d '\r' <"$scratch/stdout")
  err=$(tr -d '\r' <"$scratch/stderr")
  case $stream in
    stdout) matched=$out other=$err ;;
    stderr) matched=${err%%$'\n'*} other=$out ;;
  esac
  local try="Try '$tool --help' for more information."
  local problem=""
  if [[ $status != "$want_status" ]]; then
    problem="exit status $status, expected $want_status"
  elif ! [[ $matched =~ $regex ]]; then
    problem="$stream does not match /$regex/"
  elif [[ -n $other ]]; then
    problem="the other stream is not empty"
  elif [[ $want_status == 2 && $err != "${err%%$'\n'*}"$'\n'"$try" ]]; then
    problem="wrong use is not one line and then: $try"
  fi
  if [[ -n $problem ]]; then
    echo "FAIL [$name]: $problem"
    printf -- '--- stdout:\n%s\n--- stderr:\n%s\n' "$out" "$err"
    failures=$((failures + 1))
  else
    echo "ok [$name]: exit $status, $stream matches /$regex/"
  fi
}

usage='^Usage: vastrel-image FILE\n  or:  vastrel-image OPTION\n'
version='\nCopyright \(C\) [0-9]+ [^\n]+\nLicense GPL-3\.0-or-later: [^\n]*; there is NO WARRANTY'
credit='\nPx_IBM_VGA8 from "The Ultimate Oldschool PC Font Pack", \(c\) 2015-2016 VileR,\n'
check help 0 stdout "$usage" --help
check h 0 stdout "$usage" -h
check help_beside_file 0 stdout "$usage" --help '@DIR@\a.img'
check version 0 stdout "^vastrel-image 1\.04$version" --version
check V 0 stdout "^vastrel-image 1\.04$version" -V
check version_credits_font 0 stdout "$credit" -V
check no_argument 2 stderr '^vastrel-image: missing FILE$'
check two_files 2 stderr '^vastrel-image: expects exactly one FILE, got 2 arguments$' '@DIR@\a.img' '@DIR@\b.img'
check missing_file 2 stderr "^vastrel-image: cannot use '[^']*missing.img': [^\n]+$" '@DIR@\missing.img'
check directory 2 stderr "^vastrel-image: '[^']*files' is a directory, not a disk image$" '@DIR@'
check unknown_option 2 stderr "^vastrel-image: unknown option '--bogus'$" --bogus
check dash_name_needs_dash_dash 2 stderr "^vastrel-image: unknown option '-disk.img'$" -disk.img
# Control characters from the command line are shown escaped, never sent on.
check unknown_option_escaped 2 stderr "^vastrel-image: unknown option '--bogus\\\\e\\]0;T\\\\a'$" $'--bogus\e]0;T\a'
check missing_file_escaped 2 stderr "^vastrel-image: cannot use '[^']*nope\\\\e\\[31m\\\\[n]\\.img': [^\n]+$" \
  '@DIR@\nope'$'\e[31m\n.img'
check dash_dash_ends_options 2 stderr "^vastrel-image: cannot use '-disk.img': " -- -disk.img
# An image but no display: the window cannot open, and the line says so once
# with the system's own reason (Wine's text for ERROR_INVALID_WINDOW_HANDLE),
# not a bare error number.
check no_window 1 stderr '^vastrel-image: cannot open a window: Invalid window handle$' '@DIR@\a.img'
check --drive0 drive0_help 0 stdout '^Usage: vastrel\n  or:  vastrel OPTION\n' --help
check --drive0 drive0_version 0 stdout "^vastrel 1\.04$version" -V
check --drive0 drive0_argument 2 stderr "^vastrel: takes no arguments \(got '[^']*a.img'\)" '@DIR@\a.img'
check --drive0 drive0_unknown_option 2 stderr "^vastrel: unknown option '-x'$" -x
check --drive0 drive0_no_argument 42 stdout '^launch vastrel on \\\\\.\\PhysicalDrive0'

((failures == 0)) || exit 1
[ -z "$(tr -d '\0' <"$scratch/files/a.img")" ] || { echo "FAIL: a.img was written"; exit 1; }
