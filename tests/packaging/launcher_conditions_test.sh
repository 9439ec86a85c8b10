#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu entry and the polkit action are installed only where the installed
# vastrel and every folder above it are owned by root and writable by neither
# group nor others; elsewhere the install says why, leaves both out and still
# installs the programs:
#   launcher_conditions_test.sh BUILD_DIR CASE
# Each case installs into a scratch directory whose folders it first makes
# unsafe (as root with chown to nobody; every user can chmod):
#   owner          a folder above the prefix owned by another user
#   group          the sbin folder writable by its group
#   others         a folder above the prefix writable by others only
#   destdir_group  DESTDIR staging for /usr with a group-writable staged sbin
#   destdir_owner  DESTDIR staging for a prefix under a folder of another user
# As a user other than root the installed vastrel is that user's own, which
# is reason enough; the case's own reason is then not looked for.
set -euo pipefail

build=$1 case=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-launchers-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
fail() {
  echo "FAIL [$case]: $*" >&2
  [[ -s $dir/install.log ]] && cat "$dir/install.log" >&2
  exit 1
}
nobody=65534
as_root=0
((EUID == 0)) && as_root=1
# Another user's folder: as root made so with chown, else it is the user's own.
foreign_folder() {
  mkdir -p "$1"
  chmod 755 "$1"
  if ((as_root)); then chown "$nobody" "$1"; fi
}
owner_word() { if ((as_root)); then echo "$nobody"; else id -u; fi; }

destdir="" prefix="" reason="" reason_needs_root=1
case $case in
  owner)
    foreign_folder "$dir/theirs"
    prefix=$dir/theirs/opt/vastrel
    reason="$dir/theirs is owned by user $nobody, not by root"
    ;;
  group)
    prefix=$dir/group/opt/vastrel
    mkdir -p "$prefix/sbin"
    chmod 775 "$prefix/sbin"
    reason="$prefix/sbin is writable by its group"
    ;;
  others)
    mkdir -p "$dir/shared"
    chmod 757 "$dir/shared"
    prefix=$dir/shared/opt/vastrel
    reason="$dir/shared is writable by others"
    ;;
  destdir_group)
    destdir=$dir/stage prefix=/usr
    mkdir -p "$destdir/usr/sbin"
    chmod 775 "$destdir/usr/sbin"
    reason="$destdir/usr/sbin is writable by its group" reason_needs_root=0
    ;;
  destdir_owner)
    destdir=$dir/stage
    foreign_folder "$dir/home/user"
    prefix=$dir/home/user/opt/vastrel
    reason="$dir/home/user is owned by user $(owner_word), not by root" reason_needs_root=0
    ;;
  *) fail "unknown case" ;;
esac

# Never without a DESTDIR of our own when PREFIX is a system path.
[[ $prefix == "$dir"/* || $destdir == "$dir"/* ]] || fail "the install would leave the scratch directory"
status=0
if [[ -n $destdir ]]; then
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 || status=$?
else
  env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1 || status=$?
fi
((status == 0)) || fail "cmake --install failed with status $status"
tree=$destdir$prefix

[[ -x $tree/sbin/vastrel && -x $tree/bin/vastrel-image ]] || fail "the programs were not installed"
found=$(find "$dir" \( -name vastrel.desktop -o -name '*.policy' \) -print)
[[ -z $found ]] || fail "installed although unsafe: $found"
# CMake reflows the text of a warning: compare with the lines joined.
said=$(tr -s ' \n' '  ' <"$dir/install.log")
[[ $said == *"Not installing the menu entry and the polkit action for $prefix/sbin/vastrel: "* ]] ||
  fail "the install did not say that it left out the menu entry and the polkit action"
if ((as_root || !reason_needs_root)); then
  [[ $said == *"$reason."* ]] || fail "the install did not give the reason '$reason'"
else
  [[ $said == *" is owned by user $(id -u), not by root."* ]] || fail "the install did not name the owner"
fi
echo "ok [$case]: programs installed, no menu entry and no polkit action: $reason"
