#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack in a scratch directory, checks its
# control fields and contents, extracts it into a scratch root (never into /)
# and checks the extracted tree with check_tree.sh, which also runs the
# extracted vastrel-image --help, and runs lintian on it as a packager would:
#   deb_test.sh CPACK CPACK_CONFIG VERSION
# With VASTREL_EXPECT_HARDENING=1 (optimised builds) lintian must not miss
# any of Debian's hardening in the programs either.
set -euo pipefail

cpack=$1 config=$2 version=$3
# A tool this check needs is missing: skip (CTest status 77), saying which.
require() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian package $package; scripts/deps installs it)"; exit 77; }
}
require dpkg-deb dpkg
require dpkg-shlibdeps dpkg-dev
require file file
require readelf binutils
require lintian lintian
require dpkg-parsechangelog dpkg-dev
require apt-cache apt
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vastrel-deb-XXXXXX")
trap 'rm -rf -- "$dir"' EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

if ! "$cpack" --config "$config" -G DEB -B "$dir/out" >"$dir/cpack.log" 2>&1; then
  cat "$dir/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$dir"/out/*.deb)
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one .deb, cpack made ${#debs[@]}:" >&2
  ls -l "$dir/out" >&2
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "vastrel_${version}_${arch}.deb" ]] ||
  fault "the package file is $(basename "$deb"), expected vastrel_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == vastrel ]] || fault "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fault "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$arch" ]] || fault "Architecture: $(field Architecture), expected $arch"
[[ $(field Section) == admin ]] || fault "Section: $(field Section)"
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

# lintian --pedantic: no error and no warning (each tag the package answers
# with an override is listed there with its reason). Of its informational
# tags none about hardening or a section left in the programs.
lintian --pedantic "$deb" >"$dir/lintian.log" 2>"$dir/lintian.err" || true
if problems=$(grep -E '^(E|W): ' "$dir/lintian.log"); then fault "lintian --pedantic reports:"$'\n'"$problems"; fi
informational='binary-has-unneeded-section'
[[ ${VASTREL_EXPECT_HARDENING:-0} == 1 ]] && informational+='|hardening-'
if problems=$(grep -E "^[IPX]: [^ ]+ ($informational)" "$dir/lintian.log"); then fault "lintian finds:"$'\n'"$problems"; fi
if grep -qE '^(internal error|.*: fatal)' "$dir/lintian.err"; then fault "lintian failed: $(<"$dir/lintian.err")"; fi
[[ -s $dir/lintian.log ]] && echo "lintian --pedantic (informational only):" && cat "$dir/lintian.log"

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
bash "$here/check_tree.sh" "$root" /usr || status=$?
((status == 77)) && exit 77
((status == 0)) || faults=$((faults + 1))

if ((faults > 0)); then
  echo "deb_test: $faults fault(s); the package's control fields:" >&2
  dpkg-deb -I "$deb" >&2
  exit 1
fi
echo "deb_test: $(basename "$deb") ok; Depends: $depends"
