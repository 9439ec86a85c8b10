// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/mbr.h"

namespace vastrel {

namespace {

constexpr int kSectorsPerGigabyteShift = 21;  // 2^30 bytes at 512 bytes a sector

constexpr std::uint8_t kKindMask = 0xEF;  // the type with the hidden bit cleared

}  // namespace

bool hasBootSignature(const Sector& sector) {
  return sector[kBootSignatureOffset] == kBootSignature[0] && sector[kBootSignatureOffset + 1] == kBootSignature[1];
}

std::uint32_t readLittleEndian32(const Sector& sector, int offset) {
  return static_cast<std::uint32_t>(sector[offset]) | static_cast<std::uint32_t>(sector[offset + 1]) << 8 |
         static_cast<std::uint32_t>(sector[offset + 2]) << 16 | static_cast<std::uint32_t>(sector[offset + 3]) << 24;
}

PartitionKind kindOf(std::uint8_t type) {
  switch (type & kKindMask) {
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return PartitionKind::kPrimary;
    case 0x05:
    case 0x0F:
      return PartitionKind::kExtended;
    default:
      return PartitionKind::kNone;
  }
}

int sizeInGigabytes(std::uint32_t sectorCount) { return static_cast<int>(sectorCount >> kSectorsPerGigabyteShift); }

PartitionEntry Mbr::entry(int number) const {
  const int e = entryOffset(number);
  return PartitionEntry{
      .bootIndicator = bytes_[e + kBootIndicatorOffset],
      .type = bytes_[e + kTypeOffset],
      .start = readLittleEndian32(bytes_, e + kStartSectorOffset),
      .sectorCount = readLittleEndian32(bytes_, e + kSectorCountOffset),
  };
}

FirstPartition checkFirstPartition(const Mbr& mbr) {
  const auto start = static_cast<std::int32_t>(readLittleEndian32(mbr.bytes(), kFirstPartitionStartOffset));
  if (start == 0) return FirstPartition{FirstStart::kNoEntry, start};
  if (start < kLowestAcceptedStart || start > kHighestAcceptedStart)
    return FirstPartition{FirstStart::kBadEntry, start};
  return FirstPartition{FirstStart::kAccepted, start};
}

Edited withActiveToggled(const Mbr& mbr, int entry) {
  Sector bytes = mbr.bytes();
  std::uint8_t& indicator = bytes[entryOffset(entry) + kBootIndicatorOffset];
  indicator = static_cast<std::uint8_t>(indicator + 128);
  if (indicator == kActive) {
    for (int other = 1; other <= kPartitionEntries; ++other) bytes[entryOffset(other) + kBootIndicatorOffset] = 0x00;
    indicator = kActive;
  }
  return Edited{Mbr(bytes)};
}

Edited withHiddenToggled(const Mbr& mbr, int entry) {
  if (mbr.entry(entry).type == kGptProtectiveType) return Edited{mbr, EditRefusal::kGptProtective};
  Sector bytes = mbr.bytes();
  bytes[entryOffset(entry) + kTypeOffset] ^= kHiddenBit;
  return Edited{Mbr(bytes)};
}

}  // namespace vastrel
