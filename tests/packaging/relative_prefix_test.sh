#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install with a relative prefix installs under the working folder;
# the menu entry and the polkit action then name the absolute path of the
# installed vastrel (pkexec would resolve a relative one from wherever the
# menu entry is started), or are left out with the warning that names it:
#   relative_prefix_test.sh BUILD_DIR
# As root, where a mount namespace of its own can be had, the install runs in
# a safe place (a root folder of mode 755 bound over /mnt, every folder above
# it root's and writable by no one else): both launchers must be there and
# name /mnt/relp/sbin/vastrel. Elsewhere (under the system's temporary
# folder) the warning must name the absolute path. With a DESTDIR the same
# install stages the files under DESTDIR and the absolute path.
set -euo pipefail

build=$(cd "$1" && pwd -P)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-relative-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
dir=$(cd "$dir" && pwd -P)
faults=0
fault() {
  echo "FAULT: $*" >&2
  [[ -s $dir/install.log ]] && cat "$dir/install.log" >&2
  faults=$((faults + 1))
}
# launchers_name TREE PROGRAM: the menu entry and the polkit action in TREE
# (the tree of prefix relp) start PROGRAM.
launchers_name() {
  local tree=$1 program=$2 exec_line path
  exec_line=$(grep '^Exec=' "$tree/share/applications/vastrel.desktop" 2>/dev/null || true)
  [[ $exec_line == "Exec=pkexec $program" ]] ||
    fault "the menu entry says '$exec_line', expected 'Exec=pkexec $program'"
  path=$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' \
    "$tree/share/polkit-1/actions/org.vastrel.mbrtool.policy" 2>/dev/null || true)
  [[ $path == "$program" ]] || fault "the polkit action's exec.path is '$path', expected '$program'"
}
# warned_for PROGRAM: the install left both launchers out, naming PROGRAM.
warned_for() {
  # CMake reflows the text of a warning: compare with the lines joined.
  local said
  said=$(tr -s ' \n' '  ' <"$dir/install.log")
  [[ $said == *"Not installing the menu entry and the polkit action for $1: "* ]] ||
    fault "the install did not leave out the launchers for $1, saying so"
}

if ((EUID == 0)) && unshare --mount true 2>/dev/null && [[ -d /mnt ]]; then
  mkdir -m 755 "$dir/safe"
  status=0
  # shellcheck disable=SC2016 # expanded by the inner shell
  env -u DESTDIR unshare --mount --propagation private sh -c \
    'mount --bind "$1" /mnt && cd /mnt && exec cmake --install "$2" --prefix relp' sh "$dir/safe" "$build" \
    >"$dir/install.log" 2>&1 || status=$?
  if ((status != 0)); then
    fault "cmake --install --prefix relp in /mnt failed with status $status"
  else
    [[ -x $dir/safe/relp/sbin/vastrel ]] || fault "vastrel was not installed under the working folder"
    launchers_name "$dir/safe/relp" /mnt/relp/sbin/vastrel
  fi
else
  echo "NOTE: not root or no mount namespace: the launchers in a safe place are not checked"
  status=0
  (cd "$dir" && env -u DESTDIR cmake --install "$build" --prefix relp) >"$dir/install.log" 2>&1 || status=$?
  ((status == 0)) || fault "cmake --install --prefix relp failed with status $status"
  warned_for "$dir/relp/sbin/vastrel"
fi

status=0
(cd "$dir" && DESTDIR=$dir/stage cmake --install "$build" --prefix relp) >"$dir/install.log" 2>&1 || status=$?
if ((status != 0)); then
  fault "DESTDIR=... cmake --install --prefix relp failed with status $status"
else
  [[ -x $dir/stage$dir/relp/sbin/vastrel ]] || fault "vastrel was not staged under DESTDIR and the working folder"
  # Above the final place lies the system's temporary folder (TMPDIR).
  if [[ -e $dir/stage$dir/relp/share/applications/vastrel.desktop ]]; then
    launchers_name "$dir/stage$dir/relp" "$dir/relp/sbin/vastrel"
  else
    warned_for "$dir/relp/sbin/vastrel"
  fi
fi

if ((faults > 0)); then
  echo "relative_prefix_test: $faults fault(s)" >&2
  exit 1
fi
echo "ok: with a relative prefix the launchers name the absolute path of vastrel, or are left out saying so"
