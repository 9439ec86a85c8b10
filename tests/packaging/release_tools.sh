# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the release tests: release_tools_present skips the test (exit 77)
# when a Debian tool that scripts/release needs is missing, saying which;
# release_checkout SOURCE_DIR skips it outside a git checkout; release_clone
# SOURCE_DIR DEST makes a clone of it at DEST whose HEAD holds the tree as it
# is (its changes and untracked files committed there, with a fixed author
# and date, so that the same tree always gives the same commit); release_made
# OUTDIR fails it when the first release build is not there.
release_tools_present() {
  local pair tool package
  for pair in git:git dpkg-buildpackage:dpkg-dev dh:debhelper dpkg-parsechangelog:dpkg-dev \
    x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix makensis:nsis zip:zip gpg:gpg; do
    tool=${pair%%:*} package=${pair#*:}
    command -v "$tool" >/dev/null ||
      { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
  done
}
release_checkout() {
  git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "SKIP: $1 is not a git checkout; the release tests build from a clone of it"; exit 77; }
}
release_clone() {
  local source=$1 dest=$2 head date
  head=$(git -C "$source" rev-parse HEAD)
  rm -rf -- "$dest"
  git clone -q --no-checkout -- "$source" "$dest"
  git -C "$dest" checkout -q --detach "$head"
  if [[ -n $(git -C "$source" status --porcelain --untracked-files=normal) ]]; then
    git -C "$dest" ls-files -z | (cd "$dest" && xargs -0 rm -f --)
    git -C "$source" ls-files -z --cached --others --exclude-standard |
      (cd "$source" && xargs -0 cp -P --parents -t "$dest" -- 2>/dev/null || true)
    git -C "$dest" add -A
    date=$(git -C "$dest" log -1 --format=%cI HEAD)
    GIT_AUTHOR_DATE=$date GIT_COMMITTER_DATE=$date git -C "$dest" -c user.name=release-test \
      -c user.email=release-test@vastrel.invalid commit -q -m "The tree under test, as it is" ||
      { echo "FAIL: the tree under test cannot be committed in its clone $dest"; exit 1; }
  fi
}
release_made() {
  release_tools_present
  [[ -s $1/SHA256SUMS ]] || { echo "FAIL: the first release build in $1 is missing (test release.build)"; exit 1; }
}
