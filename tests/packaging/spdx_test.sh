#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, build and script file of the project names its licence in an
# SPDX-License-Identifier line within its first five lines:
#   spdx_test.sh SOURCE_DIR
# Files whose format allows no comment first (the licence texts, Debian's
# copyright, changelog and source format files), documentation (NEWS, the
# Windows README), data (JSON, the message catalogue, the picture of the
# screen) and the fuzzer's inputs are left out. Reports every file without
# the line and exits non-zero if there is any.
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -printf '%P\n')
fi
missing=0
while IFS= read -r file; do
  case $file in
    LICENSE | NEWS | packaging/windows/README.txt | debian/copyright | debian/changelog | debian/source/format | \
      *.md | *.json | *.po | *.png | po/POTFILES | \
      .gitignore | fuzz/corpus/* | fuzz/regressions/* | fuzz/terminal-corpus/* | fuzz/terminal-regressions/*) continue ;;
  esac
  [[ -f $file ]] || continue
  if ! head -n 5 -- "$file" | grep -q 'SPDX-License-Identifier: '; then
    echo "no SPDX-License-Identifier line: $file" >&2
    missing=$((missing + 1))
  fi
done <<<"$files"
if ((missing > 0)); then
  echo "spdx_test: $missing file(s) without a licence line" >&2
  exit 1
fi
echo "spdx_test: every file names its licence"
