#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows release files from the built programs:
#   package.sh OUTDIR VERSION SOURCE_DATE_EPOCH ICON OBJCOPY HOMEPAGE SOURCE=NAME...
# OUTDIR/vastrel-VERSION-windows-x64-setup.exe  the installer (NSIS)
# OUTDIR/vastrel-VERSION-windows-x64.zip        the same files, for those who
#                                               do not install
# OUTDIR/vastrel-VERSION-windows-x64-debug.zip  the programs' debug data
#                                               (NAME.exe.debug), kept apart
# OUTDIR/vastrel.exe, vastrel-image.exe         the programs as installed
# Each SOURCE is copied as NAME into the installer and the zip: a program
# stripped, with a link (.gnu_debuglink) to its debug file; a .txt file with
# Windows' line ends (CRLF). Every file gets the time stamp SOURCE_DATE_EPOCH
# and a fixed mode, the zips hold them in a fixed order without extra fields,
# and the installer stores no times: the same programs give byte-identical
# files.
set -euo pipefail

out=$1 version=$2 epoch=$3 icon=$4 objcopy=$5 homepage=$6
# objcopy writes the time into a PE header it rewrites: that of the release.
export SOURCE_DATE_EPOCH=$epoch
shift 6
here=$(cd "$(dirname "$0")" && pwd)
base=vastrel-$version-windows-x64
mkdir -p -- "$out"
out=$(cd "$out" && pwd)
work=$out/windows-release
stage=$work/vastrel-$version
debug=$work/debug/vastrel-$version
rm -rf -- "$work"
mkdir -p -- "$stage" "$debug"

names=()
programs=()
for pair in "$@"; do
  source=${pair%=*} name=${pair##*=}
  case $name in
    *.exe)
      "$objcopy" --only-keep-debug -- "$source" "$debug/$name.debug"
      chmod 644 -- "$debug/$name.debug"
      (cd "$debug" && "$objcopy" --strip-all --add-gnu-debuglink="$name.debug" -- "$source" "$stage/$name")
      chmod 755 -- "$stage/$name"
      programs+=("$name")
      ;;
    *.txt)
      sed 's/\r*$/\r/' -- "$source" >"$stage/$name"
      chmod 644 -- "$stage/$name"
      ;;
    *) install -m 644 -- "$source" "$stage/$name" ;;
  esac
  names+=("$name")
done
mapfile -t names < <(printf '%s\n' "${names[@]}" | LC_ALL=C sort)
touch -h -d "@$epoch" -- "$stage"/* "$stage" "$debug"/* "$debug"

# The installer's file list: what it installs and what its uninstaller removes.
{
  echo "; SPDX-License-Identifier: GPL-3.0-or-later"
  echo "!macro InstallFiles"
  for name in "${names[@]}"; do echo "  File \"$stage/$name\""; done
  echo "!macroend"
  echo "!macro RemoveFiles"
  for name in "${names[@]}"; do echo "  Delete \"\$INSTDIR\\$name\""; done
  echo "!macroend"
  # The programs that must not be running while they are replaced or removed.
  echo "!macro ForEachProgram MACRO"
  for name in "${programs[@]}"; do echo "  !insertmacro \${MACRO} \"$name\""; done
  echo "!macroend"
} >"$work/files.nsh"

# Four numbers for the version resource: 1.04 (and a trial's 1.04~trial) is 1.4.0.0.
IFS=. read -r -a parts <<<"${version%%~*}"
quad=""
for i in 0 1 2 3; do quad+="${quad:+.}$((10#${parts[i]:-0}))"; done

LC_ALL=C makensis -V2 -WX -NOCD \
  "-DVERSION=$version" "-DVERSION_QUAD=$quad" "-DICON=$icon" "-DSTAGE=$stage" "-DHOMEPAGE=$homepage" \
  "-DFILES=$work/files.nsh" "-DOUTFILE=$out/$base-setup.exe.part" "$here/installer.nsi"
mv -f -- "$out/$base-setup.exe.part" "$out/$base-setup.exe"

# zip_folder DIR FOLDER ZIP: FOLDER (under DIR) and its files, in name order.
zip_folder() {
  local files
  mapfile -t files < <(cd "$1" && find "$2" -type f | LC_ALL=C sort)
  rm -f -- "$3.part"
  (cd "$1" && TZ=UTC0 zip -X -D -q "$3.part" "${files[@]}")
  mv -f -- "$3.part" "$3"
}
zip_folder "$work" "vastrel-$version" "$out/$base.zip"
zip_folder "$work/debug" "vastrel-$version" "$out/$base-debug.zip"
for name in "${programs[@]}"; do cp -p -- "$stage/$name" "$out/$name"; done
rm -rf -- "$work"
