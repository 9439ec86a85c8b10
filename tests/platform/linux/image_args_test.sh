#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs vastrel-image (or vastrel-args-probe, vastrel's command line) with the
# given arguments and checks how it ends:
#   image_args_test.sh BINARY NAME STATUS STREAM REGEX [ARG...]
# NAME is the program's name in its messages, STATUS the expected exit status.
# For STREAM stdout, REGEX (an extended regular expression in which \n stands
# for a line break) must match the whole of standard output; for stderr, the
# first line of standard error. The other stream must be empty. Wrong use
# (status 2) must be exactly that one line and then
#   Try 'NAME --help' for more information.
# The program runs in a scratch directory that holds a.img, b.img and -dash.img
# (one zero sector each, which must stay so) and a FIFO named fifo; @DIR@ in
# the arguments stands for its path.
# No display is offered: if the program got as far as opening a window it
# would end with status 1 instead.
set -euo pipefail

binary=$(realpath -- "$1") name=$2 want_status=$3 stream=$4 regex=$5
shift 5
regex=${regex//\\n/$'\n'}

dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-args-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
truncate -s 512 "$dir/a.img" "$dir/b.img" "$dir/-dash.img"
mkfifo "$dir/fifo"

args=()
for arg in "$@"; do args+=("${arg//@DIR@/$dir}"); done

status=0
(cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 LC_ALL=C.UTF-8 \
  timeout 20 "$binary" "${args[@]}" >"$dir/stdout" 2>"$dir/stderr" </dev/null) || status=$?

out=$(<"$dir/stdout") err=$(<"$dir/stderr")
fail() {
  echo "FAIL: $*" >&2
  printf -- '--- exit status: %s\n--- stdout:\n%s\n--- stderr:\n%s\n' "$status" "$out" "$err" >&2
  exit 1
}

[[ $status == "$want_status" ]] || fail "exit status $status, expected $want_status"
case $stream in
  stdout) matched=$out other=$err ;;
  stderr) matched=${err%%$'\n'*} other=$out ;;
  *) fail "unknown stream '$stream'" ;;
esac
[[ $matched =~ $regex ]] || fail "$stream does not match /$regex/"
[[ -z $other ]] || fail "the other stream is not empty"
if ((want_status == 2)); then
  try="Try '$name --help' for more information."
  [[ $err == *$'\n'"$try" && $(wc -l <"$dir/stderr") == 2 ]] ||
    fail "wrong use is not one line and then: $try"
fi
for image in a.img b.img -dash.img; do
  [[ -z $(tr -d '\0' <"$dir/$image") && $(stat -c %s -- "$dir/$image") == 512 ]] || fail "$image was written"
done
echo "ok: exit $status, $stream matches /$regex/"
