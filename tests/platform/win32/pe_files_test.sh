#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows .exe files need and ask for:
#   pe_files_test.sh VASTREL_EXE VASTREL_IMAGE_EXE [OTHER_EXE...]
# - every file is a 64-bit Windows program that imports no DLL beyond those
#   Windows itself has (no C++ run time, no threads library, no SDL);
# - vastrel.exe is a window program whose manifest asks for administrator
#   rights (requireAdministrator), vastrel-image.exe a console program whose
#   manifest asks for none (asInvoker); each has exactly one manifest;
# - each carries the program's icon as icon group 1, with its 16, 32, 48 and
#   64 pixel images;
# - the two programs are hardened: ASLR with high-entropy addresses and DEP
#   in their headers, the stack protector's guard in their code, and (with
#   VASTREL_COMPILE_COMMANDS naming the build's compile_commands.json) every
#   source of the program compiled with -fstack-protector-strong and
#   -D_FORTIFY_SOURCE=2. mingw-w64's GCC 12 has no Control Flow Guard
#   (-mguard=cf came with GCC 13), so none is asked for;
# - each carries a version resource (read back with windres) naming the
#   product, the version (VASTREL_EXPECT_VERSION), the copyright, the file
#   and what it is;
# - with VASTREL_WINDOWS_RELEASE_DIR, the programs released there are these,
#   stripped, with a link to their debug files, which the debug zip
#   (VASTREL_WINDOWS_DEBUG_ZIP) holds.
set -u -o pipefail

objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
nm=x86_64-w64-mingw32-nm
objcopy=x86_64-w64-mingw32-objcopy
for tool in $objdump $windres $nm $objcopy; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is needed (Debian package binutils-mingw-w64-x86-64)"; exit 1; }
done

# DLLs that are part of every Windows installation.
system_dlls=' kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll ntdll.dll shell32.dll ole32.dll '

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

check_imports() {
  local exe=$1 headers
  headers=$($objdump -p "$exe") || { fail "$exe: objdump cannot read it"; return; }
  grep -q 'file format pei-x86-64' <<<"$headers" || fail "$exe: not a 64-bit Windows program"
  local dlls dll
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  [ -n "$dlls" ] || fail "$exe: imports no DLL at all (objdump output not understood)"
  for dll in $dlls; do
    lower=${dll,,}
    [[ $system_dlls == *" $lower "* ]] || fail "$(basename "$exe") imports $dll, which Windows does not have"
  done
  echo "$(basename "$exe") imports: $(tr '\n' ' ' <<<"$dlls")"
}

# check_program EXE SUBSYSTEM LEVEL
check_program() {
  local exe=$1 subsystem=$2 level=$3 name
  name=$(basename "$exe")
  local line
  line=$($objdump -p "$exe" | grep '^Subsystem')
  [[ $line =~ ^Subsystem[[:space:]]+0*$subsystem[[:space:]] ]] || fail "$name: '$line', expected subsystem $subsystem"
  local resources
  resources=$($windres -i "$exe" -O rc 2>&1) || { fail "$name: windres cannot read its resources: $resources"; return; }
  local manifests
  manifests=$(grep -c '^1 24 /\* RT_MANIFEST \*/' <<<"$resources")
  [ "$manifests" = 1 ] || fail "$name: $manifests manifests as resource 1, expected 1"
  grep -q "requestedExecutionLevel level=\"\"$level\"\"" <<<"$resources" ||
    fail "$name: its manifest does not ask for level $level"
  grep -q '^1 14 /\* RT_GROUP_ICON \*/' <<<"$resources" || fail "$name: no icon group 1"
  local icons
  icons=$(grep -c '^[0-9]\+ 3 /\* RT_ICON \*/' <<<"$resources")
  [ "$icons" = 4 ] || fail "$name: $icons icon images, expected 4 (16, 32, 48 and 64 pixels)"
  local characteristics
  characteristics=$($objdump -p "$exe" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    [[ $characteristics == *"$flag"* ]] || fail "$name: no $flag in its DllCharacteristics"
  done
  local symbols
  symbols=$($nm "$exe" 2>/dev/null)
  grep -qE ' T __stack_chk_fail$' <<<"$symbols" && grep -qE ' __stack_chk_guard$' <<<"$symbols" ||
    fail "$name: not built with the stack protector (no __stack_chk_fail and __stack_chk_guard)"
  local info
  info=$(sed -n '/^1 VERSIONINFO/,/^END/p' <<<"$resources")
  local version=${VASTREL_EXPECT_VERSION:-}
  for value in '"ProductName", "Vastrel MBR-Tool"' "\"FileVersion\", \"$version" "\"ProductVersion\", \"$version" \
    '"LegalCopyright", "Copyright (C) 2' 'GPL-3.0-or-later"' "\"OriginalFilename\", \"$name\"" \
    '"FileDescription", "Vastrel MBR-Tool: ' '"CompanyName", "The Vastrel MBR-Tool authors"'; do
    [[ $info == *"$value"* ]] || fail "$name: its version resource has no $value:"$'\n'"${info:-(no VERSIONINFO)}"
  done
  echo "$name: subsystem $subsystem, manifest level $level"
}

check_program "$1" 2 requireAdministrator  # 2: Windows GUI
check_program "$2" 3 asInvoker             # 3: Windows console
for exe in "$@"; do check_imports "$exe"; done
if [[ -n ${VASTREL_WINDOWS_RELEASE_DIR:-} ]]; then
  release=$VASTREL_WINDOWS_RELEASE_DIR
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-pe-XXXXXX")
  trap 'rm -rf -- "$scratch"' EXIT
  debug_zip=${VASTREL_WINDOWS_DEBUG_ZIP:-}
  [[ -f $debug_zip ]] && unzip -q "$debug_zip" -d "$scratch" || fail "no debug zip $debug_zip"
  for exe in "$1" "$2"; do
    name=$(basename "$exe")
    released=$release/$name
    sections=$($objdump -h "$released" 2>/dev/null) || { fail "$released cannot be read"; continue; }
    grep -q ' \.debug_' <<<"$sections" && fail "$name as released keeps its debug data"
    [[ -z $($nm "$released" 2>/dev/null) ]] || fail "$name as released keeps its symbols"
    link=""
    if $objcopy --dump-section .gnu_debuglink="$scratch/$name.link" "$released" "$scratch/copy.exe" 2>/dev/null; then
      link=$(tr '\0' '\n' <"$scratch/$name.link" | head -n 1)
    fi
    [[ $link == "$name.debug" ]] || fail "$name as released has no .gnu_debuglink to $name.debug (it has '$link')"
    debug=$(find "$scratch" -name "$name.debug" | head -n 1)
    if [[ -z $debug ]]; then
      fail "the debug zip has no $name.debug"
    else
      $objdump -h "$debug" | grep -q ' \.debug_info' || fail "$name.debug holds no .debug_info"
      # The same code: the stripped program's text is the built one's.
      $objcopy --dump-section .text="$scratch/$name.built.text" "$exe" "$scratch/copy.exe"
      $objcopy --dump-section .text="$scratch/$name.released.text" "$released" "$scratch/copy.exe"
      cmp -s "$scratch/$name.built.text" "$scratch/$name.released.text" ||
        fail "$name as released does not hold the built program's code"
    fi
    echo "$name as released: $(stat -c %s "$released") bytes, stripped (built: $(stat -c %s "$exe")); debug data in $(basename "$debug_zip")"
  done
fi
if [[ -n ${VASTREL_COMPILE_COMMANDS:-} ]]; then
  # Every source of the programs (src/, not the tests): the stack protector
  # and the fortified functions.
  unhardened=$(python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    command = entry.get("command", " ".join(entry.get("arguments", [])))
    if "/src/" in entry["file"] and not ("-fstack-protector-strong" in command and "-D_FORTIFY_SOURCE=2" in command):
        print(entry["file"])
' "$VASTREL_COMPILE_COMMANDS") || fail "cannot read $VASTREL_COMPILE_COMMANDS"
  [[ -z $unhardened ]] || fail "compiled without -fstack-protector-strong and -D_FORTIFY_SOURCE=2: $unhardened"
fi
((failures == 0))
