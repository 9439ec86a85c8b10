// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/volume_signatures.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

namespace {

struct Magic {
  std::size_t offset;
  std::string_view bytes;
};

using namespace std::string_view_literals;
// Each at its offset from the region's start.
constexpr Magic kMagics[] = {
    {510, "\x55\xAA"sv},           // a boot sector: FAT, exFAT, NTFS, an extended partition's table
    {1080, "\x53\xEF"sv},          // ext2, ext3, ext4: 0xEF53 at 1024 + 56
    {0, "XFSB"sv},                 // XFS
    {65536 + 64, "_BHRfS_M"sv},    // btrfs
    {1024, "\x10\x20\xF5\xF2"sv},  // F2FS: 0xF2F52010
    {4096 - 10, "SWAPSPACE2"sv},   // Linux swap, 4 KiB pages
    {4096 - 10, "SWAP-SPACE"sv},   // Linux swap, old format
    {0, "LUKS\xBA\xBE"sv},         // LUKS
    {512 + 24, "LVM2 001"sv},      // LVM2 physical volume, label in sector 1
    {0, "hsqs"sv},                 // squashfs
    {1024, "H+"sv},                // HFS+
    {32769, "CD001"sv},            // ISO 9660
};

}  // namespace

bool startsWithVolumeSignature(std::span<const std::uint8_t> start) {
  return std::any_of(std::begin(kMagics), std::end(kMagics), [start](const Magic& magic) {
    if (start.size() < magic.offset + magic.bytes.size()) return false;
    return std::equal(magic.bytes.begin(), magic.bytes.end(), start.begin() + static_cast<std::ptrdiff_t>(magic.offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  });
}

bool RawDrives::volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length) {
  const Result<std::int64_t> sectorSize = logicalSectorSize(drive);
  const std::int64_t unit = sectorSize ? *sectorSize : 0;
  const std::int64_t disk = sizeInBytes(drive);
  if (unit <= 0 || byteOffset < 0 || length <= 0 || disk < 0 || byteOffset >= disk) return false;
  // The whole sectors around the window, as far as the region and the disk reach.
  const std::int64_t end =
      std::min({byteOffset + static_cast<std::int64_t>(kVolumeSignatureWindow), byteOffset + length, disk});
  const std::int64_t first = byteOffset / unit * unit;
  const std::int64_t last = (end + unit - 1) / unit * unit;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(last, disk / unit * unit) - first));
  if (bytes.empty() || !readAt(drive, first, bytes)) return false;
  const auto from = static_cast<std::size_t>(byteOffset - first);
  const std::size_t within =
      std::min(bytes.size() - std::min(bytes.size(), from), static_cast<std::size_t>(end - byteOffset));
  return startsWithVolumeSignature(std::span<const std::uint8_t>(bytes).subspan(std::min(from, bytes.size()), within));
}

}  // namespace vastrel
