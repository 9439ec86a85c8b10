// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dry_run_drives.h"

#include <algorithm>

namespace vastrel {

namespace {
// Lays the sectors written so far over what the disk returns: writeAt() keeps them in memory, and
// readAt() reads the disk first, then copies the kept bytes on top, so a write that is read back
// is found.
constexpr auto kSectorBytes = static_cast<std::int64_t>(kSectorSize);
}  // namespace

Result<void> DryRunDrives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  // The disk is read even where kept bytes will cover the result, so its read errors still show.
  if (Result<void> read = disk_.readAt(drive, byteOffset, into); !read) return read;
  if (drive != 0) return {};
  const std::int64_t end = byteOffset + static_cast<std::int64_t>(into.size());
  // Each kept sector, as far as it lies inside the read.
  for (const auto& [at, bytes] : written_) {
    // A sector kept at 512 and a read of 1024 bytes from 0 meet in 512 to 1024: its bytes 0 to 512
    // go to position 512 of the buffer.
    const std::int64_t from = std::max(at, byteOffset);
    const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), end);
    if (from >= to) continue;
    std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at), into.begin() + (from - byteOffset));
  }
  return {};
}

Result<void> DryRunDrives::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  // Only whole sectors on a sector boundary of drive 0 are kept.
  if (drive != 0 || byteOffset < 0 || byteOffset % kSectorBytes != 0 || from.empty() ||
      from.size() % kSectorSize != 0) {
    return Failure(Failed::kWrite, 0, byteOffset < 0 ? std::nullopt : std::optional(byteOffset / kSectorBytes));
  }
  written_[byteOffset].assign(from.begin(), from.end());
  return {};
}

}  // namespace vastrel
