#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The project's web address is named once, as debian/control's Homepage, and
# everything else that names it says the same:
#   homepage_test.sh SOURCE_DIR METAINFO
# the Vcs-* fields, debian/upstream/metadata and the built software centres'
# entry (METAINFO) name addresses under it.
set -uo pipefail
source_dir=$1 metainfo=$2
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
homepage=$(sed -n 's/^Homepage: //p' "$source_dir/debian/control")
[[ $homepage == https://* ]] || fault "debian/control's Homepage is '$homepage'"
for field in Vcs-Browser Vcs-Git; do
  value=$(sed -n "s/^$field: //p" "$source_dir/debian/control")
  [[ $value == "$homepage"[/.]* ]] || fault "debian/control's $field '$value' is not under $homepage"
done
while IFS= read -r line; do
  [[ $line == '#'* || -z $line ]] && continue
  [[ ${line#*: } == "$homepage"[/.]* ]] || fault "debian/upstream/metadata: '$line' is not under $homepage"
done <"$source_dir/debian/upstream/metadata"
for type in homepage bugtracker; do
  url=$(xmllint --xpath "string(/component/url[@type=\"$type\"])" "$metainfo" 2>/dev/null)
  [[ $url == "$homepage"* ]] || fault "the metainfo's $type address '$url' is not under $homepage"
done
# Nowhere else in the sources is the address written out.
if others=$(cd "$source_dir" && git grep -n -F "${homepage#https://}" -- . ':!debian/control' ':!debian/upstream/metadata' 2>/dev/null); then
  fault "the address is written out elsewhere:"$'\n'"$others"
fi
((faults == 0)) || exit 1
echo "homepage_test: $homepage, named once"
