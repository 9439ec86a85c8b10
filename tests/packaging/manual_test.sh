#!/usr/bin/env bash
# The manual page as built (before compression):
#   manual_test.sh PAGE
# groff with every warning on reports nothing, and the page has the sections a
# reader of vastrel(8) looks for.
set -euo pipefail

page=$1
# A tool this check needs is missing: skip (CTest status 77), saying which.
require() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
}
require groff groff-base
require man man-db
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 "$page" 2>&1) || fault "groff failed on $page"
[[ -z $warnings ]] || fault "groff warns: $warnings"
# No placeholder of the template is left.
if left=$(grep -n '@[A-Z_]*@' "$page"); then fault "unfilled placeholders: $left"; fi

text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "DRIVE 0" "THE SCREEN" "KEYS AND MOUSE" "EXIT STATUS" FILES \
  NOTES "SEE ALSO"; do
  grep -qx -- "$section" <<<"$text" || fault "no section $section"
done
# Each exit status the programs use is explained in EXIT STATUS.
statuses=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text" | sed -n 's/^ \{7\}\([0-9]\+\) .*/\1/p' | tr '\n' ' ')
[[ $statuses == "0 1 2 " ]] || fault "EXIT STATUS explains statuses '$statuses', expected 0, 1 and 2"
# Rendered at 80 columns, no line runs past the edge (counted in characters).
export LC_ALL=C.UTF-8
while IFS= read -r line; do
  ((${#line} <= 80)) || fault "a line wider than 80 columns: $line"
done <<<"$text"

if ((faults > 0)); then
  echo "manual_test: $faults fault(s) in $page" >&2
  exit 1
fi
echo "manual_test: $page ok"
