#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install of a build tree into a scratch directory, then the checks of
# check_tree.sh on what it installed:
#   install_test.sh BUILD_DIR PREFIX [destdir|plain] [without-launchers]
# With "destdir" the files go to a scratch DESTDIR under PREFIX (which the menu
# entry and the polkit action must then name, not the DESTDIR); without it
# PREFIX must name a place under the scratch directory, written @DIR@. With
# "without-launchers" the install must leave out the menu entry and the polkit
# action, and say why.
set -euo pipefail

build=$1 prefix=$2 mode=${3:-} launchers=${4:-with-launchers}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-install-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
prefix=${prefix//@DIR@/$dir}

if [[ $mode == destdir ]]; then
  root=$dir/root
  # Never without a DESTDIR of our own: PREFIX is a system path here.
  [[ -n $root && $root == "$dir"/* ]] || { echo "FAIL: bad DESTDIR '$root'" >&2; exit 1; }
  DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
else
  root=
  [[ $prefix == "$dir"/* ]] || { echo "FAIL: PREFIX '$prefix' is not under the scratch directory" >&2; exit 1; }
  # Under a folder that anyone may write to, as /tmp, wherever TMPDIR is.
  [[ $launchers == without-launchers ]] && chmod 1777 "$dir"
  env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
fi
# Nothing may land outside the destination.
if outside=$(grep -E '^-- (Installing|Up-to-date): ' "$dir/install.log" | sed -E 's/^-- [^:]*: //' |
  grep -v -F -- "$root$prefix/"); then
  echo "FAIL: installed outside $root$prefix:" >&2
  echo "$outside" >&2
  exit 1
fi
if [[ $launchers == without-launchers ]] &&
  [[ $(tr -s ' \n' '  ' <"$dir/install.log") != *'Not installing the menu entry and the polkit action'* ]]; then
  cat "$dir/install.log" >&2
  echo "FAIL: the install left out the menu entry and the polkit action without saying why" >&2
  exit 1
fi
bash "$here/check_tree.sh" "$root" "$prefix" "$launchers"
