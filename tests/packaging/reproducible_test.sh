#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release a second time, from a copy in another folder (of another
# length), and compares it with the first: every file in SHA256SUMS (the
# Debian source and binary packages, the .exe files, the installer and the
# zip) must be byte for byte the same:
#   reproducible_test.sh SOURCE_DIR FIRST_OUTDIR SECOND_OUTDIR
# For a file that differs diffoscope names the difference where it is
# installed; otherwise the first differing bytes are shown.
set -uo pipefail
source_dir=$1 first=$2 second=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_made "$first"
release_checkout "$source_dir"

start=$SECONDS
"$source_dir/scripts/release" "$second" >"$second.log" 2>&1 || {
  cat "$second.log"
  echo "FAIL: the second release build failed"
  exit 1
}
echo "reproducible_test: second build in $((SECONDS - start)) s"

faults=0
if ! diff -u "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  echo "FAIL: the two builds' SHA256SUMS differ"
  faults=1
fi
while read -r _ name; do
  [[ -f $second/$name ]] || { echo "FAIL: the second build has no $name"; faults=1; continue; }
  cmp -s "$first/$name" "$second/$name" && continue
  faults=1
  echo "FAIL: $name differs between $first and $second"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - --max-report-size 200000 "$first/$name" "$second/$name" | head -n 150
  else
    echo "(diffoscope is not installed; the first differing bytes:)"
    cmp -l "$first/$name" "$second/$name" | head -n 20
  fi
done <"$first/SHA256SUMS"
((faults == 0)) || exit 1
echo "reproducible_test: $(wc -l <"$first/SHA256SUMS") files byte-identical from $first/src and $second/src"
