#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed file tree of the tool:
#   check_tree.sh ROOT PREFIX [without-launchers]
# ROOT is the DESTDIR or the scratch root of an extracted .deb ("" when the
# files were installed straight into PREFIX); PREFIX is the prefix they were
# installed for, the one the menu entry and the polkit action must name.
# With "without-launchers" the tree must hold neither of those two (the
# install found the place of vastrel unsafe for a program pkexec runs as root).
# With VASTREL_EXPECT_HARDENING=1 the programs must carry Debian's hardening.
# Reports every fault found and exits non-zero if there was any. Runs no
# program of the tree except `vastrel-image --help`.
set -euo pipefail

root=$1 prefix=$2 launchers=${3:-with-launchers}
# A tool this check needs is missing: skip (CTest status 77), saying which.
require() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
}
require desktop-file-validate desktop-file-utils
require xmllint libxml2-utils
require man man-db
require lexgrog man-db
require readelf binutils
require objdump binutils
require mandoc mandoc
require appstreamcli appstream
require dpkg-parsechangelog dpkg-dev
tree=$root$prefix
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

# Every file the tree should hold, and nothing else (directories aside). A new
# installed file belongs in this list.
expected_files='bin/vastrel-image
sbin/vastrel
share/applications/vastrel.desktop
share/bash-completion/completions/vastrel
share/bash-completion/completions/vastrel-image
share/doc/vastrel/NEWS.gz
share/doc/vastrel/README.md.gz
share/doc/vastrel/changelog.gz
share/doc/vastrel/copyright
share/icons/hicolor/scalable/apps/vastrel.svg
share/lintian/overrides/vastrel
share/locale/nl/LC_MESSAGES/vastrel.mo
share/man/man1/vastrel-image.1.gz
share/man/man8/vastrel.8.gz
share/metainfo/org.vastrel.mbrtool.metainfo.xml
share/polkit-1/actions/org.vastrel.mbrtool.policy'
launcher_files='share/applications/vastrel.desktop share/polkit-1/actions/org.vastrel.mbrtool.policy
share/metainfo/org.vastrel.mbrtool.metainfo.xml'
if [[ $launchers == without-launchers ]]; then
  expected_files=$(grep -v -x -F -e share/applications/vastrel.desktop \
    -e share/polkit-1/actions/org.vastrel.mbrtool.policy -e share/metainfo/org.vastrel.mbrtool.metainfo.xml \
    <<<"$expected_files")
  launcher_files=
fi
actual_files=$(cd "$tree" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
if [[ $actual_files != "$expected_files" ]]; then
  fault "the installed files differ from the expected ones:"
  diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
fi

# The programs: executable by everyone, writable only by the owner, no set-id bit.
for program in bin/vastrel-image sbin/vastrel; do
  mode=$(stat -c %a "$tree/$program" 2>/dev/null || echo missing)
  [[ $mode == 755 ]] || fault "$program has mode $mode, expected 755"
  # Every library the program needs is found (ldd loads, it does not run main).
  if missing=$(ldd "$tree/$program" 2>&1 | grep 'not found'); then fault "$program: $missing"; fi
  if [[ $(readelf -S -W "$tree/$program" 2>/dev/null) == *" .comment "* ]]; then fault "$program has a .comment section"; fi
  # Hardened as Debian builds programs (optimised builds; VASTREL_EXPECT_HARDENING=1):
  # PIE, full RELRO (bind now), the stack protector and fortified calls.
  [[ ${VASTREL_EXPECT_HARDENING:-0} == 1 ]] || continue
  [[ $(readelf -h "$tree/$program" 2>/dev/null) == *"DYN (Position-Independent Executable file)"* ]] ||
    fault "$program is not a position-independent executable"
  dynamic=$(readelf -d "$tree/$program" 2>/dev/null)
  [[ $dynamic == *BIND_NOW* ]] || fault "$program is not linked with -z now"
  readelf -l "$tree/$program" 2>/dev/null | grep -q GNU_RELRO || fault "$program is not linked with -z relro"
  symbols=$(readelf --dyn-syms -W "$tree/$program" 2>/dev/null)
  [[ $symbols == *__stack_chk_fail* ]] || fault "$program is not built with the stack protector"
  grep -qE '__[a-z_]+_chk(@|$| )' <<<"$symbols" || fault "$program calls no fortified function (_FORTIFY_SOURCE)"
  # Intel CET on x86-64 (-fcf-protection=full). The linker marks a program
  # IBT and SHSTK only when every object in it is marked, the C library's
  # start files included; where those are not (Debian 12's glibc), the
  # program's own code must still carry an ENDBR64 at its indirect branch
  # targets: a program without the flag has only the two of GCC's crtbeginS.o.
  if [[ $(readelf -h "$tree/$program" 2>/dev/null) == *"Machine:"*"X86-64"* ]]; then
    notes=$(readelf -n "$tree/$program" 2>/dev/null)
    start_files=$(for file in Scrt1.o crti.o crtn.o; do readelf -n "$(cc -print-file-name="$file")" 2>/dev/null; done)
    if [[ $(grep -c 'x86 feature: IBT, SHSTK' <<<"$start_files") == 3 ]]; then
      [[ $notes == *"x86 feature: IBT, SHSTK"* ]] || fault "$program is not marked for IBT and SHSTK (readelf -n)"
    else
      branch_targets=$(objdump -d "$tree/$program" 2>/dev/null | grep -c $'\tendbr64' || true)
      ((branch_targets >= 100)) ||
        fault "$program has $branch_targets ENDBR64 instructions: its code is not built with -fcf-protection"
    fi
  fi
done
for data in share/icons/hicolor/scalable/apps/vastrel.svg share/man/man8/vastrel.8.gz share/man/man1/vastrel-image.1.gz \
  $launcher_files \
  share/doc/vastrel/copyright \
  share/doc/vastrel/changelog.gz share/doc/vastrel/NEWS.gz share/doc/vastrel/README.md.gz \
  share/lintian/overrides/vastrel share/locale/nl/LC_MESSAGES/vastrel.mo share/bash-completion/completions/vastrel; do
  mode=$(stat -c %a "$tree/$data" 2>/dev/null || echo missing)
  [[ $mode == 644 ]] || fault "$data has mode $mode, expected 644"
done

# vastrel-image(1), for the program in bin, is the same page as vastrel(8)
# under its own title and section.
man8=$(zcat "$tree/share/man/man8/vastrel.8.gz" 2>/dev/null || true)
man1=$(zcat "$tree/share/man/man1/vastrel-image.1.gz" 2>/dev/null || true)
[[ $(grep -m1 '^\.TH ' <<<"$man8") == '.TH VASTREL 8 '*'"System Administration"' ]] ||
  fault "vastrel.8's title line is: $(grep -m1 '^\.TH ' <<<"$man8")"
[[ $(grep -m1 '^\.TH ' <<<"$man1") == '.TH VASTREL-IMAGE 1 '*'"User Commands"' ]] ||
  fault "vastrel-image.1's title line is: $(grep -m1 '^\.TH ' <<<"$man1")"
[[ $(grep -v '^\.TH ' <<<"$man8") == "$(grep -v '^\.TH ' <<<"$man1")" ]] ||
  fault "vastrel-image.1 and vastrel.8 differ beyond their title lines"

# bash-completion loads a completion by the command's name: vastrel-image's
# is the same file.
link=$(readlink "$tree/share/bash-completion/completions/vastrel-image" || true)
[[ $link == vastrel ]] || fault "share/bash-completion/completions/vastrel-image links to '$link', expected vastrel"

# The software centres' entry is valid AppStream, for the menu entry installed
# beside it, with the release of the changelog that the tree carries.
metainfo=$tree/share/metainfo/org.vastrel.mbrtool.metainfo.xml
if [[ -n $launcher_files ]]; then
  if report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then :; else
    fault "appstreamcli validate --no-net finds: $report"
  fi
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo" 2>/dev/null || true)
  [[ -f $tree/share/applications/$launchable ]] || fault "the metainfo launches '$launchable', which is not installed"
  release=$(xmllint --xpath 'concat(/component/releases/release[1]/@version, " ", /component/releases/release[1]/@date)' \
    "$metainfo" 2>/dev/null || true)
  changelog() { zcat "$tree/share/doc/vastrel/changelog.gz" 2>/dev/null | dpkg-parsechangelog -l - -S "$1" 2>/dev/null; }
  changelog_version=$(changelog Version)
  changelog_date=$(date -u -d "$(changelog Date)" +%F 2>/dev/null || true)
  [[ $release == "$changelog_version $changelog_date" ]] ||
    fault "the metainfo's newest release is '$release', the changelog's '$changelog_version $changelog_date'"
  # Its release notes are NEWS's; its web addresses the project's.
  notes=$(xmllint --xpath 'count(/component/releases/release[1]/description/ul/li)' "$metainfo" 2>/dev/null || true)
  news_points=$(zcat "$tree/share/doc/vastrel/NEWS.gz" 2>/dev/null | awk '/^[0-9]/ {n++} n == 1 && /^  - / {c++} END {print c + 0}')
  [[ $notes == "$news_points" && $notes -gt 0 ]] || fault "the metainfo's newest release has $notes notes, NEWS $news_points"
  for type in homepage bugtracker; do
    url=$(xmllint --xpath "string(/component/url[@type=\"$type\"])" "$metainfo" 2>/dev/null || true)
    [[ $url == https://* ]] || fault "the metainfo has no $type address: '$url'"
  done
  screenshot=$(xmllint --xpath 'string(/component/screenshots/screenshot[@type="default"]/image)' "$metainfo" 2>/dev/null || true)
  [[ $screenshot == https://*/screen.png ]] || fault "the metainfo names no screenshot: '$screenshot'"
fi

# The manual page renders without a warning and names both programs.
for page in "$tree/share/man/man8/vastrel.8.gz" "$tree/share/man/man1/vastrel-image.1.gz"; do
  if rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [[ -z $rendered ]]; then :; else
    fault "man -l $page warns: $rendered"
  fi
  if lint=$(mandoc -T lint "$page" 2>&1) && [[ -z $lint ]]; then :; else fault "mandoc -T lint $page reports: $lint"; fi
  names=$(lexgrog "$page" 2>&1 || true)
  for name in vastrel vastrel-image; do
    grep -q "\"$name - " <<<"$names" || fault "the NAME section of $page does not name $name as whatis reads it: $names"
  done
done

# The copyright file: machine-readable (DEP-5), the program's files under
# GPL-3.0-or-later and the glyph table under CC-BY-SA-4.0 with the font's
# credit, each licence with its text or where Debian keeps it.
copyright=$tree/share/doc/vastrel/copyright
if [[ -r $copyright ]]; then
  [[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fault "the copyright file does not start with the DEP-5 Format line"
  stanza() { awk -v files="Files: $1" '$0 == files {found = 1} found && /^$/ {exit} found' "$copyright"; }
  [[ $(stanza '*') == *$'\nLicense: GPL-3.0-or-later'* ]] || fault "the copyright file has no GPL-3.0-or-later stanza for *"
  table=$(stanza vga_glyphs.cpp)
  [[ $table == *$'\nLicense: CC-BY-SA-4.0'* ]] || fault "the copyright file has no CC-BY-SA-4.0 stanza for the glyph table"
  for credit in Px_IBM_VGA8 '"The Ultimate Oldschool PC Font Pack"' '2015-2016' VileR int10h.org 'CC BY-SA 4.0'; do
    [[ $table == *"$credit"* ]] || fault "the glyph table's stanza lacks '$credit'"
  done
  grep -qx 'License: CC-BY-SA-4.0' "$copyright" || fault "the copyright file lacks the CC-BY-SA-4.0 licence text"
  grep -q 'Attribution-ShareAlike 4.0 International' "$copyright" || fault "the CC BY-SA 4.0 text is not in the copyright file"
  grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fault "the copyright file does not point to common-licenses/GPL-3"
fi

if [[ -n $launcher_files ]]; then
  # The menu entry: valid, in System, starting the installed vastrel through pkexec.
  desktop=$tree/share/applications/vastrel.desktop
  if ! report=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $report ]]; then
    fault "desktop-file-validate: $report"
  fi
  drive0_program=$prefix/sbin/vastrel
  exec_line=$(grep '^Exec=' "$desktop" || true)
  [[ $exec_line == "Exec=pkexec $drive0_program" ]] ||
    fault "the menu entry says '$exec_line', expected 'Exec=pkexec $drive0_program'"
  grep -qx 'Categories=System;' "$desktop" || fault "the menu entry is not in the System category"
  grep -qx 'Terminal=false' "$desktop" || fault "the menu entry asks for a terminal"

  # The polkit action: valid against polkit's own DTD, naming the installed
  # vastrel, keeping the display, and asking an active session for the
  # administrator's password each time.
  policy=$tree/share/polkit-1/actions/org.vastrel.mbrtool.policy
  dtd=/usr/share/polkit-1/policyconfig-1.dtd
  if [[ -r $dtd ]]; then
    report=$(xmllint --noout --dtdvalid "$dtd" "$policy" 2>&1) || fault "the polkit action is not valid: $report"
  else
    fault "$dtd is missing (Debian package polkitd); cannot validate the polkit action"
  fi
  xpath() { xmllint --xpath "$1" "$policy" 2>/dev/null || true; }
  action='/policyconfig/action[@id="org.vastrel.mbrtool.run"]'
  [[ $(xpath "count($action)") == 1 ]] || fault "the polkit action org.vastrel.mbrtool.run is not declared once"
  annotation() { xpath "string($action/annotate[@key=\"org.freedesktop.policykit.exec.$1\"])"; }
  exec_path=$(annotation path)
  [[ $exec_path == "$drive0_program" ]] || fault "the polkit exec.path is '$exec_path', expected '$drive0_program'"
  [[ -f $tree/sbin/vastrel && -x $tree/sbin/vastrel ]] || fault "no executable at the exec.path in the tree"
  [[ $(annotation allow_gui) == true ]] || fault "the polkit action does not keep the display (allow_gui)"
  # The password at every start: no answer kept for a later start.
  allow_active=$(xpath "string($action/defaults/allow_active)")
  [[ $allow_active == auth_admin ]] || fault "an active session gets '$allow_active', expected auth_admin"
  for other in allow_any allow_inactive; do
    value=$(xpath "string($action/defaults/$other)")
    [[ $value == auth_admin* || $value == no ]] || fault "$other is '$value': anyone could become root"
  done
fi

# The icon the menu entry and the action name is well-formed SVG.
report=$(xmllint --noout "$tree/share/icons/hicolor/scalable/apps/vastrel.svg" 2>&1) ||
  fault "the icon is not well-formed: $report"

# The installed vastrel-image runs: its usage on stdout, nothing on stderr.
stderr_file=$(mktemp)
status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$tree/bin/vastrel-image" --help 2>"$stderr_file" </dev/null) ||
  status=$?
err=$(<"$stderr_file")
rm -f -- "$stderr_file"
[[ $status == 0 ]] || fault "vastrel-image --help exited with $status"
[[ $out == "Usage: vastrel-image FILE"* ]] || fault "vastrel-image --help printed: $out"
[[ -z $err ]] || fault "vastrel-image --help wrote to stderr: $err"

if ((faults > 0)); then
  echo "check_tree: $faults fault(s) in $tree" >&2
  exit 1
fi
echo "check_tree: $tree is complete and consistent for prefix $prefix"
