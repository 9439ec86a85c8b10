// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/dry_run_drives.h"

#include <algorithm>

namespace vastrel {

namespace {
constexpr auto kSectorBytes = static_cast<std::int64_t>(kSectorSize);
}  // namespace

Result<void> DryRunDrives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  if (Result<void> read = disk_.readAt(drive, byteOffset, into); !read) return read;
  if (drive != 0) return {};
  const auto length = static_cast<std::int64_t>(into.size());
  for (auto it = written_.lower_bound(byteOffset); it != written_.end() && it->first < byteOffset + length; ++it) {
    if (it->first + kSectorBytes > byteOffset + length) break;
    std::copy(it->second.begin(), it->second.end(), into.begin() + (it->first - byteOffset));
  }
  return {};
}

Result<void> DryRunDrives::writeAt(std::int32_t drive, std::int64_t byteOffset,
                                   std::span<const std::uint8_t, kSectorSize> from) {
  if (drive != 0 || byteOffset < 0 || byteOffset % kSectorBytes != 0) {
    return Failure(Failed::kWrite, 0, byteOffset < 0 ? std::nullopt : std::optional(byteOffset / kSectorBytes));
  }
  Sector& sector = written_[byteOffset];
  std::copy(from.begin(), from.end(), sector.begin());
  return {};
}

}  // namespace vastrel
