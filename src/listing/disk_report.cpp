// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/disk_report.h"

#include <algorithm>

#include "disk/sector_access.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/cp437.h"
#include "screen/partition_rows.h"

namespace vastrel {

namespace {

constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);
constexpr int kGibibyteShift = 30;

bool readInto(RawDrives& drives, std::int64_t sector, Sector& into) {
  Sector scratch{};
  if (!drives.readAt(kDrive0, sector * kSectorBytes, scratch)) return false;
  into = scratch;
  return true;
}

bool allZero(const Sector& sector) {
  return std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
}

bool sameBytes(const Sector& a, const Sector& b, int offset, int size) {
  return std::equal(a.begin() + offset, a.begin() + offset + size, b.begin() + offset);
}

std::uint32_t readLittleEndian24(const Sector& sector, int offset) {
  return static_cast<std::uint32_t>(sector[offset]) | static_cast<std::uint32_t>(sector[offset + 1]) << 8 |
         static_cast<std::uint32_t>(sector[offset + 2]) << 16;
}

EntryReport entryOf(const Sector& mbr, int number) {
  const int e = entryOffset(number);
  EntryReport entry;
  entry.number = number;
  entry.bootIndicator = mbr[e + kBootIndicatorOffset];
  entry.active = entry.bootIndicator == kActive;
  entry.type = mbr[e + kTypeOffset];
  std::string_view kind = kindLabel(entry.type);
  while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
  entry.kind = kind;
  entry.hidden = (entry.type & kHiddenBit) != 0;
  entry.start = readLittleEndian32(mbr, e + kStartSectorOffset);
  entry.sectors = readLittleEndian32(mbr, e + kSectorCountOffset);
  entry.sizeShown = sizeInGigabytes(entry.sectors);
  entry.bytes = static_cast<std::uint64_t>(entry.sectors) * kSectorSize;
  return entry;
}

BackupReport backupOf(const Sector& mbr, const Sector& index, int slot, std::int32_t sector, const Sector& contents) {
  BackupReport backup;
  backup.slot = slot;
  backup.sector = sector;
  std::copy_n(index.begin() + descriptionOffset(slot), kDescriptionSize, backup.description.begin());
  backup.date = descriptionAsShown(backup.description);
  backup.inTransit = isInTransit(index, slot);
  backup.contents = contents;
  backup.damaged = !hasBootSignature(contents);
  backup.differences = entryDifferences(mbr, contents);
  backup.bootCodeSame = sameBytes(mbr, contents, 0, kBootCodeSize);
  backup.signatureSame = sameBytes(mbr, contents, kDiskSignatureOffset, kDiskSignatureSize);
  backup.bootSignatureSame = sameBytes(mbr, contents, kBootSignatureOffset, kBootSignatureSize);
  backup.identical = mbr == contents;
  return backup;
}

// The area below the first partition, judged as the screen's preparation
// judges it (without claiming an empty one), and the backups it lists.
void examineArea(RawDrives& drives, DiskReport& report) {
  AreaReport& area = report.area;
  const std::int32_t start = report.firstStart;
  if (start == 0) {
    area.state = AreaState::noFirstPartition;
    return;
  }
  if (start < kLowestAcceptedStart || start > kHighestAcceptedStart) {
    area.state = AreaState::badFirstStart;
    return;
  }
  const std::int32_t index = indexSectorBelow(start);
  if (index < kLowestUsableIndexSector) {
    area.state = AreaState::noRoom;
    return;
  }
  area.located = true;
  area.indexSector = index;
  area.lowestSector = index - kMaxBackups;

  const auto unreadable = [&](std::int64_t sector) {
    area.state = AreaState::unreadable;
    area.unreadableSector = sector;
  };
  // The refusals, in the order the screen's preparation makes them.
  area.entryHolding = entryHoldingArea(report.mbr, index);
  if (area.entryHolding != 0) {
    area.state = AreaState::insidePartition;
    return;
  }
  Sector gptHeader{};
  if (!readInto(drives, kGptHeaderSector, gptHeader)) return unreadable(kGptHeaderSector);
  if (isGptHeader(gptHeader)) {
    area.state = AreaState::gpt;
    return;
  }
  Sector indexSector{};
  if (!readInto(drives, index, indexSector)) return unreadable(index);
  area.countByte = indexSector[kCountDigitOffset];

  if (allZero(indexSector)) {
    for (int slot = 1; slot <= kMaxBackups; ++slot) {
      Sector contents{};
      if (!readInto(drives, index - slot, contents)) return unreadable(index - slot);
      if (!allZero(contents) && area.slotWithData == 0) area.slotWithData = slot;
    }
    area.state = area.slotWithData == 0 ? AreaState::empty : AreaState::foreign;
    if (area.slotWithData != 0) area.reason = ForeignReason::slotData;
    return;
  }
  if (!std::equal(kIndexSignature.begin(), kIndexSignature.end(), indexSector.begin())) {
    area.state = AreaState::foreign;
    area.reason = ForeignReason::signature;
    return;
  }
  const std::uint8_t digit = area.countByte;
  const int count = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  if (count > kMaxBackups) {
    area.state = AreaState::foreign;
    area.reason = ForeignReason::count;
    return;
  }
  // The screen lists these backups without reading their slots; a slot that
  // cannot be read is listed as such.
  area.state = AreaState::usable;
  area.count = count;
  for (int slot = count; slot >= 1; --slot) {
    Sector contents{};
    const bool readable = readInto(drives, index - slot, contents);
    BackupReport backup = backupOf(report.mbr, indexSector, slot, index - slot, contents);
    if (!readable) {
      backup.readable = false;
      backup.damaged = false;
      backup.differences.clear();
      backup.bootCodeSame = backup.signatureSame = backup.bootSignatureSame = backup.identical = false;
    }
    report.backups.push_back(std::move(backup));
  }
}

}  // namespace

std::vector<Difference> entryDifferences(const Sector& current, const Sector& other) {
  std::vector<Difference> differences;
  for (int entry = 1; entry <= kPartitionEntries; ++entry) {
    const int e = entryOffset(entry);
    const auto field = [&](EntryField name, std::uint32_t from, std::uint32_t to) {
      if (from != to) differences.push_back(Difference{entry, name, from, to});
    };
    field(EntryField::bootIndicator, current[e + kBootIndicatorOffset], other[e + kBootIndicatorOffset]);
    field(EntryField::firstChs, readLittleEndian24(current, e + kFirstChsOffset),
          readLittleEndian24(other, e + kFirstChsOffset));
    field(EntryField::type, current[e + kTypeOffset], other[e + kTypeOffset]);
    field(EntryField::lastChs, readLittleEndian24(current, e + kLastChsOffset),
          readLittleEndian24(other, e + kLastChsOffset));
    field(EntryField::start, readLittleEndian32(current, e + kStartSectorOffset),
          readLittleEndian32(other, e + kStartSectorOffset));
    field(EntryField::sectors, readLittleEndian32(current, e + kSectorCountOffset),
          readLittleEndian32(other, e + kSectorCountOffset));
  }
  return differences;
}

std::uint64_t gibibyteTenths(std::uint64_t bytes) {
  // Rounded down, as the screen's whole GB are; the product stays exact below
  // 2^60 bytes, and above that the tenths are whole GiB anyway.
  return bytes < (std::uint64_t{1} << 60) ? (bytes * 10) >> kGibibyteShift : (bytes >> kGibibyteShift) * 10;
}

std::string gibibytesWithOneDecimal(std::uint64_t bytes) {
  const std::uint64_t tenths = gibibyteTenths(bytes);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string descriptionAsShown(std::span<const std::uint8_t> description) {
  std::string text;
  for (const std::uint8_t code : description) text += utf8OfCp437(code);
  return text;
}

std::optional<DiskReport> readDiskReport(RawDrives& drives, const DiskFacts& facts) {
  DiskReport report;
  report.disk = facts;
  if (!readInto(drives, 0, report.mbr)) return std::nullopt;
  for (int number = 1; number <= kPartitionEntries; ++number) {
    report.entries[static_cast<std::size_t>(number - 1)] = entryOf(report.mbr, number);
  }
  report.firstStart = static_cast<std::int32_t>(readLittleEndian32(report.mbr, kFirstPartitionStartOffset));
  examineArea(drives, report);
  return report;
}

}  // namespace vastrel
