#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's playbook, run twice with ansible-playbook against an image:
#   ansible_test.sh VASTREL_IMAGE README
# The first run makes a backup and entry 2 the only active one, and reports
# a change; the second reports none and leaves the image byte for byte.
# Skipped (77) without ansible-playbook (Debian package ansible-core) or sfdisk.
set -euo pipefail

program=$(realpath -- "$1") readme=$2
for tool in ansible-playbook sfdisk; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-ansible-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The first YAML block of the README is the playbook.
awk '/^```yaml$/ { on = 1; next } on && /^```$/ { exit } on { print }' "$readme" >"$dir/playbook.yml"
[[ -s $dir/playbook.yml ]] || fail "no playbook (a \`\`\`yaml block) in $readme"

image=$dir/disk.img
truncate -s 16M "$image"
printf 'start=2048, size=8192, type=83, bootable\nstart=10240, size=8192, type=7\n' |
  sfdisk --quiet --no-reread --no-tell-kernel "$image" >/dev/null
original=$(dd if="$image" bs=512 count=1 status=none | od -An -tx1 -v)

export ANSIBLE_LOCAL_TEMP=$dir/ansible-local ANSIBLE_REMOTE_TEMP=$dir/ansible-remote ANSIBLE_NOCOLOR=1
export ANSIBLE_RETRY_FILES_ENABLED=0 HOME=$dir
# No configuration of the machine's or the caller's: an empty one of the test's own.
: >"$dir/ansible.cfg"
export ANSIBLE_CONFIG=$dir/ansible.cfg
play() {
  # The playbook's program is vastrel on drive 0; here the image stands in.
  ansible-playbook -c local -i localhost, "$dir/playbook.yml" \
    -e "vastrel='$program $image'" -e ansible_become=false -e ansible_python_interpreter=/usr/bin/python3 \
    >"$dir/run$1.log" 2>&1 || { cat "$dir/run$1.log" >&2; fail "run $1 of the playbook failed"; }
  grep -E '^localhost +:' "$dir/run$1.log"
}

recap=$(play 1)
[[ $recap =~ changed=1\  && $recap =~ failed=0 ]] || { cat "$dir/run1.log" >&2; fail "run 1: $recap"; }
# Entry 2 active and entry 1 not, the table backed up in slot 1 (sector 2044).
[[ $(od -An -tx1 -j 446 -N 1 "$image") == " 00" && $(od -An -tx1 -j 462 -N 1 "$image") == " 80" ]] ||
  fail "run 1 did not make entry 2 the only active one"
[[ $(dd if="$image" bs=512 skip=2044 count=1 status=none | od -An -tx1 -v) == "$original" ]] ||
  fail "run 1 made no backup of the table first"
first=$(sha256sum <"$image")

recap=$(play 2)
[[ $recap =~ changed=0\  && $recap =~ failed=0 ]] || { cat "$dir/run2.log" >&2; fail "run 2: $recap"; }
[[ $(sha256sum <"$image") == "$first" ]] || fail "run 2 changed the image"
echo "ok: run 1 changed the image, run 2 left it byte for byte"
