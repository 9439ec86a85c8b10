#!/usr/bin/env bash
# How vastrel-image.exe treats its arguments, under Wine, every case ending
# before a window opens (there is no display):
#   image_args_test.sh VASTREL_IMAGE_EXE
# Each case: the exit status, the stream that must match a regular expression
# and the other stream, which must be empty. @DIR@ in an argument stands for
# the Windows path of a scratch directory holding a.img and b.img.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

program=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-wine-args-XXXXXX")
trap wine_cleanup EXIT
wine_start "$scratch"
mkdir "$scratch/files"
truncate -s 512 "$scratch/files/a.img" "$scratch/files/b.img"
dir=$(wine_path "$scratch/files")

failures=0
# check NAME STATUS STREAM REGEX [ARG...]
check() {
  local name=$1 want_status=$2 stream=$3 regex=$4
  shift 4
  local args=() arg
  for arg in "$@"; do args+=("${arg//@DIR@/$dir}"); done
  local status=0
  timeout 60 "$WINE" "$program" "${args[@]}" >"$scratch/stdout" 2>"$scratch/stderr" </dev/null || status=$?
  local out err matched other
  out=$(tr -d '\r' <"$scratch/stdout")
  err=$(tr -d '\r' <"$scratch/stderr")
  case $stream in
    stdout) matched=$out other=$err ;;
    stderr) matched=$err other=$out ;;
  esac
  local problem=""
  if [[ $status != "$want_status" ]]; then
    problem="exit status $status, expected $want_status"
  elif ! [[ $matched =~ $regex ]]; then
    problem="$stream does not match /$regex/"
  elif [[ -n $other ]]; then
    problem="the other stream is not empty"
  fi
  if [[ -n $problem ]]; then
    echo "FAIL [$name]: $problem"
    printf -- '--- stdout:\n%s\n--- stderr:\n%s\n' "$out" "$err"
    failures=$((failures + 1))
  else
    echo "ok [$name]: exit $status, $stream matches /$regex/"
  fi
}

check help 0 stdout '^Usage: vastrel-image FILE' --help
check no_argument 2 stderr '^vastrel-image: missing FILE'
check two_files 2 stderr '^vastrel-image: expects exactly one FILE, got 2 arguments' '@DIR@\a.img' '@DIR@\b.img'
check help_and_file 2 stderr '^vastrel-image: expects exactly one FILE' --help '@DIR@\a.img'
check missing_file 2 stderr "^vastrel-image: cannot use '[^']*missing.img': " '@DIR@\missing.img'
check directory 2 stderr "^vastrel-image: '[^']*files' is a directory, not a disk image" '@DIR@'
check unknown_option 2 stderr "^vastrel-image: unknown option '--bogus'" --bogus
# Every message of bad use ends with the usage.
check usage_after_message 2 stderr 'Usage: vastrel-image FILE' --bogus

((failures == 0)) || exit 1
[ -z "$(tr -d '\0' <"$scratch/files/a.img")" ] || { echo "FAIL: a.img was written"; exit 1; }
