#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vastrel-fontgen refuses fonts it cannot use: it exits non-zero, says why,
# and leaves no table behind.
# usage: fontgen_test.sh FONTGEN VGA_FONT
set -u
fontgen=$1
vga_font=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_refusal NAME FONT MESSAGE
expect_refusal() {
  local name=$1 font=$2 message=$3 status
  "$fontgen" "$font" "$work/out.cpp" 2>"$work/err"
  status=$?
  if [ "$status" -eq 0 ]; then fail "$name: exit status 0"; fi
  if ! grep -qF -- "$message" "$work/err"; then
    fail "$name: message lacks '$message'; got: $(cat "$work/err")"
  fi
  if [ -e "$work/out.cpp" ]; then fail "$name: a table was written"; fi
  rm -f "$work/out.cpp"
}

echo "not a font" >"$work/not-a-font.ttf"
expect_refusal "not a font" "$work/not-a-font.ttf" "cannot open the font"
expect_refusal "missing file" "$work/missing.ttf" "cannot open the font"

# A real font without every code page 437 glyph: DejaVu Serif has no peseta sign.
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
if [ -r "$dejavu" ]; then
  expect_refusal "font without U+20A7" "$dejavu" "no glyph for code page 437 code 0x9E (U+20A7)"
else
  echo "NOTE: $dejavu not installed; the missing-glyph case is not checked"
fi

# The VGA font itself is accepted, and usage errors are reported.
if ! "$fontgen" "$vga_font" "$work/vga.cpp" 2>"$work/err"; then
  fail "VGA font refused: $(cat "$work/err")"
elif ! grep -q 'const std::uint8_t kVgaGlyphs\[256\]\[16\]' "$work/vga.cpp"; then
  fail "VGA table lacks its definition"
else
  # The table keeps the font's licence and credits the font, as that licence asks.
  [[ $(head -n 1 "$work/vga.cpp") == "// SPDX-License-Identifier: CC-BY-SA-4.0" ]] ||
    fail "the table's first line is not its CC-BY-SA-4.0 SPDX line: $(head -n 1 "$work/vga.cpp")"
  for credit in 'Px_IBM_VGA8' '"The Ultimate Oldschool PC Font Pack"' '(c) 2015-2016 VileR' 'int10h.org' \
    'CC BY-SA 4.0' 'converted to a bitmap table'; do
    sed -n '1,/^#include/p' "$work/vga.cpp" | grep -qF -- "$credit" || fail "the table's header lacks '$credit'"
  done
fi
if "$fontgen" 2>/dev/null; then fail "no arguments accepted"; fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "vastrel-fontgen refusals: all checked"
