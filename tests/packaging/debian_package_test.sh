#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages that dpkg-buildpackage made in the first release build:
#   debian_package_test.sh FIRST_OUTDIR CPACK CPACK_CONFIG
# lintian --pedantic --info on the .changes (the source and the binary
# packages) reports nothing, overrides aside; and the .deb is the one CPack
# makes: the same control fields, the same files with the same modes and
# links, and the same bytes in every file but the two programs (which the two
# ways build with different flags).
set -uo pipefail
first=$1 cpack=$2 config=$3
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

"$cpack" --config "$config" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not build its package"
  exit 1
}
cpack_debs=("$scratch"/cpack/*.deb)
((${#cpack_debs[@]} == 1)) || { echo "FAIL: cpack made ${#cpack_debs[@]} packages"; exit 1; }
debian=${debs[0]} cmake=${cpack_debs[0]}
[[ $(basename "$debian") == "$(basename "$cmake")" ]] || fault "the packages are named $(basename "$debian") and $(basename "$cmake")"
for field in Package Version Architecture Maintainer Section Priority Depends Recommends Description; do
  [[ $(dpkg-deb -f "$debian" "$field") == "$(dpkg-deb -f "$cmake" "$field")" ]] ||
    fault "$field: debian/ gives '$(dpkg-deb -f "$debian" "$field")', CPack '$(dpkg-deb -f "$cmake" "$field")'"
done
contents() { dpkg-deb -c "$1" | awk '$6 != "./" {print $1, $2, $6, $7, $8}' | LC_ALL=C sort; }
if ! difference=$(diff <(contents "$debian") <(contents "$cmake")); then
  fault "the files differ (< debian/, > CPack):"$'\n'"$difference"
fi
dpkg-deb -x "$debian" "$scratch/debian"
dpkg-deb -x "$cmake" "$scratch/cmake"
rm -f -- "$scratch"/{debian,cmake}/usr/bin/vastrel-image "$scratch"/{debian,cmake}/usr/sbin/vastrel
if difference=$(diff -r --no-dereference "$scratch/debian" "$scratch/cmake" 2>&1); then :; else
  fault "the files' contents differ:"$'\n'"$difference"
fi

((faults == 0)) || exit 1
echo "debian_package_test: lintian says nothing on $(basename "${changes[0]}"); $(basename "$debian") holds what CPack's does"
