#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image.exe's read-only modes under Wine, on an image made with sfdisk
# that holds two backups:
#   listing_test.sh VASTREL_IMAGE_EXE SCHEMA [LINUX_VASTREL_IMAGE]
# --list prints what the Linux program prints (when it is given) apart from
# the path, --list --json matches the schema, --export writes the sectors as
# new files and refuses an existing one, a DIR that is a link or has one
# above it and a DIR ending in "." or "..", and the image is never changed.
# Exit status 77 (skipped) when Wine is missing.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

program=$1 schema=$2 linux_program=${3:-}
# Debian's python3 (with python3-jsonschema) before any other on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in sfdisk "$python" sha256sum cmp dd; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed"; exit 1; }
done

wine_test listing

image=$scratch/disk.img
truncate -s 16M "$image"
sfdisk -q "$image" >/dev/null <<'LAYOUT'
label: dos
label-id: 0x0badcafe
start=2048, size=8192, type=83, bootable
start=10240, size=8192, type=1c
LAYOUT
# Two backups below the first partition: slot 1 a copy of sector 0, slot 2
# the same with entry 1 inactive; the index names them by date.
"$python" - "$image" <<'PY'
import sys
path = sys.argv[1]
with open(path, "r+b") as f:
    mbr = bytearray(f.read(512))
    changed = bytearray(mbr)
    changed[446] = 0
    index = bytearray(512)
    index[0:14] = b"Vastrel-2010 2"
    index[16:32] = b"01-02-2024 08:15"
    index[32:48] = b"02-02-2024 09:30"
    for sector, data in ((2044, mbr), (2043, changed), (2045, index)):
        f.seek(sector * 512)
        f.write(data)
PY
before=$(sha256sum <"$image")
win_image=$(wine_path "$image")

run() {  # run NAME ARG... : the program's stdout and stderr in $scratch/NAME.out and .err (CRs removed)
  local name=$1
  shift
  local status=0
  timeout 60 "$WINE" "$program" "$@" >"$scratch/$name.raw" 2>"$scratch/$name.rawerr" </dev/null || status=$?
  tr -d '\r' <"$scratch/$name.raw" >"$scratch/$name.out"
  tr -d '\r' <"$scratch/$name.rawerr" >"$scratch/$name.err"
  return "$status"
}

# --list
if run list --list "$win_image"; then
  [ -s "$scratch/list.err" ] && fail "--list wrote to stderr: $(cat "$scratch/list.err")"
  head -n1 "$scratch/list.out" | grep -qxF "Disk $win_image" || fail "--list names the disk otherwise: $(head -n1 "$scratch/list.out")"
  grep -qxF "  usable, backups stored: 2" "$scratch/list.out" || fail "--list lacks the area's state"
  grep -qxF "    entry 1: no longer active" "$scratch/list.out" || fail "--list lacks slot 2's difference"
  if [ -n "$linux_program" ] && [ -x "$linux_program" ]; then
    "$linux_program" --list "$image" >"$scratch/linux.out" 2>&1 || fail "the Linux program failed: $(cat "$scratch/linux.out")"
    if ! diff <(tail -n +2 "$scratch/linux.out") <(tail -n +2 "$scratch/list.out") >"$scratch/diff"; then
      fail "--list differs from the Linux program's:"
      cat "$scratch/diff"
    fi
  else
    echo "note: no Linux vastrel-image given: the listing is not compared with it"
  fi
else
  fail "--list ended with status $?: $(cat "$scratch/list.err")"
fi

# --list --json
if run json --list --json "$win_image"; then
  "$python" - "$schema" "$scratch/json.out" <<'PY' || fail "--list --json does not match the schema"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
data = json.load(open(sys.argv[2], encoding="utf-8"))
jsonschema.Draft202012Validator(schema).validate(data)
assert [b["slot"] for b in data["backups"]] == [2, 1], data["backups"]
assert data["backups"][1]["identical"] is True
PY
else
  fail "--list --json ended with status $?: $(cat "$scratch/json.err")"
fi

# --export DIR: the files are the image's sectors. DIR is given on a drive of
# the scratch folder's own, so that no folder above it is a mount point.
wine_drive S "$scratch"
on_s() { local inside=${1#"$scratch"}; printf 'S:%s' "${inside//\//\\}"; }
mkdir "$scratch/out"
win_out=$(on_s "$scratch/out")
if run export --export "$win_out" "$win_image"; then
  expected="$win_out\\mbr.bin
$win_out\\backup-2-20240202-0930.bin
$win_out\\backup-1-20240201-0815.bin"
  [ "$(cat "$scratch/export.out")" = "$expected" ] || fail "--export printed: $(cat "$scratch/export.out")"
  for pair in mbr.bin:0 backup-2-20240202-0930.bin:2043 backup-1-20240201-0815.bin:2044; do
    name=${pair%%:*} sector=${pair##*:}
    dd if="$image" bs=512 skip="$sector" count=1 status=none | cmp -s - "$scratch/out/$name" ||
      fail "$name is not sector $sector"
  done
else
  fail "--export ended with status $?: $(cat "$scratch/export.err")"
fi

# An existing file in DIR: status 1, its name on stderr, nothing written.
mkdir "$scratch/again"
printf 'keep' >"$scratch/again/backup-1-20240201-0815.bin"
status=0
run again --export "$(on_s "$scratch/again")" "$win_image" || status=$?
[ "$status" = 1 ] || fail "--export over an existing file ended with status $status"
grep -qF "backup-1-20240201-0815.bin' exists already; nothing was written" "$scratch/again.err" ||
  fail "--export over an existing file said: $(cat "$scratch/again.err")"
[ "$(ls "$scratch/again")" = "backup-1-20240201-0815.bin" ] || fail "--export wrote files: $(ls "$scratch/again")"
[ "$(cat "$scratch/again/backup-1-20240201-0815.bin")" = keep ] || fail "the existing file was changed"

# DIR a link (a Unix symbolic link, which Wine shows as a reparse point),
# also with a trailing backslash: status 1, nothing written where it points.
mkdir "$scratch/elsewhere"
ln -s "$scratch/elsewhere" "$scratch/link"
win_link=$(on_s "$scratch/link")
for given in "$win_link" "$win_link\\"; do
  status=0
  run link --export "$given" "$win_image" || status=$?
  [ "$status" = 1 ] || fail "--export to the link $given ended with status $status"
  grep -qF "'$given' is a symbolic link; nothing was written" "$scratch/link.err" ||
    fail "--export to the link $given said: $(cat "$scratch/link.err")"
  [ -z "$(ls "$scratch/elsewhere")" ] || fail "--export wrote through the link $given: $(ls "$scratch/elsewhere")"
done
# A link in a folder above DIR: refused, the message names it.
mkdir "$scratch/elsewhere/out"
given="$win_link\\out"
status=0
run above --export "$given" "$win_image" || status=$?
[ "$status" = 1 ] || fail "--export to $given ended with status $status"
grep -qF "'$given' leads through the symbolic link '$win_link'; nothing was written" "$scratch/above.err" ||
  fail "--export to $given said: $(cat "$scratch/above.err")"
[ -z "$(ls "$scratch/elsewhere/out")" ] || fail "--export wrote through the link above $given"
# "." or ".." after a folder's name is refused.
for given in "$win_out\\." "$win_out\\sub\\.."; do
  status=0
  run dot --export "$given" "$win_image" || status=$?
  [ "$status" = 1 ] || fail "--export to $given ended with status $status"
  grep -qF "'$given' ends in '.' or '..'; name the folder itself; nothing was written" "$scratch/dot.err" ||
    fail "--export to $given said: $(cat "$scratch/dot.err")"
done

[ "$(sha256sum <"$image")" = "$before" ] || fail "the image changed"

if ((failures > 0)); then exit 1; fi
echo "ok: --list, --list --json and --export under Wine"
