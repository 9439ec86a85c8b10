#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# valgrind memcheck on whole-program runs; fails on any memory error and on
# any definitely or indirectly lost block.
#
#   valgrind_test.sh scripted SNAPSHOT WORKDIR
#       vastrel-snapshot on a 16 MiB image that sfdisk partitions, driven by a
#       script of toggles, seven backups (the last one rotates), restores
#       answered yes and no, arrows and Esc; the image it leaves behind must
#       show that every step ran.
#   valgrind_test.sh program PROGRAM [ARGUMENT...]
#       any other program (the proof tests) under memcheck.
#
# Exit 77 (skipped, with a note) when valgrind is missing: scripts/deps
# installs it.
set -euo pipefail

if ! command -v valgrind >/dev/null; then
  echo "SKIPPED: valgrind is not installed (scripts/deps installs it); no memcheck run"
  exit 77
fi
memcheck=(valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
  --show-leak-kinds=definite,indirect)

fail() {
  echo "FAIL: $*"
  exit 1
}

mode=$1
shift
if [ "$mode" = program ]; then
  exec "${memcheck[@]}" "$@"
fi
[ "$mode" = scripted ] || fail "unknown mode $mode"

snapshot=$1
work=$2
command -v sfdisk >/dev/null || fail "sfdisk is needed (Debian package fdisk)"
rm -rf "$work"
mkdir -p "$work"

"$(dirname "$0")/../support/make-test-image" "$work/disk.img" || fail "no image"

cat >"$work/script" <<'EOF'
click 6 45      # entry 2 hidden
click 4 36      # entry 1 inactive
click 8 36      # entry 3 active
click 13 5      # seven backups: the seventh drops the oldest
click 13 5
click 13 5
click 13 5
click 13 5
click 13 5
click 13 5
click 15 60     # restore the second newest: yes
key j
click 23 60     # the oldest: no
key n
click 13 60     # the newest: Esc only answers the dialog
key esc
arrow down      # by keyboard: to the list, Ja, Enter
arrow down
arrow down
arrow down
arrow right
key enter
arrow left
key enter
hover 10 45
away
key x
key esc
EOF

"${memcheck[@]}" --log-file="$work/memcheck.log" "$snapshot" "$work/disk.img" "$work/script" "$work/screen.ppm" \
  --image-out "$work/after.img" >"$work/outcome" || {
  cat "$work/memcheck.log"
  fail "memcheck found errors in the scripted run (log above)"
}
grep -q "ERROR SUMMARY: 0 errors" "$work/memcheck.log" || {
  cat "$work/memcheck.log"
  fail "memcheck reports errors"
}
[ "$(cat "$work/outcome")" = "ended 0" ] || fail "the scripted run did not end with status 0: $(cat "$work/outcome")"

# Every step left its mark: six backups listed, sector 0 changed.
index=$(dd if="$work/after.img" bs=512 skip=2045 count=1 status=none | head -c 14)
[ "$index" = "Vastrel-2010 6" ] || fail "the index sector reads '$index', not six backups"
if cmp -s -n 512 "$work/disk.img" "$work/after.img"; then fail "sector 0 never changed"; fi
grep "ERROR SUMMARY" "$work/memcheck.log"
echo "memcheck: the scripted run is clean"
