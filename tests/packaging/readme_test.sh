#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README a newcomer reads:
#   readme_test.sh SOURCE_DIR VASTREL_IMAGE
# No line is wider than 100 characters; its sections come in the order of a
# first reading (with a Scripting place in the everyday use); its quick start
# runs the two set-up scripts of the tree; it holds doc/screen.md (the picture
# and its English glosses) as it is; every Debian package that scripts/deps
# installs is named in its Dependencies; and the trial image it suggests,
# made with its own command line, shows a partition of more than 0 GB.
set -uo pipefail

source_dir=$1 vastrel_image=$2
readme=$source_dir/README.md
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

# Counted in characters, not bytes (the README has em dashes and arrows).
long=$(
  export LC_ALL=C.UTF-8
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    ((${#line} <= 100)) || echo "  line $number: ${#line} characters"
  done <"$readme"
)
[[ -z $long ]] || fault "lines wider than 100 characters:"$'\n'"$long"

sections=$(grep '^## ' "$readme" | tr '\n' '|')
expected='## Quick start|## Everyday use|## Install|## Build and test|## Windows|## Licence|## Dependencies|'
[[ $sections == "$expected" ]] || fault "the sections are '$sections', expected '$expected'"
everyday=$(sed -n '/^## Everyday use$/,/^## /p' "$readme")
grep -qx '### Scripting' <<<"$everyday" || fault "the everyday use has no '### Scripting' place"

# The quick start's first code block: the two set-up scripts, each a file of
# the tree that can be run.
quick=$(sed -n '/^## Quick start$/,/^## /p' "$readme" |
  awk '/^```sh$/ && !done { on = 1; next } on && /^```$/ { on = 0; done = 1 } on')
commands=$(grep -o '^[^ #]\+' <<<"$quick" | tr '\n' ' ')
[[ $commands == "scripts/demo scripts/test " ]] || fault "the quick start runs '$commands', expected scripts/demo and scripts/test"
for script in scripts/demo scripts/test; do
  [[ -x $source_dir/$script ]] || fault "the quick start's $script is not an executable file of the tree"
done

# The picture and its glosses: doc/screen.md without its comments, word for
# word, between the README's markers.
fragment=$(sed -n '/^<!-- doc\/screen.md, kept the same by the readme test -->$/,/^<!-- end of doc\/screen.md -->$/p' "$readme" |
  sed '1d;$d')
glosses=$(sed '/^<!--/,/-->$/d' "$source_dir/doc/screen.md" | sed '/./,$!d')
[[ -n $fragment ]] || fault "the README does not hold doc/screen.md between its markers"
[[ $fragment == "$glosses" ]] || fault "the README's copy of doc/screen.md differs from it:"$'\n'"$(diff <(echo "$glosses") <(echo "$fragment"))"

# Each package scripts/deps installs, by its Debian name (in any case, not as
# a part of a longer name).
dependencies=$(sed -n '/^## Dependencies$/,/^## [^D]/p' "$readme")
packages=$(bash "$source_dir/scripts/deps" --list test) || fault "scripts/deps --list test failed"
while IFS= read -r package; do
  [[ -z $package ]] && continue
  grep -qiP -- "(?<![A-Za-z0-9.+-])\\Q$package\\E(?![A-Za-z0-9+-])" <<<"$dependencies" ||
    fault "Dependencies does not name the package $package (scripts/deps installs it)"
done <<<"$packages"

# The trial image, made with the README's own line in a folder of the test's.
trial=$(grep -m1 '^truncate -s .* | sfdisk my\.img$' "$readme")
if [[ -z $trial ]]; then
  fault "the README suggests no trial image made with truncate and sfdisk"
elif ! PATH=$PATH:/usr/sbin:/sbin command -v sfdisk >/dev/null; then
  echo "note: sfdisk is missing (Debian package fdisk): the trial image is not made"
else
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  (cd "$work" && PATH=$PATH:/usr/sbin:/sbin bash -c "$trial" >/dev/null) || fault "the trial image's line failed: $trial"
  row=$("$vastrel_image" --list "$work/my.img" | grep -m1 '^  1 ')
  [[ $row == *' 0 GB '* || -z $row ]] && fault "the trial image's partition shows as 0 GB: '$row'"
fi

((faults == 0)) || exit 1
echo "ok: the README's lines, sections, quick start, picture, dependencies and trial image"
