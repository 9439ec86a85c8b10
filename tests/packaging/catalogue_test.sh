#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The message catalogues match the sources:
#   catalogue_test.sh SOURCE_DIR
# po/POTFILES lists every source that marks messages with tr() (the Windows
# ones aside, which stay English), each po/LANG.po of po/LINGUAS translates
# every message xgettext finds there, with nothing fuzzy or left over, and its
# %s placeholders agree with the English. Skipped (77) without gettext.
set -euo pipefail

source_dir=$1
for tool in xgettext msgcmp msgmerge msgattrib msgfmt; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package gettext)"; exit 77; }
done
cd "$source_dir"
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-po-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

listed=$(grep -v '^#' po/POTFILES | LC_ALL=C sort)
marking=$(grep -rlE '\btr\("' src --include='*.cpp' --include='*.h' | grep -vE '^src/platform/win32/' |
  grep -vx 'src/core/messages.h' | LC_ALL=C sort)
[[ $listed == "$marking" ]] ||
  fault "po/POTFILES differs from the sources that call tr():"$'\n'"$(diff <(echo "$listed") <(echo "$marking"))"

xgettext --from-code=UTF-8 --language=C++ --keyword=tr --package-name=vastrel -o "$dir/vastrel.pot" $listed
for language in $(grep -v '^#' po/LINGUAS); do
  po=po/$language.po
  report=$(msgcmp "$po" "$dir/vastrel.pot" 2>&1) || fault "$po lacks messages of the sources:"$'\n'"$report"
  msgmerge --quiet --no-fuzzy-matching --output-file="$dir/merged.po" "$po" "$dir/vastrel.pot"
  left_over=$(msgattrib --only-obsolete "$dir/merged.po")
  [[ -z $left_over ]] || fault "$po has messages the sources no longer use:"$'\n'"$left_over"
  [[ -z $(msgattrib --only-fuzzy --no-obsolete "$po") ]] || fault "$po has fuzzy messages"
  [[ -z $(msgattrib --untranslated --no-obsolete "$po") ]] || fault "$po has untranslated messages"
  report=$(msgfmt --check --output-file=/dev/null "$po" 2>&1) || fault "msgfmt --check $po:"$'\n'"$report"
done

if ((faults > 0)); then
  echo "catalogue_test: $faults fault(s)" >&2
  exit 1
fi
echo "catalogue_test: the catalogues translate every message of the sources"
