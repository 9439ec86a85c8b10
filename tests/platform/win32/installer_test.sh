#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer and zip under Wine, in a fresh prefix:
#   installer_test.sh SETUP_EXE ZIP VERSION MAKE_TEST_IMAGE
# A silent install (setup.exe /S) puts both programs, the README, the licence
# and the copyright file under Program Files\Vastrel, a Start-menu entry for
# vastrel.exe and an entry with the version in the installed programs; the
# installed vastrel-image.exe answers --version and lists an image; a silent
# uninstall leaves none of it. The zip holds the same files (but the
# uninstaller) under vastrel-VERSION\. vastrel.exe is never run.
# Exit status 77 (skipped) when Wine is missing; a failure in CI when the
# installer was not built there (NSIS missing).
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

setup=$1 zip=$2 version=$3 make_image=$4
[[ -f $setup && -f $zip ]] || wine_missing "the installer or the zip (Debian packages nsis and zip build them)"
command -v unzip >/dev/null || wine_missing "unzip (Debian package unzip)"

wine_test installer
# wine_reg KEY: the values of a key of the 64-bit registry, or status 1.
wine_reg() { timeout 60 "$WINE" reg query "$1" 2>/dev/null | tr -d '\r'; }

drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Vastrel
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vastrel MBR-Tool.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vastrel MBR-Tool'
files='COPYRIGHT.txt
LICENSE.txt
README.txt
vastrel-image.exe
vastrel.exe'

# Install, silently, and wait for every process of the prefix to end.
status=0
timeout 120 "$WINE" "$setup" /S </dev/null >"$scratch/setup.log" 2>&1 || status=$?
"$WINESERVER" -w
((status == 0)) || fail "setup.exe /S ended with status $status: $(<"$scratch/setup.log")"

listing=$(cd "$installed" 2>/dev/null && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $listing == "$(printf '%s\nuninstall.exe' "$files" | LC_ALL=C sort)" ]] ||
  fail "Program Files\\Vastrel holds:"$'\n'"${listing:-(nothing)}"
[[ -f $shortcut ]] || fail "no Start-menu entry: $shortcut"
grep -aqF 'Vastrel\vastrel.exe' "$shortcut" 2>/dev/null || fail "the Start-menu entry does not start Vastrel\\vastrel.exe"
entry=$(wine_reg "$key")
for value in 'DisplayName +REG_SZ +Vastrel MBR-Tool$' "DisplayVersion +REG_SZ +${version//./\\.}\$" \
  'UninstallString +REG_SZ +"C:\\Program Files\\Vastrel\\uninstall\.exe"$' \
  'QuietUninstallString +REG_SZ +"C:\\Program Files\\Vastrel\\uninstall\.exe" /S$'; do
  grep -qE "^ +$value" <<<"$entry" || fail "the installed programs' entry has no /$value/:"$'\n'"$entry"
done

# The text files have Windows' line ends, and the README is Windows' own.
for name in README.txt LICENSE.txt COPYRIGHT.txt; do
  lines=$(wc -l <"$installed/$name")
  crlf=$(grep -c $'\r$' "$installed/$name")
  ((lines > 0 && crlf == lines)) || fail "$name: $crlf of $lines lines end in CRLF"
done
grep -q 'vastrel-image.exe FILE' "$installed/README.txt" && ! grep -qE '^(#|```)' "$installed/README.txt" ||
  fail "README.txt is not the Windows README"

# The installed program runs from its place.
program='C:\Program Files\Vastrel\vastrel-image.exe'
out=$(timeout 60 "$WINE" "$program" --version </dev/null 2>&1 | tr -d '\r')
[[ ${out%%$'\n'*} == "vastrel-image $version" ]] || fail "the installed vastrel-image.exe --version says: $out"
"$make_image" "$scratch/disk.img"
out=$(timeout 60 "$WINE" "$program" --list "$(wine_path "$scratch/disk.img")" </dev/null 2>&1 | tr -d '\r')
for line in 'Partition table \(sector 0\)' '  1  \*       0x83  ' '  4          0x05  '; do
  grep -qE "^$line" <<<"$out" || fail "the installed vastrel-image.exe --list has no line /^$line/:"$'\n'"$out"
done

# The zip: the same files, byte for byte, in one folder.
mkdir "$scratch/unzipped"
unzip -q "$zip" -d "$scratch/unzipped" || fail "unzip cannot unpack $zip"
zipped=$(cd "$scratch/unzipped" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $zipped == "$(sed "s|^|vastrel-$version/|" <<<"$files")" ]] || fail "the zip holds:"$'\n'"$zipped"
while IFS= read -r name; do
  cmp -s "$installed/$name" "$scratch/unzipped/vastrel-$version/$name" || fail "$name differs between the zip and the installer"
done <<<"$files"

# Uninstall, silently: the uninstaller goes on in a copy of itself, so wait
# for every process of the prefix.
status=0
timeout 120 "$WINE" 'C:\Program Files\Vastrel\uninstall.exe' /S </dev/null >"$scratch/uninstall.log" 2>&1 || status=$?
"$WINESERVER" -w
((status == 0)) || fail "uninstall.exe /S ended with status $status: $(<"$scratch/uninstall.log")"
[[ ! -e $installed ]] || fail "the uninstall left: $(cd "$installed" && find . -mindepth 1 -printf '%P ')"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start-menu entry"
entry=$(wine_reg "$key") && fail "the uninstall left the installed programs' entry:"$'\n'"$entry"
# Nor a vastrel file anywhere else in the prefix (the uninstaller's copy included).
left=$(find "$drive_c" -newer "$scratch/setup.log" -type f \( -iname '*vastrel*' -o -iname 'Au_.exe' -o -iname 'Un_*.exe' \) 2>/dev/null)
[[ -z $left ]] || fail "files left behind: $left"

((failures == 0)) || exit 1
echo "installer_test: installed, ran and uninstalled $(basename "$setup") without a trace; the zip holds the same files"
