#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/deps and debian/control tell one list of what building needs:
#   deps_test.sh SOURCE_DIR
# The packages `scripts/deps run` installs hold debian/control's Build-Depends
# as dpkg itself reads them (comments and all), beside the compiler and the
# demo's tools;
# and on this machine, which scripts/deps has set up, dpkg-checkbuilddeps
# finds every build dependency installed, so `apt-get build-dep ./` would
# install nothing more.
set -uo pipefail
cd "$1" || exit 1
command -v dpkg-checkbuilddeps >/dev/null || { echo "SKIP: dpkg-checkbuilddeps is missing (Debian package dpkg-dev)"; exit 77; }
faults=0

names() { tr ',' '\n' | sed -E 's/\([^)]*\)|\[[^]]*\]|<[^>]*>//g; s/[[:space:]]//g' | grep -v -x '' | LC_ALL=C sort; }
control=$(perl -MDpkg::Control::Info -e 'print Dpkg::Control::Info->new("debian/control")->get_source->{"Build-Depends"}' |
  names | grep -v -x debhelper-compat)
deps=$(scripts/deps --list run | names)
# Every build dependency is among them (beside them the compiler and the
# demo's own tools).
missing=$(comm -23 <(echo "$control") <(echo "$deps"))
if [[ -z $control ]]; then
  echo "FAULT: no Build-Depends read from debian/control"
  faults=1
elif [[ -n $missing ]]; then
  echo "FAULT: scripts/deps run does not install debian/control's Build-Depends:"$'\n'"$missing"
  faults=1
fi
# grep reads the whole list (with -q it would stop at the first line, and
# scripts/deps, cut off, would fail the pipeline).
scripts/deps --list run | grep -x build-essential >/dev/null ||
  { echo "FAULT: scripts/deps run lacks build-essential"; faults=1; }

if ! report=$(dpkg-checkbuilddeps 2>&1); then
  echo "FAULT: after scripts/deps, dpkg-checkbuilddeps reports: $report"
  faults=1
fi
((faults == 0)) || exit 1
echo "deps_test: scripts/deps installs debian/control's $(wc -l <<<"$control") build dependencies"
