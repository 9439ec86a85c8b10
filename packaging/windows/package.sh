#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows release files from the built programs:
#   package.sh OUTDIR VERSION SOURCE_DATE_EPOCH ICON SOURCE=NAME...
# OUTDIR/vastrel-VERSION-windows-x64-setup.exe  the installer (NSIS)
# OUTDIR/vastrel-VERSION-windows-x64.zip        the same files, for those who
#                                               do not install
# Each SOURCE is copied as NAME into both. Every file gets the time stamp
# SOURCE_DATE_EPOCH and a fixed mode, the zip holds them in a fixed order
# without extra fields, and the installer stores no times: the same programs
# give byte-identical files.
set -euo pipefail

out=$1 version=$2 epoch=$3 icon=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
base=vastrel-$version-windows-x64
mkdir -p -- "$out"
out=$(cd "$out" && pwd)
work=$out/windows-release
stage=$work/vastrel-$version
rm -rf -- "$work"
mkdir -p -- "$stage"

names=()
for pair in "$@"; do
  source=${pair%=*} name=${pair##*=}
  mode=644
  [[ $name == *.exe ]] && mode=755
  install -m "$mode" -- "$source" "$stage/$name"
  names+=("$name")
done
mapfile -t names < <(printf '%s\n' "${names[@]}" | LC_ALL=C sort)
touch -h -d "@$epoch" -- "$stage"/* "$stage"

# The installer's file list: what it installs and what its uninstaller removes.
{
  echo "; SPDX-License-Identifier: GPL-3.0-or-later"
  echo "!macro InstallFiles"
  for name in "${names[@]}"; do echo "  File \"$stage/$name\""; done
  echo "!macroend"
  echo "!macro RemoveFiles"
  for name in "${names[@]}"; do echo "  Delete \"\$INSTDIR\\$name\""; done
  echo "!macroend"
} >"$work/files.nsh"

# Four numbers for the version resource: 1.04 is 1.4.0.0.
IFS=. read -r -a parts <<<"$version"
quad=""
for i in 0 1 2 3; do quad+="${quad:+.}$((10#${parts[i]:-0}))"; done

LC_ALL=C makensis -V2 -WX -NOCD \
  "-DVERSION=$version" "-DVERSION_QUAD=$quad" "-DICON=$icon" "-DSTAGE=$stage" \
  "-DFILES=$work/files.nsh" "-DOUTFILE=$out/$base-setup.exe.part" "$here/installer.nsi"
mv -f -- "$out/$base-setup.exe.part" "$out/$base-setup.exe"

rm -f -- "$out/$base.zip.part"
(cd "$work" && TZ=UTC0 zip -X -D -q "$out/$base.zip.part" "${names[@]/#/vastrel-$version/}")
mv -f -- "$out/$base.zip.part" "$out/$base.zip"
rm -rf -- "$work"
