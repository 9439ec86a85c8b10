#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages that dpkg-buildpackage made in the first release build:
#   debian_package_test.sh FIRST_OUTDIR
# lintian --pedantic --info on the .changes (the source and the binary
# packages) reports nothing, overrides aside: no error, warning or
# informational tag, none about hardening or a section left in the programs
# among them. The .deb's fields, files and dependencies: deb_test.sh.
set -uo pipefail
first=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_made "$first"
command -v lintian >/dev/null || { echo "SKIP: lintian is missing (Debian package lintian)"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-debian-XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

shopt -s nullglob
changes=("$first"/vastrel_*.changes)
debs=("$first"/vastrel_*.deb)
((${#changes[@]} == 1 && ${#debs[@]} == 1)) || { echo "FAIL: expected one .changes and one .deb in $first"; exit 1; }
lintian --pedantic --info "${changes[0]}" >"$scratch/lintian.log" 2>"$scratch/lintian.err"
if tags=$(grep -E '^[EWIPX]: ' "$scratch/lintian.log"); then fault "lintian --pedantic --info reports:"$'\n'"$tags"; fi
if grep -qE '^(internal error|.*: fatal)' "$scratch/lintian.err"; then fault "lintian failed: $(<"$scratch/lintian.err")"; fi
[[ $(grep '^Architecture:' "${changes[0]}") == *source* ]] || fault "the .changes has no source package"

((faults == 0)) || exit 1
echo "debian_package_test: lintian says nothing on $(basename "${changes[0]}")"
