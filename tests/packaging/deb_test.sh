#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the first release build (dpkg-buildpackage with
# debian/, as scripts/release makes it): its control fields and contents,
# its dependencies, and its tree extracted into a scratch root (never into /)
# and checked with check_tree.sh, which also runs the extracted
# vastrel-image --help; the programs carry Debian's hardening:
#   deb_test.sh FIRST_OUTDIR VERSION
# lintian looks at the package with the rest of the release
# (debian_package_test.sh), autopkgtest installs it (autopkgtest_test.sh).
set -euo pipefail

first=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=release_tools.sh
source "$here/release_tools.sh"
release_made "$first"
# A tool this check needs is missing: skip (CTest status 77), saying which.
require() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
}
require dpkg-deb dpkg
require readelf binutils
require dpkg-parsechangelog dpkg-dev
require apt-cache apt
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-deb-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

shopt -s nullglob
arch=$(dpkg --print-architecture)
debs=("$first"/vastrel_*.deb)
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one vastrel .deb in $first, found ${#debs[@]}:" >&2
  ls -l "$first" >&2
  exit 1
fi
deb=${debs[0]}
[[ $(basename "$deb") == "vastrel_${version}_${arch}.deb" ]] ||
  fault "the package file is $(basename "$deb"), expected vastrel_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == vastrel ]] || fault "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fault "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$arch" ]] || fault "Architecture: $(field Architecture), expected $arch"
[[ $(field Section) == admin ]] || fault "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fault "Priority: $(field Priority)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fault "Maintainer is not 'Name <address>': $(field Maintainer)"
description=$(field Description)
summary=${description%%$'\n'*}
[[ -n $summary && $summary != *$'\n'* && ${#summary} -le 80 ]] || fault "bad Description summary: '$summary'"
[[ $description == *$'\n'* ]] || fault "the Description has no extended text"
[[ $(field Recommends) == *pkexec* ]] || fault "pkexec is not recommended: Recommends: $(field Recommends)"

# The package holds its files under /usr, owned by root, nothing elsewhere.
listing=$(dpkg-deb -c "$deb")
if stray=$(awk '{print $6}' <<<"$listing" | grep -v -E '^\./(usr/?|usr/.*)?$'); then
  fault "files outside /usr: $stray"
fi
if owners=$(awk '$2 != "root/root" {print $2, $6}' <<<"$listing" | grep .); then fault "not owned by root: $owners"; fi

# Extract into a scratch root and look at the installed tree there.
root=$dir/root
dpkg -x "$deb" "$root"
[[ -d $root/usr && ! -e $root/usr/local ]] || fault "the extracted package has no /usr or has /usr/local"
# The changelog (Debian's format: the package is native) names this very version.
changelog_version=$(zcat "$root/usr/share/doc/vastrel/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1) ||
  true
[[ $changelog_version == "$version" ]] ||
  fault "changelog.gz is for version '$changelog_version', the package is $version"

# Depends names the package of every shared library that the two programs
# link directly (their NEEDED entries), as this system resolves them. The
# window's library is not one of them: SDL is loaded when a window opens, and
# the package only recommends it (the package that holds its soname here).
depends=$(field Depends)
names_of() { sed -E 's/ *\([^)]*\)//g; s/ *\|[^,]*//g' <<<"$1" | tr ',' '\n' | tr -d ' '; }
depends_names=$(names_of "$depends")
owner_of() {
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}
# The libraries of a window, of the window systems and of sound, by soname or
# package name (kWindowLibraries, either case).
# shellcheck source=../support/window_libraries.sh
source "$here/../support/window_libraries.sh"
window_libraries="^$kWindowLibraries"
for program in usr/bin/vastrel-image usr/sbin/vastrel; do
  resolved=$(ldd "$root/$program" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
  needed=$(readelf -d "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [[ -n $needed ]] || fault "$program: no NEEDED entries found"
  for soname in $needed; do
    [[ ${soname,,} =~ $window_libraries ]] && fault "$program links $soname, a library of the window"
    path=$(awk -v name="$soname" '$1 == name {print $2; exit}' <<<"$resolved")
    if [[ -z $path ]]; then
      fault "$program needs $soname, which ldd does not resolve"
      continue
    fi
    if ! package=$(owner_of "$path") || [[ -z $package ]]; then
      fault "$program needs $soname ($path), which no installed package owns"
      continue
    fi
    grep -qxF -- "$package" <<<"$depends_names" || fault "$program needs $soname from $package, but Depends is: $depends"
  done
done
sdl_path=$(PATH=$PATH:/sbin:/usr/sbin ldconfig -p | awk '$1 == "libSDL2-2.0.so.0" {print $NF; exit}')
if [[ -z $sdl_path ]] || ! sdl_package=$(owner_of "$sdl_path") || [[ -z $sdl_package ]]; then
  fault "libSDL2-2.0.so.0 is not installed here (ldconfig -p), so the recommended package cannot be checked"
else
  names_of "$(field Recommends)" | grep -qxF -- "$sdl_package" ||
    fault "the window's library comes from $sdl_package, but Recommends is: $(field Recommends)"
fi
# What Depends brings, followed through every dependency of the packages of
# this system: no graphics, window-system or sound library.
# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances $depends_names 2>/dev/null | grep -v '^ ' | sort -u)
[[ -n $closure ]] || fault "apt-cache found nothing that Depends brings: $depends"
if window=$(grep -iE "$window_libraries" <<<"$closure"); then
  fault "Depends brings libraries of a window or sound: $(tr '\n' ' ' <<<"$window")"
fi

status=0
VASTREL_EXPECT_HARDENING=1 bash "$here/check_tree.sh" "$root" /usr || status=$?
((status == 77)) && exit 77
((status == 0)) || faults=$((faults + 1))

if ((faults > 0)); then
  echo "deb_test: $faults fault(s); the package's control fields:" >&2
  dpkg-deb -I "$deb" >&2
  exit 1
fi
echo "deb_test: $(basename "$deb") ok; Depends: $depends"
