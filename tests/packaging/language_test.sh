#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line and start-up messages in the user's language, as installed:
#   language_test.sh BUILD_DIR ARGS_PROBE
# Installs the build into a scratch DESTDIR (prefix /usr), with ARGS_PROBE
# (vastrel's main() behind a launch that opens nothing) beside vastrel in
# sbin, makes the nl_NL.UTF-8 locale with localedef into a LOCPATH of its own
# and runs the programs: LANG=nl_NL.UTF-8 gives Dutch, other locales English.
# In every language a file name, an option or a TERM with control characters
# is shown with them escaped.
# Skipped (77) without localedef or the locale sources (Debian package locales).
set -euo pipefail

build=$1 probe=$2
command -v localedef >/dev/null || { echo "SKIP: localedef is missing (Debian package libc-bin)"; exit 77; }
[[ -r /usr/share/i18n/locales/nl_NL ]] ||
  { echo "SKIP: the nl_NL locale source is missing (Debian package locales; scripts/deps installs it)"; exit 77; }
command -v script >/dev/null || { echo "SKIP: script is missing (Debian package bsdutils)"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-language-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

root=$dir/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$dir/install.log" 2>&1 ||
  { cat "$dir/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
cp -- "$probe" "$root/usr/sbin/vastrel-args-probe"
mkdir -p "$dir/locale"
localedef -i nl_NL -f UTF-8 "$dir/locale/nl_NL.UTF-8" >"$dir/localedef.log" 2>&1 ||
  { cat "$dir/localedef.log" >&2; echo "FAIL: localedef could not make nl_NL.UTF-8" >&2; exit 1; }
truncate -s 512 "$dir/a.img" "$dir/"$'evil\e]0;TITLE\a\e[31mRED\n.img'
truncate -s 100 "$dir/short.img"

# vastrel always, and vastrel-image as root, keep only an allow list of their
# environment, without LOCPATH: they find locales where the C library keeps
# them. As root they run in a mount namespace of their own in which the
# scratch locales stand there; elsewhere their messages are checked only where
# this system has nl_NL.UTF-8 itself.
[[ -d /usr/lib/locale/C.utf8 ]] && cp -a /usr/lib/locale/C.utf8 "$dir/locale/"
in_own_locales=()
if ((EUID == 0)) && unshare --mount true 2>/dev/null; then
  in_own_locales=(unshare --mount --propagation private sh -c 'mount --bind "$0" /usr/lib/locale && exec "$@"'
    "$dir/locale")
elif ! locale -a 2>/dev/null | grep -qix 'nl_NL\.utf-\?8'; then
  if ((EUID == 0)); then
    echo "NOTE: no mount namespace of its own and no system nl_NL.UTF-8: no Dutch message is checked"
    skip_dutch=1
  else
    echo "NOTE: not root and no system nl_NL.UTF-8: vastrel's Dutch messages are not checked"
    skip_drive0_dutch=1
  fi
fi
# How a program of the tree is started: in the scratch locales' namespace
# where its environment is rebuilt.
wrap_for() {
  wrap=()
  if [[ $1 == sbin/* ]] || ((EUID == 0)); then wrap=("${in_own_locales[@]}"); fi
}

# run LANG PROGRAM [ARG...]: the program's stdout and stderr in $out and $err.
run() {
  local lang=$1 program=$2
  shift 2
  out= err= status=0
  local wrap
  wrap_for "$program"
  env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    LOCPATH="$dir/locale" LANG="$lang" timeout 20 "${wrap[@]}" "$root/usr/$program" "$@" \
    >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?
  out=$(<"$dir/stdout") err=$(<"$dir/stderr")
}
# expect WHAT ACTUAL WANTED
expect() { [[ $2 == "$3" ]] || fault "$1:"$'\n'"  got:      ${2//$'\n'/$'\n'            }"$'\n'"  expected: ${3//$'\n'/$'\n'            }"; }

for lang in nl_NL.UTF-8 C.UTF-8 de_DE.UTF-8; do
  [[ $lang == nl_NL.UTF-8 && ${skip_dutch:-0} == 1 ]] && continue
  if [[ $lang == nl_NL.UTF-8 ]]; then
    usage='Gebruik: vastrel-image BESTAND' drive0_usage='Gebruik: vastrel'
    missing="vastrel-image: BESTAND ontbreekt"$'\n'"Typ 'vastrel-image --help' voor meer informatie."
    unknown="vastrel: onbekende optie '--bogus'"$'\n'"Typ 'vastrel --help' voor meer informatie."
    no_window='vastrel-image: kan geen venster openen: geen beeldscherm: DISPLAY noch WAYLAND_DISPLAY is ingesteld; geen terminal om in te draaien: standaardinvoer noch standaarduitvoer is een terminal'
    licence='Licentie GPL-3.0-or-later: GNU GPL versie 3 of later; er is GEEN GARANTIE.'
    listing=$'Partitietabel (sector 0)\n  sectoren van 512 bytes, 512 bytes (0.0 GiB)\n  geen: vermelding 1 heeft geen beginsector (het programma toont alleen zijn melding)'
    unreadable="vastrel-image: kan sector 0 van '$dir/short.img' niet lezen: "
    small='vastrel-image: kan geen venster openen (geen beeldscherm: DISPLAY noch WAYLAND_DISPLAY is ingesteld) en de terminal niet gebruiken: de terminal is te klein: hij heeft 60 kolommen en 20 regels, de tool heeft er minstens 80 kolommen en 24 regels nodig'
    escaped_header="Schijf $dir/evil\\e]0;TITLE\\a\\e[31mRED\\n.img"
    escaped_option="vastrel-image: onbekende optie '--bogus\\e]0;T\\a\\xc2\\x9b'"
    escaped_missing="vastrel-image: kan '$dir/nope\\e]0;T\\a\\xff' niet gebruiken: "
    escaped_term="het terminaltype 'xterm\\e]0;OWNED\\a' is hier onbekend; "
  else
    usage='Usage: vastrel-image FILE' drive0_usage='Usage: vastrel'
    missing="vastrel-image: missing FILE"$'\n'"Try 'vastrel-image --help' for more information."
    unknown="vastrel: unknown option '--bogus'"$'\n'"Try 'vastrel --help' for more information."
    no_window='vastrel-image: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; no terminal to run in instead: neither standard input nor standard output is a terminal'
    licence='License GPL-3.0-or-later: GNU GPL version 3 or later; there is NO WARRANTY.'
    listing=$'Partition table (sector 0)\n  512-byte sectors, 512 bytes (0.0 GiB)\n  none: entry 1 has no start sector (the program shows only its message)'
    unreadable="vastrel-image: cannot read sector 0 of '$dir/short.img': "
    small='vastrel-image: cannot open a window (no display: neither DISPLAY nor WAYLAND_DISPLAY is set) nor use the terminal: the terminal is too small: it has 60 columns and 20 rows, the tool needs at least 80 columns and 24 rows'
    escaped_header="Disk $dir/evil\\e]0;TITLE\\a\\e[31mRED\\n.img"
    escaped_option="vastrel-image: unknown option '--bogus\\e]0;T\\a\\xc2\\x9b'"
    escaped_missing="vastrel-image: cannot use '$dir/nope\\e]0;T\\a\\xff': "
    escaped_term="the terminal type 'xterm\\e]0;OWNED\\a' is unknown here; "
  fi
  run "$lang" bin/vastrel-image --help
  expect "$lang: vastrel-image --help, first line" "${out%%$'\n'*}" "$usage"
  # vastrel's own messages, where its locale can be had (see above).
  drive0=1
  [[ $lang == nl_NL.UTF-8 && ${skip_drive0_dutch:-0} == 1 ]] && drive0=0
  if ((drive0)); then
    run "$lang" sbin/vastrel-args-probe -h
    expect "$lang: vastrel -h, first line" "${out%%$'\n'*}" "$drive0_usage"
    run "$lang" sbin/vastrel-args-probe --bogus
    expect "$lang: vastrel --bogus" "$err" "$unknown"
  fi
  run "$lang" bin/vastrel-image
  expect "$lang: vastrel-image without FILE, status" "$status" 2
  expect "$lang: vastrel-image without FILE" "$err" "$missing"
  run "$lang" bin/vastrel-image -V
  expect "$lang: vastrel-image -V, first line" "${out%%$'\n'*}" "vastrel-image 1.04"
  grep -qxF -- "$licence" <<<"$out" || fault "$lang: vastrel-image -V lacks the line: $licence"$'\n'"$out"
  grep -qF 'Px_IBM_VGA8 from "The Ultimate Oldschool PC Font Pack", (c) 2015-2016 VileR,' <<<"$out" ||
    fault "$lang: vastrel-image -V lacks the font credit"
  run "$lang" bin/vastrel-image "$dir/a.img"
  expect "$lang: vastrel-image FILE without a display, status" "$status" 1
  expect "$lang: vastrel-image FILE without a display" "$err" "$no_window"
  # The listing goes through the same catalogue.
  run "$lang" bin/vastrel-image --list "$dir/a.img"
  expect "$lang: vastrel-image --list, status" "$status" 0
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$out" || fault "$lang: vastrel-image --list lacks the line: $line"$'\n'"$out"
  done <<<"$listing"
  run "$lang" bin/vastrel-image --list "$dir/short.img"
  expect "$lang: vastrel-image --list of a short image, status" "$status" 1
  [[ $err == "$unreadable"* ]] || fault "$lang: vastrel-image --list of a short image says: $err"
  # Names and values from outside are shown with their control characters,
  # C1 controls and bytes that are no UTF-8 escaped: they set no title or
  # colour and start no line of their own.
  run "$lang" bin/vastrel-image --list "$dir/"$'evil\e]0;TITLE\a\e[31mRED\n.img'
  expect "$lang: --list of a file named with control characters, status" "$status" 0
  expect "$lang: --list of a file named with control characters, first line" "${out%%$'\n'*}" "$escaped_header"
  mkdir "$dir/"$'out\e[1m'"$lang"
  run "$lang" bin/vastrel-image --export "$dir/"$'out\e[1m'"$lang" "$dir/a.img"
  expect "$lang: --export into a folder named with control characters" "$out" "$dir/out\\e[1m$lang/mbr.bin"
  run "$lang" bin/vastrel-image $'--bogus\e]0;T\a\xc2\x9b'
  expect "$lang: an unknown option with control characters" "${err%%$'\n'*}" "$escaped_option"
  run "$lang" bin/vastrel-image "$dir/"$'nope\e]0;T\a\xff'
  [[ $err == "$escaped_missing"* && $err != *$'\e'* ]] ||
    fault "$lang: a missing FILE named with control characters says: $err"
  # TERM, read in a pseudo-terminal where no display is offered.
  wrap_for bin/vastrel-image
  env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    LOCPATH="$dir/locale" LANG="$lang" TERM=$'xterm\e]0;OWNED\a' timeout 20 "${wrap[@]}" script -qec \
    "exec '$root/usr/bin/vastrel-image' '$dir/a.img'" /dev/null >"$dir/terminal" </dev/null || true
  shown=$(tr -d '\r' <"$dir/terminal")
  [[ $shown == *"$escaped_term"* && $shown != *$'\e'* ]] || fault "$lang: an unknown TERM with control characters: $shown"
  # A terminal too small for the screen, in a pseudo-terminal of 60 x 20.
  status=0
  wrap_for bin/vastrel-image
  env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    LOCPATH="$dir/locale" LANG="$lang" TERM=xterm timeout 20 "${wrap[@]}" script -qec \
    "stty rows 20 cols 60; exec '$root/usr/bin/vastrel-image' '$dir/a.img'" /dev/null >"$dir/terminal" </dev/null ||
    status=$?
  expect "$lang: a small terminal, status" "$status" 2
  shown=$(tr -d '\r' <"$dir/terminal")
  expect "$lang: a small terminal" "$shown" "$small"
done
# The build's own program, run from the build folder, finds the build's
# catalogue: no English message around the C library's Dutch reason.
if [[ ${skip_dutch:-0} != 1 ]]; then
  wrap=()
  ((EUID == 0)) && wrap=("${in_own_locales[@]}")
  status=0
  env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    LOCPATH="$dir/locale" LANG=nl_NL.UTF-8 timeout 20 "${wrap[@]}" "$build/vastrel-image" "$dir/missing.img" \
    >"$dir/stdout" 2>"$dir/stderr" </dev/null || status=$?
  expect "the build's vastrel-image on a missing file, status" "$status" 2
  err=$(<"$dir/stderr")
  [[ $err == "vastrel-image: kan '$dir/missing.img' niet gebruiken: "* ]] ||
    fault "the build's vastrel-image does not speak Dutch from the build folder: $err"
fi
[[ -z $(tr -d '\0' <"$dir/a.img") ]] || fault "a.img was written"

if ((faults > 0)); then
  echo "language_test: $faults fault(s)" >&2
  exit 1
fi
echo "language_test: Dutch under LANG=nl_NL.UTF-8, English otherwise"
