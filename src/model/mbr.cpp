// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/mbr.h"

#include <algorithm>
#include <limits>

namespace vastrel {

namespace {

constexpr int kGigabyteShift = 30;  // 2^30 bytes

constexpr std::uint8_t kKindMask = 0xEF;  // the type with the hidden bit cleared

// `size` bytes from `offset` on as a little-endian number, and back.
std::uint32_t readLittleEndian(const Sector& sector, int offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | sector[static_cast<std::size_t>(offset) + static_cast<std::size_t>(i)];
  return value;
}
void writeLittleEndian(Sector& sector, int offset, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i)
    sector[static_cast<std::size_t>(offset) + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr int kSectorFieldSize = 4;

}  // namespace

bool hasBootSignature(const Sector& sector) {
  return sector[kBootSignatureOffset] == kBootSignature[0] && sector[kBootSignatureOffset + 1] == kBootSignature[1];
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

int sizeInGigabytes(std::uint32_t sectorCount, SectorUnit unit) {
  return static_cast<int>((static_cast<std::uint64_t>(sectorCount) * static_cast<std::uint64_t>(unit.bytes())) >>
                          kGigabyteShift);
}

PartitionEntry Mbr::entry(EntryNumber number) const {
  const int e = entryOffset(number);
  return PartitionEntry{
      .bootIndicator = bytes_[e + kBootIndicatorOffset],
      .firstChs = readLittleEndian(bytes_, e + kFirstChsOffset, kChsSize),
      .type = bytes_[e + kTypeOffset],
      .lastChs = readLittleEndian(bytes_, e + kLastChsOffset, kChsSize),
      .start = readLittleEndian(bytes_, e + kStartSectorOffset, kSectorFieldSize),
      .sectorCount = readLittleEndian(bytes_, e + kSectorCountOffset, kSectorFieldSize),
  };
}

Mbr Mbr::withEntry(EntryNumber number, const PartitionEntry& entry) const {
  Sector bytes = bytes_;
  const int e = entryOffset(number);
  bytes[e + kBootIndicatorOffset] = entry.bootIndicator;
  writeLittleEndian(bytes, e + kFirstChsOffset, kChsSize, entry.firstChs);
  bytes[e + kTypeOffset] = entry.type;
  writeLittleEndian(bytes, e + kLastChsOffset, kChsSize, entry.lastChs);
  writeLittleEndian(bytes, e + kStartSectorOffset, kSectorFieldSize, entry.start);
  writeLittleEndian(bytes, e + kSectorCountOffset, kSectorFieldSize, entry.sectorCount);
  return Mbr(bytes);
}

std::uint32_t Mbr::diskSignature() const { return readLittleEndian(bytes_, kDiskSignatureOffset, kDiskSignatureSize); }

TableInUnit tableInUnit(const Mbr& mbr, SectorUnit from, SectorUnit to) {
  TableInUnit converted{UnitChange::kDone, std::nullopt, mbr};
  const auto larger = static_cast<std::uint64_t>(std::max(from.bytes(), to.bytes()));
  const auto smaller = static_cast<std::uint64_t>(std::min(from.bytes(), to.bytes()));
  const std::uint64_t ratio = larger / smaller;
  for (const EntryNumber number : EntryNumber::all()) {
    PartitionEntry entry = mbr.entry(number);
    if (entry.sectorCount == 0) continue;
    std::uint64_t start = entry.start;
    std::uint64_t count = entry.sectorCount;
    if (from.bytes() < to.bytes()) {
      if (start % ratio != 0 || count % ratio != 0) return TableInUnit{UnitChange::kNotWhole, number, mbr};
      start /= ratio;
      count /= ratio;
    } else if (from.bytes() > to.bytes()) {
      start *= ratio;
      count *= ratio;
      if (start > std::numeric_limits<std::uint32_t>::max() || count > std::numeric_limits<std::uint32_t>::max())
        return TableInUnit{UnitChange::kTooLarge, number, mbr};
    }
    entry.start = static_cast<std::uint32_t>(start);
    entry.sectorCount = static_cast<std::uint32_t>(count);
    entry.firstChs = kChsOfLbaEntry;
    entry.lastChs = kChsOfLbaEntry;
    converted.mbr = converted.mbr.withEntry(number, entry);
  }
  return converted;
}

FirstPartition checkFirstPartition(const Mbr& mbr) {
  const auto start = static_cast<std::int32_t>(mbr.entry(1).start);
  if (start == 0) return FirstPartition{FirstStart::kNoEntry, start};
  if (start < kLowestAcceptedStart || start > kHighestAcceptedStart)
    return FirstPartition{FirstStart::kBadEntry, start};
  return FirstPartition{FirstStart::kAccepted, start};
}

Edited withActiveToggled(const Mbr& mbr, EntryNumber entry) {
  PartitionEntry edited = mbr.entry(entry);
  edited.bootIndicator = static_cast<std::uint8_t>(edited.bootIndicator + 128);
  Mbr result = mbr;
  if (edited.bootIndicator == kActive) {
    for (const EntryNumber other : EntryNumber::all()) {
      PartitionEntry cleared = result.entry(other);
      cleared.bootIndicator = 0x00;
      result = result.withEntry(other, cleared);
    }
  }
  return Edited{result.withEntry(entry, edited)};
}

Edited withHiddenToggled(const Mbr& mbr, EntryNumber entry) {
  PartitionEntry edited = mbr.entry(entry);
  if (edited.type == kGptProtectiveType) return Edited{mbr, EditRefusal::kGptProtective};
  edited.type ^= kHiddenBit;
  return Edited{mbr.withEntry(entry, edited)};
}

Edited withOnlyActive(const Mbr& mbr, std::optional<EntryNumber> entry) {
  if (entry) {
    const PartitionEntry wanted = mbr.entry(*entry);
    bool already = wanted.active();
    for (const EntryNumber other : EntryNumber::all()) {
      if (other != *entry && mbr.entry(other).bootIndicator != 0x00) already = false;
    }
    if (already) return Edited{mbr};
    // Inactive first where it is active (or holds another value) beside
    // others: the toggle then makes it the only active one.
    Mbr result = mbr;
    PartitionEntry cleared = wanted;
    cleared.bootIndicator = 0x00;
    result = result.withEntry(*entry, cleared);
    return withActiveToggled(result, *entry);
  }
  Mbr result = mbr;
  for (const EntryNumber each : EntryNumber::all()) {
    if (result.entry(each).active()) result = withActiveToggled(result, each).mbr;
  }
  return Edited{result};
}

Edited withHidden(const Mbr& mbr, EntryNumber entry, bool hidden) {
  if (mbr.entry(entry).hidden() == hidden) return Edited{mbr};
  return withHiddenToggled(mbr, entry);
}

Mbr withTableOf(const Mbr& mbr, const Sector& other) {
  Sector bytes = mbr.bytes();
  std::copy(other.begin() + kPartitionTableOffset, other.end(), bytes.begin() + kPartitionTableOffset);
  return Mbr(bytes);
}

TableCheck checkTable(const Sector& sector, std::int64_t diskSectors) {
  if (!hasBootSignature(sector)) return TableCheck{TableProblem::kNoBootSignature, std::nullopt, std::nullopt};
  const Mbr mbr(sector);
  for (const EntryNumber number : EntryNumber::all()) {
    const PartitionEntry entry = mbr.entry(number);
    if (entry.sectorCount == 0) continue;
    const std::int64_t end = std::int64_t{entry.start} + entry.sectorCount;  // one past the last sector
    if (entry.start < 1 || end > diskSectors) return TableCheck{TableProblem::kOutsideDisk, number, std::nullopt};
    for (const EntryNumber later : EntryNumber::all()) {
      if (later <= number) continue;
      const PartitionEntry other = mbr.entry(later);
      if (other.sectorCount == 0) continue;
      const std::int64_t otherEnd = std::int64_t{other.start} + other.sectorCount;
      if (entry.start < otherEnd && other.start < end) return TableCheck{TableProblem::kOverlap, number, later};
    }
  }
  return TableCheck{};
}

}  // namespace vastrel
