#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/deps on a machine where another program holds apt's lock of the
# package lists (the system's own updater at first boot):
#   deps_lock_test.sh SOURCE_DIR
# Stand-ins for apt-get, dpkg-query, sudo and sleep, first on PATH, let
# scripts/deps find a package missing and record what it runs: apt-get update
# fails on the lock twice, then works, and the install follows (waiting for
# dpkg's lock as before); the wait is said once. Held for good, the wait ends
# after its bound with the reason; any other failure of apt-get update ends it
# at once. No real apt-get runs and nothing really sleeps.
set -uo pipefail

source_dir=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-deps-lock-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

mkdir "$dir/bin"
# apt-get: "update" fails as a held lock makes it fail while $dir/locked
# holds a number above 0 (counted down each time; "forever" never ends), or
# with another error when $dir/broken exists.
cat >"$dir/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
dir=$(dirname "$(dirname "$0")")
echo "apt-get $*" >>"$dir/calls"
[[ " $* " == *" update "* ]] || exit 0
if [[ -e $dir/broken ]]; then
  echo "E: The repository 'http://deb.example.org bookworm Release' does not have a Release file." >&2
  exit 100
fi
left=$(cat "$dir/locked" 2>/dev/null || echo 0)
if [[ $left == forever || $left -gt 0 ]]; then
  [[ $left == forever ]] || echo $((left - 1)) >"$dir/locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
echo "Reading package lists..."
FAKE
printf '#!/bin/sh\necho "unknown ok not-installed"\n' >"$dir/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$dir/bin/sudo"
printf '#!/bin/sh\necho "sleep $*" >>"%s/calls"\n' "$dir" >"$dir/bin/sleep"
chmod +x "$dir/bin/"*

# deps: scripts/deps run with the stand-ins; its status, output in $dir/out.
deps() {
  rm -f -- "$dir/calls"
  status=0
  PATH="$dir/bin:$PATH" timeout 60 "$source_dir/scripts/deps" run >"$dir/out" 2>&1 </dev/null || status=$?
}
count() { grep -c -- "$1" "$dir/calls" 2>/dev/null || true; }

# Held for two tries, then free.
echo 2 >"$dir/locked"
deps
[[ $status == 0 ]] || fault "with the lock held for a while: exit status $status"$'\n'"$(<"$dir/out")"
[[ $(count '^apt-get update') == 3 ]] || fault "apt-get update ran $(count '^apt-get update') times, expected 3"
[[ $(grep -c 'waiting for it, at most 10 minutes' "$dir/out") == 1 ]] ||
  fault "the wait is not said exactly once:"$'\n'"$(<"$dir/out")"
grep -q 'held by process 4242 (unattended-upgr)' "$dir/out" || fault "the holder is not named: $(<"$dir/out")"
if grep -q 'Could not get lock' "$dir/out"; then fault "apt-get's lock errors are shown while waiting"; fi
grep -q '^apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ' "$dir/calls" ||
  fault "no install after the update, with dpkg's lock wait: $(<"$dir/calls")"

# Held for good: bounded, 10 minutes in pauses of 5 seconds.
echo forever >"$dir/locked"
deps
[[ $status != 0 ]] || fault "with the lock held for good, scripts/deps succeeded"
[[ $(count '^apt-get update') == 121 ]] || fault "apt-get update ran $(count '^apt-get update') times, expected 121"
[[ $(count '^sleep 5$') == 120 ]] || fault "it paused $(count '^sleep') times, expected 120 of 5 seconds"
grep -q 'still held after 10 minutes' "$dir/out" || fault "giving up is not said: $(tail -3 "$dir/out")"
[[ $(count ' install ') == 0 ]] || fault "installed without the package lists"

# Any other failure: at once, with apt-get's own words.
rm -f -- "$dir/locked"
touch "$dir/broken"
deps
[[ $status != 0 ]] || fault "a failing apt-get update did not fail scripts/deps"
[[ $(count '^apt-get update') == 1 ]] || fault "a failure other than the lock was tried again"
grep -q 'does not have a Release file' "$dir/out" || fault "apt-get's error is not shown: $(<"$dir/out")"

((faults == 0)) || exit 1
echo "deps_lock_test: scripts/deps waits for the lock of the package lists, once said and bounded"
