#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release files of this tree (as it is), built by scripts/release from a
# clone of it into OUTDIR, signed with a key made for the test (the first
# build, which the reproducibility, package and autopkgtest tests look at):
#   release_build.sh SOURCE_DIR WORK_DIR OUTDIR
# Then: SHA256SUMS.asc is a good signature of SHA256SUMS by that key; the
# plain tarball holds the files of git archive of the commit, which it names,
# as the Debian source package does; the packaged vastrel-image --version
# names the commit; the package build ran its unit tests.
# Skipped (77), saying which, when a Debian tool the release needs is missing.
set -euo pipefail
source_dir=$1 work=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_tools_present
release_checkout "$source_dir"
rm -rf -- "$work" "$out"
mkdir -p -- "$work"
clone=$work/clone
release_clone "$source_dir" "$clone"
commit=$(git -C "$clone" rev-parse HEAD)

# A signing key of the test's own, in a GnuPG home of its own.
export GNUPGHOME=$work/gnupg
mkdir -m 700 -- "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null || true' EXIT
gpg --batch --quiet --passphrase '' --quick-generate-key 'Release test <release-test@vastrel.invalid>' ed25519 sign never
fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" {print $10; exit}')

start=$SECONDS
"$clone/scripts/release" --sign "$fingerprint" "$out"
echo "release_build: $((SECONDS - start)) s"

faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
version=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
gpg --batch --verify "$out/SHA256SUMS.asc" "$out/SHA256SUMS" 2>"$work/verify.log" ||
  fault "SHA256SUMS.asc is not a good signature of SHA256SUMS: $(<"$work/verify.log")"
grep -q 'Good signature from "Release test' "$work/verify.log" || fault "gpg --verify says: $(<"$work/verify.log")"
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fault "the files do not match SHA256SUMS"
for name in "vastrel-$version.tar.gz" "vastrel_$version.dsc" "vastrel_$version.tar.xz" \
  "vastrel-$version-windows-x64-setup.exe" "vastrel-$version-windows-x64.zip" "vastrel-$version-windows-x64-debug.zip"; do
  grep -q "  $name\$" "$out/SHA256SUMS" || fault "SHA256SUMS does not list $name"
done

# The plain tarball: git archive's files of the commit (but git's own), and
# the list and the commit that scripts/release adds.
listed=$(tar -tzf "$out/vastrel-$version.tar.gz" | grep -v '/$' | sed "s|^vastrel-$version/||" | LC_ALL=C sort)
archived=$( (git -C "$clone" archive "$commit" | tar -t | grep -v -e '/$' -e '\(^\|/\)\.git[^/]*$'
  echo cmake/source_files.txt) | LC_ALL=C sort)
[[ $listed == "$archived" ]] || fault "the tarball's files are not git archive's:"$'\n'"$(diff <(echo "$archived") <(echo "$listed"))"
for tarball in "vastrel-$version.tar.gz" "vastrel_$version.tar.xz"; do
  named=$(tar -xOf "$out/$tarball" "vastrel-$version/cmake/source_commit.txt" | tail -n 1)
  [[ $named == "$commit" ]] || fault "$tarball names commit '$named', the clone is at $commit"
done

# The packaged program says which commit it is.
dpkg-deb -x "$out/vastrel_${version}_$(dpkg --print-architecture).deb" "$work/root"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/vastrel-image" --version)
[[ $said == *$'\n'"Built from commit $commit."$'\n'* ]] || fault "the packaged vastrel-image --version says:"$'\n'"$said"
# The package build ran the unit tests.
grep -qE '^100% tests passed, 0 tests failed out of [1-9][0-9]*' "$out/logs/debian.log" ||
  fault "the package build ran no unit tests (logs/debian.log)"

((faults == 0)) || exit 1
echo "release_build: vastrel $version of commit $commit, signed; $(wc -l <"$out/SHA256SUMS") files"
