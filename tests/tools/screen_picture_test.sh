#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The picture of the screen in the tree is the one the build makes:
#   screen_picture_test.sh BUILT.png COMMITTED.png GLOSSES.md TEXTS.h...
# Byte for byte, or else pixel for pixel (ImageMagick's compare: another
# libpng or zlib may pack the same pixels otherwise); when they differ it says
# how to refresh the committed one. Every screen text that the glosses quote
# in the first column of their first table is a text of one of the TEXTS.h.
# Skipped (77) when the build made no picture (no sfdisk) or compare is missing.
set -uo pipefail

built=$1 committed=$2 glosses=$3
shift 3
texts=("$@")
[[ -e $built ]] || { echo "SKIP: the build made no picture (sfdisk missing?): $built"; exit 77; }
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

if ! cmp -s -- "$built" "$committed"; then
  command -v compare >/dev/null || { echo "SKIP: compare is missing (Debian package imagemagick)"; exit 77; }
  # compare reports the count of differing pixels on stderr (or why it cannot).
  differing=$(compare -metric AE "$built" "$committed" null: 2>&1) || true
  if [[ $differing != 0 ]]; then
    fault "the picture of the screen in the tree, $committed, is out of date: $differing"
    echo "  (the count of pixels that differ). The build made $built; to take it:"
    echo "  cp '$built' '$committed'"
  else
    echo "note: the same pixels in other bytes (another libpng or zlib)"
  fi
fi

# The first table's rows: their first cell's `quoted` texts.
quoted=$(awk '/^\| --- \|/ { table++ ; next } table == 1 && /^\| `/ { print } table == 1 && !/^\|/ { exit }' "$glosses" |
  cut -d'|' -f2 | grep -o '`[^`]*`' | tr -d '`')
[[ -n $quoted ]] || fault "no screen text quoted in the first table of $glosses"
while IFS= read -r text; do
  [[ -z $text ]] && continue
  grep -qF -- "$text" "${texts[@]}" || fault "$glosses glosses '$text', which is not a screen text of ${texts[*]}"
done <<<"$quoted"
grep -qF '](doc/screen.png)' "$glosses" || fault "$glosses does not show doc/screen.png"

((faults == 0)) || exit 1
echo "ok: the picture is the build's, and the glosses quote $(wc -l <<<"$quoted") screen texts"
