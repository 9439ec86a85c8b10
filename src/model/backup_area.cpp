// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/backup_area.h"

#include <algorithm>
#include <cstdio>

namespace vastrel {

namespace {

// The index after a full area's rotation: slot k under slot k + 1's
// description. Every place of a description from slot 1's to the sector's
// end takes the 16 bytes after it (slot 6's those beyond the six); the last
// 16 bytes of the sector stay as they are.
constexpr int kRotatedFrom = descriptionOffset(1);

Sector rotated(const Sector& index) {
  Sector moved = index;
  std::copy(index.begin() + kRotatedFrom + kDescriptionSize, index.end(), moved.begin() + kRotatedFrom);
  return moved;
}

}  // namespace

bool allZero(const Sector& sector) {
  return std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
}

bool allZero(std::span<const Sector> pieces) {
  return std::all_of(pieces.begin(), pieces.end(), [](const Sector& piece) { return allZero(piece); });
}

BackupIndex BackupIndex::initial() {
  Sector bytes{};
  std::copy(kIndexSignature.begin(), kIndexSignature.end(), bytes.begin());
  bytes[kCountDigitOffset] = '0';
  return BackupIndex(bytes);
}

bool BackupIndex::hasSignature() const {
  return std::equal(kIndexSignature.begin(), kIndexSignature.end(), bytes_.begin());
}

std::optional<int> BackupIndex::count() const {
  const std::uint8_t digit = countByte();
  if (digit < '0' || digit > '0' + kMaxBackups) return std::nullopt;
  return digit - '0';
}

std::span<const std::uint8_t, kDescriptionSize> BackupIndex::description(SlotNumber slot) const {
  return std::span<const std::uint8_t, kDescriptionSize>(bytes_.data() + descriptionOffset(slot), kDescriptionSize);
}

bool BackupIndex::inTransit(SlotNumber slot) const {
  const auto text = description(slot);
  return std::equal(kInTransitDescription.begin(), kInTransitDescription.end(), text.begin());
}

std::string backupDescription(const LocalDateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", time.day, time.month, time.year, time.hour, time.minute);
  return std::string(text).substr(0, kDescriptionSize);
}

BackupIndex indexWhileMoving(const BackupIndex& index, SlotNumber moving) {
  const Sector after = rotated(index.bytes());
  Sector step = index.bytes();
  std::copy(after.begin() + descriptionOffset(1), after.begin() + descriptionOffset(moving),
            step.begin() + descriptionOffset(1));
  std::copy(kInTransitDescription.begin(), kInTransitDescription.end(), step.begin() + descriptionOffset(moving));
  return BackupIndex(step);
}

SlotNumber slotOfNewBackup(const BackupIndex& index) {
  return *SlotNumber::of(std::min(index.count().value_or(0) + 1, kMaxBackups));
}

BackupIndex indexWithBackup(const BackupIndex& index, std::string_view description) {
  Sector bytes = index.count() == kMaxBackups ? rotated(index.bytes()) : index.bytes();
  const SlotNumber slot = slotOfNewBackup(index);
  std::copy(description.begin(), description.end(), bytes.begin() + descriptionOffset(slot));
  bytes[kCountDigitOffset] = static_cast<std::uint8_t>('0' + slot.value());
  return BackupIndex(bytes);
}

std::optional<EntryNumber> entryHoldingArea(const Mbr& mbr, std::int32_t index) {
  const std::int64_t lowest = static_cast<std::int64_t>(index) - kMaxBackups;
  const std::int64_t highest = index;
  for (const EntryNumber number : EntryNumber::all()) {
    const PartitionEntry entry = mbr.entry(number);
    const std::int64_t size = entry.sectorCount;
    if (size == 0) continue;
    const std::int64_t start = entry.start;
    if (start <= highest && start + size - 1 >= lowest) return number;
  }
  return std::nullopt;
}

int AreaFinding::count() const {
  const bool listing = state == AreaState::kUsable || state == AreaState::kFound;
  return listing ? index.count().value_or(0) : 0;
}

bool isGptHeader(const Sector& sector) {
  return std::equal(kGptHeaderSignature.begin(), kGptHeaderSignature.end(), sector.begin());
}

AreaFinding classifyArea(const Mbr& mbr, AreaPlace place, const ReadSectors& read, SectorUnit unit) {
  const std::size_t pieces = unit.pieces();
  AreaFinding area;
  const std::int32_t index = place.indexSector;
  if (index < kLowestUsableIndexSector) {
    area.state = AreaState::kNoRoom;
    return area;
  }
  area.located = true;
  area.indexSector = index;
  area.lowestSector = place.lowestSector();

  const auto unreadable = [&area](std::int64_t sector) {
    area.state = AreaState::kUnreadable;
    area.unreadableSector = sector;
    return area;
  };
  area.entryHolding = entryHoldingArea(mbr, index);
  if (area.entryHolding) {
    area.state = AreaState::kInsidePartition;
    return area;
  }
  // One logical sector, as its 512-byte pieces.
  const auto readOne = [&read, pieces](std::int64_t number) -> std::optional<std::vector<Sector>> {
    std::vector<Sector> sector(pieces);
    if (!read(number, sector)) return std::nullopt;
    return sector;
  };
  const std::optional<std::vector<Sector>> sectorOne = readOne(kGptHeaderSector);
  if (!sectorOne) return unreadable(kGptHeaderSector);
  if (isGptHeader(sectorOne->front())) {
    area.state = AreaState::kGpt;
    return area;
  }
  // Lowest slot first, the index sector last: logical sector k of the area
  // at pieces k * pieces ..
  std::vector<Sector> sectors(kAreaSectors * pieces);
  const auto sectorAt = [&sectors, pieces](std::size_t k) {
    return std::span<const Sector>(sectors).subspan(k * pieces, pieces);
  };
  constexpr auto kIndexAt = static_cast<std::size_t>(kMaxBackups);
  if (read(place.lowestSector(), sectors)) {
    area.slots.emplace();
    for (const SlotNumber slot : SlotNumber::all()) {
      (*area.slots)[static_cast<std::size_t>(slot.value() - 1)] =
          sectorAt(static_cast<std::size_t>(kMaxBackups - slot.value())).front();
    }
  } else if (const std::optional<std::vector<Sector>> alone = readOne(index)) {
    std::copy(alone->begin(), alone->end(), sectors.begin() + static_cast<std::ptrdiff_t>(kIndexAt * pieces));
  } else {
    return unreadable(index);
  }
  const std::span<const Sector> indexSector = sectorAt(kIndexAt);
  const BackupIndex found(indexSector.front());
  area.countByte = found.countByte();

  if (allZero(indexSector)) {
    for (std::int32_t sector = place.lowestSector(); sector < index; ++sector) {
      std::optional<std::vector<Sector>> contents;
      if (area.slots) {
        const std::span<const Sector> held = sectorAt(static_cast<std::size_t>(sector - place.lowestSector()));
        contents.emplace(held.begin(), held.end());
      } else {
        contents = readOne(sector);
      }
      if (!contents) return unreadable(sector);
      if (!allZero(*contents)) area.slotWithData = SlotNumber::of(index - sector);  // the lowest-numbered, read last
    }
    area.state = area.slotWithData ? AreaState::kForeign : AreaState::kEmpty;
    if (area.slotWithData) area.reason = ForeignReason::kSlotData;
    return area;
  }
  if (!found.hasSignature()) {
    area.state = AreaState::kForeign;
    area.reason = ForeignReason::kSignature;
    return area;
  }
  // This program writes zeros after the index's 512 bytes: anything else
  // there is another's, which a backup would overwrite.
  if (!allZero(indexSector.subspan(1))) {
    area.state = AreaState::kForeign;
    area.reason = ForeignReason::kIndexTail;
    return area;
  }
  // A count byte this program never writes: the area is not its own, and a
  // backup made into it would overwrite what it lists.
  const std::optional<int> count = found.count();
  if (!count) {
    area.state = AreaState::kForeign;
    area.reason = ForeignReason::kCount;
    return area;
  }
  area.state = AreaState::kUsable;
  area.index = found;
  return area;
}

bool searchedBySignature(AreaState state) {
  switch (state) {
    case AreaState::kNoFirstPartition:
    case AreaState::kBadFirstStart:
    case AreaState::kNoRoom:
    case AreaState::kInsidePartition:
    case AreaState::kForeign:
      return true;
    case AreaState::kUsable:
    case AreaState::kFound:
    case AreaState::kEmpty:
    case AreaState::kGpt:
    case AreaState::kUnreadable:
      return false;
  }
  return false;
}

std::vector<std::int32_t> indexSectorsBySignature(std::span<const Sector> sectors, SectorUnit unit) {
  std::vector<std::int32_t> found;
  const std::size_t pieces = unit.pieces();
  const auto first = [&sectors, pieces](std::int64_t number) -> const Sector& {
    return sectors[static_cast<std::size_t>(number) * pieces];
  };
  const auto last =
      std::min<std::int64_t>(kHighestSearchedIndex, static_cast<std::int64_t>(sectors.size() / pieces) - 1);
  for (std::int32_t index = kLowestUsableIndexSector; index <= last; ++index) {
    const BackupIndex candidate(first(index));
    if (!candidate.hasSignature()) continue;
    const std::optional<int> count = candidate.count();
    if (!count) continue;
    bool slotsHoldTables = true;
    for (const SlotNumber slot : SlotNumber::all()) {
      if (slot.value() > *count || !slotsHoldTables) break;
      if (candidate.inTransit(slot)) continue;
      slotsHoldTables = hasBootSignature(first(AreaPlace{index}.slotSector(slot)));
    }
    if (slotsHoldTables) found.push_back(index);
  }
  return found;
}

std::optional<AreaFinding> judgeFoundArea(const Mbr& mbr, std::span<const Sector> sectors, std::int32_t index,
                                          SectorUnit unit) {
  const auto pieces = static_cast<std::int64_t>(unit.pieces());
  const auto inMemory = [sectors, pieces](std::int64_t first, std::span<Sector> into) {
    if (first < 0 ||
        first * pieces + static_cast<std::int64_t>(into.size()) > static_cast<std::int64_t>(sectors.size())) {
      return false;
    }
    std::copy_n(sectors.begin() + first * pieces, into.size(), into.begin());
    return true;
  };
  const AreaFinding area = classifyArea(mbr, AreaPlace{index}, inMemory, unit);
  if (area.state != AreaState::kUsable) return std::nullopt;
  return area;
}

AreaFinding classifyArea(const Mbr& mbr, const ReadSectors& read, SectorUnit unit) {
  const FirstPartition first = checkFirstPartition(mbr);
  AreaFinding area;
  switch (first.verdict) {
    case FirstStart::kNoEntry:
      area.state = AreaState::kNoFirstPartition;
      return area;
    case FirstStart::kBadEntry:
      area.state = AreaState::kBadFirstStart;
      return area;
    case FirstStart::kAccepted:
      break;
  }
  return classifyArea(mbr, AreaPlace{indexSectorBelow(first.start)}, read, unit);
}

}  // namespace vastrel
