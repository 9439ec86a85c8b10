#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release a second time, from the first build's Debian source
# package unpacked without git in a folder of another name (with spaces), in
# a temporary folder of another name, without the package build's tests
# (DEB_BUILD_OPTIONS=nocheck), and compares it with the first, built from a
# git clone: every file in SHA256SUMS (the sources, the Debian source and
# binary packages, the .exe files, the installer and the zips) must be byte
# for byte the same:
#   reproducible_test.sh FIRST_OUTDIR WORK_DIR SECOND_OUTDIR
# Before, the unpacked sources with a file changed or added are refused.
# For a file that differs diffoscope names the difference where it is
# installed; otherwise the first differing bytes are shown.
set -uo pipefail
first=$1 work=$2 second=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_made "$first"
command -v dpkg-source >/dev/null || { echo "SKIP: dpkg-source is missing (Debian package dpkg-dev)"; exit 77; }
faults=0
fault() {
  echo "FAIL: $*"
  faults=$((faults + 1))
}

rm -rf -- "$work" "$second"
mkdir -p -- "$work/unpacked sources" "$work/temporary folder"
dsc=$(find "$first" -maxdepth 1 -name 'vastrel_*.dsc' | head -n 1)
version=$(basename "$dsc" .dsc)
version=${version#vastrel_}
sources="$work/unpacked sources/vastrel-$version"
(cd "$work/unpacked sources" && dpkg-source --no-check -x "$dsc" "vastrel-$version") >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log"; echo "FAIL: dpkg-source -x $dsc failed"; exit 1; }

# A tree that is not the release's sources is refused, before anything is built.
refused() {
  local what=$1 status=0 said
  said=$("$sources/scripts/release" --check "$second" 2>&1) || status=$?
  ((status == 1)) && [[ $said == *"are not those of commit"* ]] || fault "$what: scripts/release --check says ($status): $said"
  [[ ! -e $second ]] || fault "$what: the refused run made $second"
}
echo extra >"$sources/notes-local.txt"
refused "an added file"
rm -- "$sources/notes-local.txt"
cp -p -- "$sources/README.md" "$work/README.md"
echo "changed" >>"$sources/README.md"
refused "a changed file"
cp -p -- "$work/README.md" "$sources/README.md"
said=$("$sources/scripts/release" --check "$second" 2>&1) || fault "the unpacked sources themselves are refused: $said"

start=$SECONDS
TMPDIR="$work/temporary folder" DEB_BUILD_OPTIONS=nocheck "$sources/scripts/release" "$second" >"$work/second.log" 2>&1 || {
  cat "$work/second.log"
  echo "FAIL: the second release build failed"
  exit 1
}
echo "reproducible_test: second build, from the source package without git, in $((SECONDS - start)) s"
[[ -z $(find "$work/temporary folder" -mindepth 1 -print -quit) ]] || fault "the build left files in its temporary folder"
grep -q 'tests passed' "$second/logs/debian.log" && fault "the package build ran its tests under DEB_BUILD_OPTIONS=nocheck"

if ! diff -u "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  fault "the two builds' SHA256SUMS differ"
fi
while read -r _ name; do
  [[ -f $second/$name ]] || { fault "the second build has no $name"; continue; }
  cmp -s "$first/$name" "$second/$name" && continue
  fault "$name differs between $first and $second"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - --max-report-size 200000 "$first/$name" "$second/$name" | head -n 150
  else
    echo "(diffoscope is not installed; the first differing bytes:)"
    cmp -l "$first/$name" "$second/$name" | head -n 20
  fi
done <"$first/SHA256SUMS"
((faults == 0)) || exit 1
rm -rf -- "$work"
echo "reproducible_test: $(wc -l <"$first/SHA256SUMS") files byte-identical from a git clone and from the source package"
