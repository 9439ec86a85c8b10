# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the release tests: release_tools_present skips the test (exit 77)
# when a Debian tool that scripts/release needs is missing, saying which;
# release_made OUTDIR skips it when the first release build is not there.
release_tools_present() {
  local pair tool package
  for pair in git:git dpkg-buildpackage:dpkg-dev dh:debhelper dpkg-parsechangelog:dpkg-dev \
    x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix makensis:nsis zip:zip; do
    tool=${pair%%:*} package=${pair#*:}
    command -v "$tool" >/dev/null ||
      { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
  done
}
release_made() {
  release_tools_present
  [[ -s $1/SHA256SUMS ]] || { echo "FAIL: the first release build in $1 is missing (test release.build)"; exit 1; }
}
