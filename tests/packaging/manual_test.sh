#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page as built (before compression):
#   manual_test.sh PAGE
# groff with every warning on and mandoc -T lint report nothing, the page has
# the sections a reader of vastrel(8) looks for, and its glossary explains
# every text of the screen.
set -euo pipefail

page=$1
# A tool this check needs is missing: skip (CTest status 77), saying which.
require() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
}
require groff groff-base
require man man-db
require mandoc mandoc
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 "$page" 2>&1) || fault "groff failed on $page"
[[ -z $warnings ]] || fault "groff warns: $warnings"
lint=$(mandoc -T lint "$page" 2>&1) || fault "mandoc -T lint fails on $page: $lint"
[[ -z $lint ]] || fault "mandoc -T lint reports: $lint"
# No placeholder of the template is left.
if left=$(grep -n '@[A-Z_]*@' "$page"); then fault "unfilled placeholders: $left"; fi

text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "DRIVE 0" "THE SCREEN" ACTIONS WARNINGS "THE BACKUP AREA" \
  SCRIPTING "KEYS AND MOUSE" "EXIT STATUS" ENVIRONMENT FILES EXAMPLES NOTES BUGS "SEE ALSO"; do
  grep -qx -- "$section" <<<"$text" || fault "no section $section"
done
# WARNINGS tells what an edit or another program can do to a boot (seen in
# qemu): a hidden extended entry hides its logical partitions (GRUB rescue),
# an empty entry made active (syslinux's MBR code), and grub-install over the
# backup area of a first partition at sector 63.
warnings=$(sed -n '/^WARNINGS$/,/^[A-Z]/p' <<<"$text" | tr -s ' \n' ' ')
for words in "Hiding an extended entry" "hides every logical partition" "grub rescue>" \
  "Making an empty entry active" "syslinux's" "Booting from Hard Disk..." "A first partition at sector 63" \
  "sectors 54 to 60" "over sectors 53 to 62: the backups are lost"; do
  grep -qF -- "$words" <<<"$warnings" || fault "WARNINGS does not say: $words"
done
# The terminal the EXAMPLES ask for is the least one the program takes.
examples=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$text" | tr -s ' \n' ' ')
grep -qF "at least 80 columns by 24 rows" <<<"$examples" || fault "EXAMPLES do not ask for 80 columns by 24 rows"
if grep -qE "80 by 25|25 rows" <<<"$examples"; then fault "EXAMPLES ask for 25 rows, 24 are enough"; fi
# Each exit status the programs use is explained in EXIT STATUS.
statuses=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text" | sed -n 's/^ \{7\}\([0-9]\+\) .*/\1/p' | tr '\n' ' ')
[[ $statuses == "0 1 2 128 " ]] || fault "EXIT STATUS explains statuses '$statuses', expected 0, 1, 2 and 128 + n"
# The variables the programs' behaviour depends on.
environment=$(sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' <<<"$text")
for variable in DISPLAY WAYLAND_DISPLAY TERM LANG; do
  grep -qw -- "$variable" <<<"$environment" || fault "ENVIRONMENT does not explain $variable"
done
# Every text of the screen, as the program shows it (blanks around it aside),
# is a term of the glossary.
glossary=$(sed -n '/^   Glossary$/,/^[A-Z]/p' <<<"$text")
# A term stands alone on its line, or before its explanation after a blank.
while IFS= read -r screen_text; do
  found=0
  while IFS= read -r line; do
    [[ $line == "       $screen_text" || $line == "       $screen_text "* ]] && found=1 && break
  done <<<"$glossary"
  ((found)) || fault "the glossary lacks the screen text '$screen_text'"
done <<'TEXTS'
Vastrel - MBR-Tool voor aanpassen en backups v1.04
Activeer met muis, of kies met pijltoetsen en Spatie of Enter
Esc = stoppen
Primaire partitie
Extended partitie
GB
Aktief
InAkt.
Verborgen
Zichtbaar
Nieuwe backup maken
Bestaande backups:
< Geen backups >
Geen ruimte om backups te maken.
BackUp terugzetten. Zeker weten?
Ja, Nee
Backup teruggezet.
Schrijven mislukt.
Lezen mislukt.
GPT: niet mogelijk
Schijf gewijzigd.
Schijf is bezet.
Schijf 0 heeft sectoren van N bytes; alleen 512 wordt ondersteund.
Schijf 0 kan niet gelezen worden. Misschien geen beheerdersrechten?
Geen partitievermelding in het MBR aanwezig.
Foute partitievermelding in het MBR aanwezig. Misschien GUID?
TEXTS
# Rendered at 80 columns, no line runs past the edge (counted in characters).
export LC_ALL=C.UTF-8
while IFS= read -r line; do
  ((${#line} <= 80)) || fault "a line wider than 80 columns: $line"
done <<<"$text"

if ((faults > 0)); then
  echo "manual_test: $faults fault(s) in $page" >&2
  exit 1
fi
echo "manual_test: $page ok"
