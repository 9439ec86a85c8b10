#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer over an earlier install, under Wine in a fresh prefix:
#   installer_upgrade_test.sh SETUP_EXE VERSION HOMEPAGE PACKAGE_SH ICON OBJCOPY MAKE_TEST_IMAGE
#                             SOURCE=NAME...
# An earlier version (1.03, made here by PACKAGE_SH from the same SOURCE=NAME
# files and one more, obsolete.txt) is installed with /D= into a folder of
# its own under Program Files. Then:
# - the new installer refuses, silently, a folder outside Program Files, and
#   changes nothing;
# - while the earlier vastrel-image.exe runs, the new installer (/S, no /D=)
#   waits and changes nothing; once the program has ended it upgrades the
#   earlier install in its folder: the new files, obsolete.txt gone, one
#   entry in the installed programs (the new version, its folder, size, web
#   address and publisher) and one Start-menu entry, nothing in the default
#   folder;
# - the entry's QuietUninstallString removes all of it.
# Exit status 77 (skipped) when Wine, Xvfb or xdotool is missing.
set -u -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

setup=$1 version=$2 homepage=$3 package=$4 icon=$5 objcopy=$6 make_image=$7
shift 7
[[ -f $setup ]] || wine_missing "the installer (Debian packages nsis and zip build it)"
command -v xdotool >/dev/null || wine_missing "xdotool (Debian package xdotool)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-wine-upgrade-XXXXXX")
trap wine_cleanup EXIT
wine_xvfb "$scratch"
wine_start "$scratch"
failures=0

wine_reg() { timeout 60 "$WINE" reg query "$1" 2>/dev/null | tr -d '\r'; }
# run NAME PROGRAM ARGS...: runs a Windows program, waits for every process of
# the prefix to end, and leaves its status in $status.
run() {
  local name=$1
  shift
  status=0
  timeout 180 "$WINE" "$@" </dev/null >"$scratch/$name.log" 2>&1 || status=$?
  "$WINESERVER" -w
}
# run_line NAME LINE: runs LINE as cmd.exe would from a batch file, and
# leaves its status in $status: an installer's /D= takes the rest of the
# line as it is, spaces and all, which no quoted argument gives.
run_line() {
  printf '@%s\r\nexit /b %%errorlevel%%\r\n' "$2" >"$scratch/$1.bat"
  run "$1" cmd /c "$(wine_path "$scratch/$1.bat")"
}
drive_c=$WINEPREFIX/drive_c
default=$drive_c/Program\ Files/Vastrel
elsewhere=$drive_c/Program\ Files/Vastrel\ Elsewhere
elsewhere_windows='C:\Program Files\Vastrel Elsewhere'
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vastrel MBR-Tool.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vastrel MBR-Tool'
value() { sed -n "s/^ *$1 \+REG_[A-Z]\+ \+//p" <<<"$entry"; }
files_in() { (cd "$1" 2>/dev/null && find . -type f -printf '%P\n' | LC_ALL=C sort); }
new_files=$( (for pair in "$@"; do echo "${pair##*=}"; done; echo uninstall.exe) | LC_ALL=C sort)

# The earlier version, with a file the new one no longer has.
echo "a file of the earlier version only" >"$scratch/obsolete.txt"
bash "$package" "$scratch/earlier/setup.exe" "$scratch/earlier/earlier.zip" "$scratch/earlier/earlier-debug.zip" 1.03 0 \
  "$icon" "$objcopy" "$homepage" "$@" "$scratch/obsolete.txt=obsolete.txt" >"$scratch/package.log" 2>&1 ||
  { cat "$scratch/package.log"; fail "package.sh could not make the earlier version"; exit 1; }
run_line earlier "$(wine_path "$scratch/earlier/setup.exe") /S /D=$elsewhere_windows"
((status == 0)) || fail "the earlier version's setup ended with status $status: $(<"$scratch/earlier.log")"
entry=$(wine_reg "$key")
[[ $(value DisplayVersion) == 1.03 && -f $elsewhere/obsolete.txt ]] ||
  { fail "the earlier version is not installed in $elsewhere_windows:"$'\n'"$entry"; exit 1; }
before=$(files_in "$elsewhere")

# A folder outside Program Files: refused, nothing changed.
run_line outside "$(wine_path "$setup") /S /D=C:\Tools\Vastrel"
((status != 0)) || fail "a silent install into C:\\Tools\\Vastrel was not refused"
[[ ! -e $drive_c/Tools ]] || fail "the refused install made C:\\Tools: $(cd "$drive_c/Tools" && find .)"
entry=$(wine_reg "$key")
[[ $(value DisplayVersion) == 1.03 && $(files_in "$elsewhere") == "$before" ]] || fail "the refused install changed the earlier one"

# The earlier vastrel-image.exe runs (its window, on an image): the new
# installer waits for it and changes nothing meanwhile.
"$make_image" "$scratch/disk.img"
"$WINE" "$elsewhere_windows\\vastrel-image.exe" "$(wine_path "$scratch/disk.img")" >"$scratch/program.log" 2>&1 </dev/null &
program=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Vastrel MBR-Tool' 2>/dev/null | head -n 1)
  [[ -n $window ]] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[[ -n $window ]] || { fail "the earlier vastrel-image.exe opened no window: $(<"$scratch/program.log")"; exit 1; }
cp -- "$elsewhere/vastrel-image.exe" "$scratch/earlier-program.exe"
timeout 180 "$WINE" "$setup" /S </dev/null >"$scratch/upgrade.log" 2>&1 &
upgrade=$!
sleep 5
kill -0 "$upgrade" 2>/dev/null || fail "the installer did not wait for the running vastrel-image.exe"
[[ -f $elsewhere/obsolete.txt ]] && cmp -s "$elsewhere/vastrel-image.exe" "$scratch/earlier-program.exe" ||
  fail "the installer changed the folder while vastrel-image.exe ran"
xdotool windowfocus --sync "$window" key Escape 2>/dev/null || xdotool key Escape
wait "$program" || true
status=0
wait "$upgrade" || status=$?
"$WINESERVER" -w
((status == 0)) || fail "the upgrade ended with status $status: $(<"$scratch/upgrade.log")"

# One install, of the new version, where the earlier one was.
[[ $(files_in "$elsewhere") == "$new_files" ]] ||
  fail "after the upgrade $elsewhere_windows holds:"$'\n'"$(files_in "$elsewhere")"$'\n'"expected:"$'\n'"$new_files"
[[ ! -e $default ]] || fail "the upgrade also installed into Program Files\\Vastrel: $(files_in "$default")"
entry=$(wine_reg "$key")
[[ $(value DisplayVersion) == "$version" ]] || fail "the entry names version '$(value DisplayVersion)', expected $version"
[[ $(value InstallLocation) == "$elsewhere_windows" ]] || fail "the entry's InstallLocation is '$(value InstallLocation)'"
[[ $(value UninstallString) == "\"$elsewhere_windows\\uninstall.exe\"" ]] || fail "UninstallString: $(value UninstallString)"
for name in URLInfoAbout HelpLink; do
  [[ $(value "$name") == "$homepage" ]] || fail "the entry's $name is '$(value "$name")', expected $homepage"
done
[[ $(value Publisher) == "The Vastrel MBR-Tool authors" ]] || fail "the entry's Publisher is '$(value Publisher)'"
size=$(value EstimatedSize)
[[ $size =~ ^0x[0-9a-f]+$ ]] && (($((size)) >= 500)) || fail "the entry's EstimatedSize is '$size' (KiB)"
grep -aqF 'Vastrel Elsewhere\vastrel.exe' "$shortcut" 2>/dev/null || fail "the Start-menu entry does not start the upgraded vastrel.exe"
[[ $(find "$drive_c/ProgramData/Microsoft/Windows/Start Menu" -iname '*vastrel*' | wc -l) == 1 ]] ||
  fail "Start-menu entries: $(find "$drive_c/ProgramData/Microsoft/Windows/Start Menu" -iname '*vastrel*')"

# The entry's own uninstall command removes everything.
quiet=$(value QuietUninstallString)
[[ $quiet == "\"$elsewhere_windows\\uninstall.exe\" /S" ]] || fail "QuietUninstallString: $quiet"
run uninstall "$elsewhere_windows\\uninstall.exe" /S
((status == 0)) || fail "the uninstall ended with status $status: $(<"$scratch/uninstall.log")"
[[ ! -e $elsewhere ]] || fail "the uninstall left: $(files_in "$elsewhere")"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start-menu entry"
entry=$(wine_reg "$key") && fail "the uninstall left the installed programs' entry:"$'\n'"$entry"

((failures == 0)) || exit 1
echo "installer_upgrade_test: refused C:\\Tools, waited for the running program, upgraded 1.03 to $version in its folder, uninstalled without a trace"
