#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What scripts/release refuses before it builds anything, on a clone of this
# tree (with --check, which stops where the build would begin):
#   release_refusals_test.sh SOURCE_DIR WORK_DIR
# - an OUTDIR holding a file that no release run made (a planted file, the
#   tree itself, a folder of the tree, a marker that lists a foreign name):
#   refused, and every file stays as it was;
# - a tree with a changed or an untracked file: refused, naming it; with
#   --trial the same tree is taken as VERSION~trial of the commit, -dirty;
# - a tree that is neither a git checkout nor a release's sources: refused;
# - an OUTDIR that an earlier run filled: taken.
set -uo pipefail
source_dir=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_checkout "$source_dir"
command -v dpkg-parsechangelog >/dev/null || { echo "SKIP: dpkg-parsechangelog is missing (Debian package dpkg-dev)"; exit 77; }
rm -rf -- "$work"
mkdir -p -- "$work"
clone=$work/clone
release_clone "$source_dir" "$clone"
commit=$(git -C "$clone" rev-parse HEAD)
version=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
release=$clone/scripts/release
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
# expect STATUS PATTERN WHAT ARGS...: scripts/release ARGS ends with STATUS
# and says something matching PATTERN.
expect() {
  local status=$1 pattern=$2 what=$3 said code=0
  shift 3
  said=$("$release" "$@" 2>&1) || code=$?
  ((code == status)) && [[ $said =~ $pattern ]] || fault "$what: status $code (expected $status), said: $said"
}
state() { (cd "$1" && find . -path ./.git -prune -o -printf '%P %s %T@\n' | LC_ALL=C sort | sha256sum); }

# OUTDIRs that hold what no release made.
mkdir -p -- "$work/out"
echo "my notes" >"$work/out/notes.txt"
before=$(state "$work/out")
expect 1 'holds files that no earlier release run made.*notes\.txt' "a planted file" --check "$work/out"
[[ $(state "$work/out") == "$before" && $(<"$work/out/notes.txt") == "my notes" ]] || fault "the planted file was touched"
tree_before=$(state "$clone")
expect 1 'source tree itself' "the tree as OUTDIR" --check "$clone"
expect 1 'holds files that no earlier release run made' "a folder of the tree as OUTDIR" --check "$clone/src"
expect 1 'holds files that no earlier release run made' "the folder above the tree" --check "$work"
printf 'src\n' >"$work/out/.vastrel-release"
expect 1 "lists 'src', which no release makes" "a marker listing a foreign name" --check "$work/out"
[[ $(state "$clone") == "$tree_before" ]] || fault "a refused run changed the tree"
[[ -z $(git -C "$clone" status --porcelain) ]] || fault "a refused run left the tree changed: $(git -C "$clone" status --porcelain)"

# An OUTDIR that an earlier run filled is taken, and so is a new one.
mkdir -p -- "$work/earlier/logs"
for name in "vastrel_$version.dsc" SHA256SUMS logs/debian.log; do echo old >"$work/earlier/$name"; done
printf '%s\n' "vastrel_$version.dsc" SHA256SUMS logs logs/debian.log >"$work/earlier/.vastrel-release"
expect 0 "^scripts/release: vastrel $version from commit $commit, into $work/earlier\$" "an earlier run's OUTDIR" \
  --check "$work/earlier"
expect 0 "vastrel $version from commit $commit," "a new OUTDIR" --check "$work/new"
[[ ! -e $work/new ]] || fault "--check made its OUTDIR"

# A tree with changes or untracked files.
echo "local" >"$clone/notes-local.txt"
expect 1 "differs from commit $commit.*notes-local\\.txt" "an untracked file" --check "$work/new"
expect 0 "vastrel $version~trial from commit $commit-dirty" "an untracked file, with --trial" --trial --check "$work/new"
rm -- "$clone/notes-local.txt"
echo "changed" >>"$clone/README.md"
expect 1 "differs from commit $commit.* M README\\.md" "a changed file" --check "$work/new"
git -C "$clone" checkout -q -- README.md

# Neither a git checkout nor a release's sources.
mkdir -p -- "$work/copy"
git -C "$clone" archive HEAD | tar -x -C "$work/copy"
release=$work/copy/scripts/release
expect 1 "names commit $commit but has no cmake/source_files.txt" "git archive's files" --check "$work/new"
sed -i '$s/.*/$Format:%H$/' "$work/copy/cmake/source_commit.txt"
expect 1 "neither a git checkout nor a release's sources" "a copy of the files" --check "$work/new"

((faults == 0)) || exit 1
rm -rf -- "$work"
echo "release_refusals_test: every refusal holds, and nothing was touched"
