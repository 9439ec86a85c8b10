#!/usr/bin/env bash
# Runs vastrel-image with the given arguments and checks how it ends:
#   image_args_test.sh BINARY STATUS STREAM REGEX [ARG...]
# STATUS is the expected exit status, STREAM (stdout or stderr) must match the
# extended regular expression REGEX and the other stream must be empty. In the
# arguments @DIR@ stands for a scratch directory that holds a.img and b.img
# (one zero sector each) and a FIFO named fifo.
# No display is offered: if the program got as far as opening a window it
# would end with status 1 instead, and the test fails.
set -euo pipefail

binary=$1 want_status=$2 stream=$3 regex=$4
shift 4

dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-args-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
truncate -s 512 "$dir/a.img" "$dir/b.img"
mkfifo "$dir/fifo"

args=()
for arg in "$@"; do args+=("${arg//@DIR@/$dir}"); done

status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
  timeout 20 "$binary" "${args[@]}" >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?

out=$(<"$dir/stdout") err=$(<"$dir/stderr")
fail() {
  echo "FAIL: $*" >&2
  printf -- '--- exit status: %s\n--- stdout:\n%s\n--- stderr:\n%s\n' "$status" "$out" "$err" >&2
  exit 1
}

[[ $status == "$want_status" ]] || fail "exit status $status, expected $want_status"
case $stream in
  stdout) matched=$out other=$err ;;
  stderr) matched=$err other=$out ;;
  *) fail "unknown stream '$stream'" ;;
esac
[[ $matched =~ $regex ]] || fail "$stream does not match /$regex/"
[[ -z $other ]] || fail "the other stream is not empty"
echo "ok: exit $status, $stream matches /$regex/"
