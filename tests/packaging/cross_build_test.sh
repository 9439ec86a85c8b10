#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A cross build for another Linux architecture, as Debian's package build
# makes one: dh_auto_configure, dh_auto_build and dh_auto_install for arm64
# (dpkg-architecture -a arm64), in a copy of the tree:
#   cross_build_test.sh SOURCE_DIR WORK_DIR
# The build must run in parallel, make both programs for AArch64 and install
# them, the manual pages and the rest, as a native build does; the build-time
# tools run on the build machine. Only the programs are built (no tests, no
# benchmarks: they could not run here). The arm64 libraries the programs build
# against (libtinfo and libblkid to link, the SDL headers: SDL itself is
# loaded at run time) are Debian's own packages, downloaded with apt-get into
# WORK_DIR and unpacked there, never installed on this machine; WORK_DIR keeps
# them for the next run with the same packages.
# Skipped (77) when the cross compiler or debhelper is missing, or the
# packages cannot be downloaded (a failure in CI, where they must be).
set -euo pipefail
source_dir=$1 work=$2
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $1"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
for pair in aarch64-linux-gnu-g++:g++-aarch64-linux-gnu dh_auto_configure:debhelper \
  dpkg-architecture:dpkg-dev git:git; do
  command -v "${pair%%:*}" >/dev/null || skip "${pair%%:*} is missing (Debian package ${pair#*:}; scripts/deps installs it)"
done
mkdir -p -- "$work"
work=$(cd "$work" && pwd)
triplet=aarch64-linux-gnu

# The arm64 packages, unpacked into a folder of their own.
sysroot=$work/arm64-sysroot
packages=(libtinfo6:arm64 libncurses-dev:arm64 libsdl2-dev:arm64 libblkid1:arm64 libblkid-dev:arm64)
if [[ ! -f $sysroot/.unpacked || $(cat -- "$sysroot/.unpacked") != "${packages[*]}" ]]; then
  rm -rf -- "$sysroot" "$work/apt"
  mkdir -p -- "$work/apt/lists/partial" "$work/apt/archives/partial" "$sysroot"
  apt=(apt-get -q -o "APT::Architectures::=$(dpkg --print-architecture)" -o APT::Architectures::=arm64
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)")
  "${apt[@]}" update >"$work/apt.log" 2>&1 || skip "apt-get update for arm64 failed: $(tail -n 3 "$work/apt.log")"
  (cd "$work/apt/archives" && "${apt[@]}" download "${packages[@]}") >>"$work/apt.log" 2>&1 ||
    skip "apt-get download ${packages[*]} failed: $(tail -n 3 "$work/apt.log")"
  for deb in "$work"/apt/archives/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # The link the package makes to the library where it is installed.
  ln -sf "../../../lib/$triplet/libtinfo.so.6" "$sysroot/usr/lib/$triplet/libtinfo.so"
  rm -rf -- "$work/apt"
  echo "${packages[*]}" >"$sysroot/.unpacked"
fi
# pkg-config for the host architecture, as Debian's <triplet>-pkg-config is.
mkdir -p -- "$work/bin"
cat >"$work/bin/$triplet-pkg-config" <<EOF
#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
PKG_CONFIG_LIBDIR='$sysroot/usr/lib/$triplet/pkgconfig:$sysroot/usr/share/pkgconfig' \
PKG_CONFIG_SYSROOT_DIR='$sysroot' exec pkg-config "\$@"
EOF
chmod 755 "$work/bin/$triplet-pkg-config"

# The tree as git knows it, in a folder of its own.
tree=$work/tree
rm -rf -- "$tree" "$work/build" "$work/installed"
mkdir -p -- "$tree"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 cp --parents -t "$tree" 2>/dev/null) || true
[[ -f $tree/debian/rules ]] || { echo "FAIL: the copy of $source_dir has no debian/rules"; exit 1; }

start=$SECONDS
status=0
(
  cd "$tree"
  export DEB_CXXFLAGS_APPEND="-isystem $sysroot/usr/include/$triplet -isystem $sysroot/usr/include"
  export DEB_LDFLAGS_APPEND="-L$sysroot/usr/lib/$triplet -Wl,-rpath-link,$sysroot/lib/$triplet"
  export DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)"
  dpkg-architecture -a arm64 -c dh_auto_configure --builddir="$work/build" -- \
    -DPKG_CONFIG_EXECUTABLE="$work/bin/$triplet-pkg-config" -DVASTREL_TESTS=OFF -DVASTREL_BENCH=OFF
  dpkg-architecture -a arm64 -c dh_auto_build --builddir="$work/build"
  dpkg-architecture -a arm64 -c dh_auto_install --builddir="$work/build" --destdir="$work/installed"
) >"$work/build.log" 2>&1 || status=$?
echo "cross_build_test: configure, build and install for arm64 in $((SECONDS - start)) s ($(nproc) cores)"
if ((status != 0)); then
  tail -n 40 "$work/build.log"
  echo "FAIL: the arm64 cross build failed (log: $work/build.log)"
  exit 1
fi

faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}
for program in usr/bin/vastrel-image usr/sbin/vastrel; do
  path=$work/installed/$program
  [[ -f $path ]] || { fault "the install put no $program"; continue; }
  header=$(readelf -h "$path" 2>/dev/null)
  [[ $header == *"Machine:"*AArch64* ]] || fault "$program is not an AArch64 program: $(grep Machine <<<"$header")"
  needed=$(readelf -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ $needed == *libtinfo.so.6* ]] || fault "$program does not link libtinfo.so.6 (NEEDED: $needed)"
  [[ $needed == *libblkid.so.1* ]] || fault "$program does not link libblkid.so.1 (NEEDED: $needed)"
  [[ $needed != *SDL* ]] || fault "$program links SDL (NEEDED: $needed)"
done
# The rest of the install, as a native build puts it.
for file in usr/share/man/man8/vastrel.8.gz usr/share/man/man1/vastrel-image.1.gz \
  usr/share/locale/nl/LC_MESSAGES/vastrel.mo usr/share/doc/vastrel/copyright; do
  [[ -e $work/installed/$file ]] || fault "the install put no $file"
done
((faults == 0)) || exit 1
rm -rf -- "$tree" "$work/build"
echo "cross_build_test: vastrel and vastrel-image built for AArch64 and installed with the rest"
