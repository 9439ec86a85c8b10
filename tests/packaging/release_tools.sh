# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the release tests: release_tools_present skips the test (exit 77)
# when a Debian tool that scripts/release needs is missing, saying which;
# release_checkout SOURCE_DIR skips it outside a git checkout; release_made
# OUTDIR fails it when the first release build is not there.
release_tools_present() {
  local pair tool package
  for pair in git:git dpkg-buildpackage:dpkg-dev dh:debhelper dpkg-parsechangelog:dpkg-dev \
    x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix makensis:nsis zip:zip; do
    tool=${pair%%:*} package=${pair#*:}
    command -v "$tool" >/dev/null ||
      { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
  done
}
release_checkout() {
  git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "SKIP: $1 is not a git checkout; scripts/release copies the files git knows"; exit 77; }
}
release_made() {
  release_tools_present
  [[ -s $1/SHA256SUMS ]] || { echo "FAIL: the first release build in $1 is missing (test release.build)"; exit 1; }
}
