#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows release files from the built programs:
#   package.sh SETUP ZIP DEBUG_ZIP VERSION SOURCE_DATE_EPOCH ICON OBJCOPY HOMEPAGE SOURCE=NAME...
# SETUP       the installer (NSIS)
# ZIP         the same files, for those who do not install
# DEBUG_ZIP   the programs' debug data (NAME.exe.debug), kept apart
# and beside SETUP the programs as installed (vastrel.exe, vastrel-image.exe).
# The files' names are the caller's (packaging/windows/CMakeLists.txt names
# the release's).
# Each SOURCE is copied as NAME into the installer and the zip: a program
# stripped, with a link (.gnu_debuglink) to its debug file; a .txt file with
# Windows' line ends (CRLF). Every file gets the time stamp SOURCE_DATE_EPOCH
# and a fixed mode, the zips hold them in a fixed order without extra fields,
# and the installer stores no times: the same programs give byte-identical
# files.
set -euo pipefail

setup=$1 zip=$2 debug_zip=$3 version=$4 epoch=$5 icon=$6 objcopy=$7 homepage=$8
# objcopy writes the time into a PE header it rewrites: that of the release.
export SOURCE_DATE_EPOCH=$epoch
shift 8
here=$(cd "$(dirname "$0")" && pwd)
for file in "$setup" "$zip" "$debug_zip"; do mkdir -p -- "$(dirname -- "$file")"; done
setup=$(realpath -m -- "$setup") zip=$(realpath -m -- "$zip") debug_zip=$(realpath -m -- "$debug_zip")
out=$(dirname -- "$setup")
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
  "-DFILES=$work/files.nsh" "-DOUTFILE=$setup.part" "$here/installer.nsi"
mv -f -- "$setup.part" "$setup"

# zip_folder DIR FOLDER ZIP: FOLDER (under DIR) and its files, in name order.
zip_folder() {
  local files
  mapfile -t files < <(cd "$1" && find "$2" -type f | LC_ALL=C sort)
  rm -f -- "$3.part"
  (cd "$1" && TZ=UTC0 zip -X -D -q "$3.part" "${files[@]}")
  mv -f -- "$3.part" "$3"
}
zip_folder "$work" "vastrel-$version" "$zip"
zip_folder "$work/debug" "vastrel-$version" "$debug_zip"
for name in "${programs[@]}"; do cp -p -- "$stage/$name" "$out/$name"; done
rm -rf -- "$work"
