// SPDX-License-Identifier: GPL-3.0-or-later
// A disk sector as the program moves it, and the logical sectors of the
// drives it works on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vastrel {

// The MBR's 512 bytes, and the piece every logical sector is held in.
inline constexpr std::size_t kSectorSize = 512;

using Sector = std::array<std::uint8_t, kSectorSize>;

// The logical sector of a drive: 512 bytes, or 4096 (many USB enclosures of
// large disks). The MBR's sector numbers count it; sector 0's first 512
// bytes are the MBR. In memory a logical sector is held as its 512-byte
// pieces, one after the other.
class SectorUnit {
 public:
  static constexpr std::int64_t kSmallBytes = static_cast<std::int64_t>(kSectorSize);
  static constexpr std::int64_t kLargeBytes = 4096;

  constexpr SectorUnit() = default;  // 512 bytes
  // The unit of a drive whose logical sectors are this many bytes; none for
  // a size the program does not work with.
  static constexpr std::optional<SectorUnit> ofBytes(std::int64_t bytes) {
    if (bytes == kSmallBytes) return SectorUnit(1);
    if (bytes == kLargeBytes) return SectorUnit(kLargeBytes / kSmallBytes);
    return std::nullopt;
  }
  static constexpr SectorUnit small() { return SectorUnit(1); }
  static constexpr SectorUnit large() { return SectorUnit(kLargeBytes / kSmallBytes); }

  constexpr std::int64_t bytes() const { return static_cast<std::int64_t>(pieces_) * kSmallBytes; }
  // The 512-byte pieces of one logical sector.
  constexpr std::size_t pieces() const { return pieces_; }
  // The other unit: a table written for it counts sectors eight times larger or smaller.
  constexpr SectorUnit other() const { return pieces_ == 1 ? large() : small(); }
  constexpr bool operator==(const SectorUnit&) const = default;

 private:
  constexpr explicit SectorUnit(std::size_t pieces) : pieces_(pieces) {}
  std::size_t pieces_ = 1;
};

}  // namespace vastrel
