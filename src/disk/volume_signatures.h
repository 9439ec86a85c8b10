// SPDX-License-Identifier: GPL-3.0-or-later
// The signatures that common file systems and volumes put at their start:
// what tells whether a partition entry's first byte is where something
// begins. A platform with a library made for probing them uses it instead
// (RawDrives::volumeSignatureAt); this list serves the others.
#pragma once

#include <cstdint>
#include <span>

namespace vastrel {

// How many bytes from the start the checks below look at: up to btrfs's
// superblock at 64 KiB.
inline constexpr std::size_t kVolumeSignatureWindow = 65536 + 4096;

// True when `start`, the first bytes of a region (as many as could be read,
// up to kVolumeSignatureWindow), begins with a boot sector (0x55 0xAA at
// bytes 510..511: FAT, exFAT, NTFS, an extended partition's table) or the
// signature of ext2/3/4, XFS, btrfs, F2FS, Linux swap, LUKS, LVM2, squashfs,
// HFS+ or ISO 9660.
bool startsWithVolumeSignature(std::span<const std::uint8_t> start);

}  // namespace vastrel
