#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-image.exe's actions under Wine, on an image made with sfdisk:
#   actions_test.sh VASTREL_IMAGE_EXE SCHEMA
# Each run's status and the image byte for byte: --set-active done and then
# unchanged, a dry run, the GPT entry not hidden, a backup, a restore refused
# without --yes (standard input no console) and done with it, a restore from
# a file, a folder as that file refused; the JSON against the schema's result.
# Exit status 77 (skipped) when Wine is missing.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

program=$1 schema=$2
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in sfdisk "$python" sha256sum cmp dd od; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed"; exit 1; }
done

wine_test actions

image=$scratch/disk.img
truncate -s 16M "$image"
sfdisk -q "$image" >/dev/null <<'LAYOUT'
label: dos
label-id: 0x0badcafe
start=2048, size=8192, type=83, bootable
start=10240, size=8192, type=7
start=18432, size=4096, type=ee
LAYOUT
original=$scratch/original.bin
dd if="$image" of="$original" bs=512 count=1 status=none
win_image=$(wine_path "$image")

run() {  # run NAME ARG... : stdout and stderr in $scratch/NAME.out and .err (CRs removed); the status
  local name=$1
  shift
  local status=0
  timeout 60 "$WINE" "$program" "$@" >"$scratch/$name.raw" 2>"$scratch/$name.rawerr" </dev/null || status=$?
  tr -d '\r' <"$scratch/$name.raw" >"$scratch/$name.out"
  tr -d '\r' <"$scratch/$name.rawerr" >"$scratch/$name.err"
  return "$status"
}
# expect NAME STATUS CHANGES ARG...: the status, and whether the image changed.
expect() {
  local name=$1 want=$2 changes=$3
  shift 3
  local before status=0
  before=$(sha256sum <"$image")
  run "$name" "$@" || status=$?
  [ "$status" = "$want" ] || fail "$name: status $status, expected $want: $(cat "$scratch/$name.err")"
  if [ "$changes" = yes ]; then
    [ "$(sha256sum <"$image")" != "$before" ] || fail "$name did not change the image"
  else
    [ "$(sha256sum <"$image")" = "$before" ] || fail "$name changed the image"
  fi
}
byte() { od -An -tx1 -j "$1" -N 1 "$image" | tr -d ' '; }

expect set_active 0 yes --set-active 2 "$win_image"
[ "$(byte 446)$(byte 462)" = 0080 ] || fail "--set-active 2 left boot indicators $(byte 446) $(byte 462)"
grep -qxF -- "--set-active 2: done" "$scratch/set_active.out" || fail "--set-active said: $(cat "$scratch/set_active.out")"
expect again 0 no --json --set-active 2 "$win_image"
expect dry 0 no --dry-run --json --hide 2 --backup "$win_image"
expect gpt 1 no --hide 3 "$win_image"
grep -qF "vastrel-image: '$win_image': --hide 3: entry 3 covers a GUID partition table" "$scratch/gpt.err" ||
  fail "--hide 3 said: $(cat "$scratch/gpt.err")"
expect backup 0 yes --backup "$win_image"
dd if="$image" bs=512 skip=2044 count=1 status=none | cmp -s - <(dd if="$image" bs=512 count=1 status=none) ||
  fail "--backup did not copy sector 0 into slot 1"
expect restore_no_yes 1 no --restore 1 "$win_image"
grep -qF "give --yes" "$scratch/restore_no_yes.err" || fail "--restore without --yes said: $(cat "$scratch/restore_no_yes.err")"
# The file: the table as at the start.
expect restore_file 0 yes --json --restore-file "$(wine_path "$original")" --yes "$win_image"
dd if="$image" bs=512 count=1 status=none | cmp -s - "$original" || fail "--restore-file did not put the file back"
expect restore 0 yes --restore 1 --yes "$win_image"
[ "$(byte 446)$(byte 462)" = 0080 ] || fail "--restore 1 did not put slot 1 back"
# A folder as the file is refused. (A link is refused by its reparse point;
# Wine shows a Unix link to a file as none, so that is not tried here.)
mkdir "$scratch/folder.bin"
expect folder 1 no --restore-file "$(wine_path "$scratch/folder.bin")" --yes "$win_image"
grep -qF "is not a regular file" "$scratch/folder.err" || fail "--restore-file of a folder said: $(cat "$scratch/folder.err")"

for name in again dry restore_file; do
  "$python" - "$schema" "$scratch/$name.out" <<'PY' || fail "$name: the JSON does not match the schema's result"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
data = json.load(open(sys.argv[2], encoding="utf-8"))
doc = dict(schema)
doc["$ref"] = "#/$defs/result"
for key in ("type", "additionalProperties", "required", "properties"):
    doc.pop(key, None)
doc["$defs"] = {**schema["$defs"], "disk": schema["properties"]["disk"]}
doc = json.loads(json.dumps(doc).replace('"#/properties/disk"', '"#/$defs/disk"'))
jsonschema.Draft202012Validator(doc).validate(data)
PY
done

if ((failures > 0)); then exit 1; fi
echo "ok: the actions under Wine"
