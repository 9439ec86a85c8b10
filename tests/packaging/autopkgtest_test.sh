#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's autopkgtest (debian/tests) run by autopkgtest against the
# first release build's .deb and .dsc, in a throwaway root:
#   autopkgtest_test.sh FIRST_OUTDIR CACHE_DIR
# The root is a minimal Debian 12 (with dpkg-dev and apt-utils, which autopkgtest uses to
# unpack the .dsc) made once with mmdebstrap and kept as
# CACHE_DIR/root.tar; each run unpacks it into a new folder, runs autopkgtest
# with its chroot back end there, inside a mount namespace of its own (where
# /proc and a private /dev/pts are mounted, and vanish with it), and removes
# the folder: the package and its dependencies are installed in that root
# only, never on this machine. Needs root (chroot, mounts); skipped (77) when
# not root or when autopkgtest or mmdebstrap is missing.
set -uo pipefail
first=$1 cache=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_made "$first"
((EUID == 0)) || { echo "SKIP: the throwaway root's chroot and mounts need root"; exit 77; }
for pair in autopkgtest:autopkgtest mmdebstrap:mmdebstrap unshare:util-linux; do
  command -v "${pair%%:*}" >/dev/null || { echo "SKIP: ${pair%%:*} is missing (Debian package ${pair#*:}; scripts/deps installs it)"; exit 77; }
done
mkdir -p -- "$cache"
if [[ ! -s $cache/root.tar ]]; then
  start=$SECONDS
  mmdebstrap --variant=apt --mode=root --quiet --include=dpkg-dev,apt-utils bookworm "$cache/root.part.tar" >"$cache/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$cache/mmdebstrap.log"; echo "FAIL: mmdebstrap could not make the root"; exit 1; }
  mv -f -- "$cache/root.part.tar" "$cache/root.tar"
  echo "autopkgtest_test: the root made in $((SECONDS - start)) s"
fi
deb=$(find "$first" -maxdepth 1 -name "vastrel_*_$(dpkg --print-architecture).deb" | head -n 1)
dsc=$(find "$first" -maxdepth 1 -name 'vastrel_*.dsc' | head -n 1)
[[ -n $deb && -n $dsc ]] || { echo "FAIL: no .deb and .dsc in $first"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-autopkgtest-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -- "$work/root"
start=$SECONDS
status=0
# The mounts below stay in a mount namespace of their own. Inside a chroot
# (a fresh machine's root made by a tool) "/" is no mount point, and unshare
# cannot make it private: there the mount that holds the work folder is made
# private instead, before anything is mounted.
propagation=private
unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
unshare --mount --propagation "$propagation" bash -c '
  set -e
  root=$1 deb=$2 dsc=$3 out=$4 tarball=$5 propagation=$6
  if [ "$propagation" = unchanged ]; then mount --make-rprivate "$(findmnt -n -o TARGET --target "$root")"; fi
  tar -x -C "$root" -f "$tarball"
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  autopkgtest --no-built-binaries "$deb" "$dsc" -o "$out" -- chroot "$root"
' autopkgtest "$work/root" "$deb" "$dsc" "$work/out" "$cache/root.tar" "$propagation" >"$work/autopkgtest.log" 2>&1 ||
  status=$?
echo "autopkgtest_test: autopkgtest ran in $((SECONDS - start)) s, status $status"
summary=$(cat "$work/out/summary" 2>/dev/null)
echo "$summary"
faults=0
for test in listing terminal toggle; do
  grep -qE "^$test +PASS" <<<"$summary" || { echo "FAIL: debian/tests/$test did not pass"; faults=1; }
done
if ((status != 0 || faults != 0)); then
  tail -n 60 "$work/autopkgtest.log"
  exit 1
fi
# The root goes with the test; nothing was mounted or installed here.
if grep -qF "$work" /proc/self/mounts; then echo "FAIL: a mount of the throwaway root is left"; exit 1; fi
dpkg-query --show vastrel >/dev/null 2>&1 && [[ $(dpkg-query --show --showformat='${Status}' vastrel) == *installed* ]] &&
  { echo "FAIL: vastrel is installed on this machine"; exit 1; }
echo "autopkgtest_test: listing, terminal and toggle pass against $(basename "$deb") in a throwaway root"
