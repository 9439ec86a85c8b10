#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of both programs, as bash-completion runs it: sources
# bash-completion and the completion file, then calls the completion function
# with prepared words in a scratch folder and compares what it offers:
#   completion_test.sh COMPLETION_FILE [VASTREL_IMAGE]
# With VASTREL_IMAGE, the slots after --restore are those it lists for an
# image with two backups.
# Lists /dev to see that only block devices and folders are offered there;
# opens nothing in it.
set -uo pipefail

completion=$1
program=${2:+$(realpath -- "$2")}
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
  echo "SKIP: $helpers is missing (Debian package bash-completion; scripts/deps installs it)"
  exit 77
fi
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=../../packaging/bash-completion/vastrel
source "$completion"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-completion-XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir saved 'two words'
touch disk.img notes.txt -- -odd.img
mkfifo pipe
ln -s /dev/null null-link
faults=0

# offered WORD...: what the completion offers for the last word, sorted, one
# line each.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  _vastrel "$1" "$cur" "$prev"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect 'WORDS' 'OFFERED' (words split on blanks; "" for an empty last word,
# the offered ones separated by |, nothing for none)
expect() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *' ""' ]] && words[-1]=""
  local want got
  want=$(tr '|' '\n' <<<"$2" | LC_ALL=C sort | sed '/^$/d')
  got=$(offered "${words[@]}")
  if [[ $got == "$want" ]]; then
    echo "ok [$1]"
  else
    echo "FAIL [$1]: offered:"$'\n'"${got:-(nothing)}"$'\n'"expected:"$'\n'"${want:-(nothing)}"
    faults=$((faults + 1))
  fi
}

options='--help|--version|--list|--json|--export|--scale|--set-active|--hide|--unhide|--backup|--restore|'
options+='--restore-file|--convert-sector-size|--table-only|--dry-run|--yes|--'
expect 'vastrel -' "$options"
expect 'vastrel-image --' "$options"
expect 'vastrel --e' '--export'
expect 'vastrel-image --c' '--convert-sector-size'
expect 'vastrel-image --l' '--list'
# Folders after --export, in either form.
expect 'vastrel-image --export ""' 'saved|two words'
expect 'vastrel --export s' 'saved'
expect 'vastrel-image --export=s' 'saved'
expect 'vastrel --scale ""' '1|2|3|4|5|6|7|8'
# vastrel-image's FILE: regular files and folders, no pipe, no character
# device behind a link; one FILE only.
expect 'vastrel-image ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image --list ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image d' 'disk.img'
expect 'vastrel-image disk.img ""' ''
expect 'vastrel-image --export saved ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image -- -' '-odd.img'
# The actions: an entry after each entry action, files after --restore-file,
# and the option's value is no FILE.
expect 'vastrel --set-active ""' '0|1|2|3|4'
expect 'vastrel-image --hide ""' '1|2|3|4'
expect 'vastrel-image --unhide=""' '1|2|3|4'
expect 'vastrel-image --restore-file ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image --restore-file disk.img ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image --set-active 2 ""' 'disk.img|notes.txt|-odd.img|saved|two words'
expect 'vastrel-image --set-active 2 disk.img ""' ''
expect 'vastrel-image --ba' '--backup'
# Slots after --restore: 1 to 6 without a FILE on the line (and for vastrel,
# which is not run); with one, those the listing numbers.
expect 'vastrel --restore ""' '1|2|3|4|5|6'
expect 'vastrel-image --restore ""' '1|2|3|4|5|6'
if [[ -n $program ]] && command -v sfdisk >/dev/null; then
  truncate -s 16M backed.img
  printf 'start=2048, size=8192, type=83, bootable\n' | sfdisk --quiet --no-reread --no-tell-kernel backed.img >/dev/null
  "$program" --backup backed.img >/dev/null && "$program" --set-active 0 --backup backed.img >/dev/null ||
    { echo "FAIL: the backups of backed.img"; faults=$((faults + 1)); }
  expect "$program backed.img --restore \"\"" '1|2'
  expect "$program backed.img --restore=\"\"" '1|2'
  rm backed.img
fi

# vastrel takes no FILE; --help and --version end the line.
expect 'vastrel ""' ''
expect 'vastrel-image --help ""' ''
expect 'vastrel-image --version ""' ''

# In /dev: block devices and folders only (links followed), never the
# character devices. Standard input and error are /dev/null here (and output
# a pipe), so that /dev/stdin, /dev/stdout and /dev/stderr lead to no file.
mapfile -t in_dev < <(offered vastrel-image /dev/ </dev/null 2>/dev/null)
for entry in "${in_dev[@]}"; do
  [[ -b $entry || -d $entry ]] || {
    echo "FAIL [vastrel-image /dev/]: offers $entry, neither a block device nor a folder"
    faults=$((faults + 1))
  }
done
if [[ -n $(find /dev -maxdepth 1 -type b -print -quit) ]]; then
  offered_block=0
  for entry in "${in_dev[@]}"; do [[ -b $entry ]] && offered_block=1; done
  ((offered_block)) || {
    echo "FAIL [vastrel-image /dev/]: offers no block device, though /dev has some"
    faults=$((faults + 1))
  }
fi
echo "ok [vastrel-image /dev/]: ${#in_dev[@]} block devices and folders"

# Both programs are bound to the function.
for program in vastrel vastrel-image; do
  [[ $(complete -p "$program" 2>/dev/null) == *"-F _vastrel "* ]] || {
    echo "FAIL: $program is not completed by _vastrel: $(complete -p "$program" 2>&1)"
    faults=$((faults + 1))
  }
done

((faults == 0)) || { echo "completion_test: $faults fault(s)"; exit 1; }
echo "completion_test: both programs complete as expected"
