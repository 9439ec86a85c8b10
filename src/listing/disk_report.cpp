// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/disk_report.h"

#include <algorithm>

#include "core/cp437.h"
#include "disk/drive_steps.h"
#include "model/backup_area.h"
#include "model/kind_names.h"
#include "model/mbr.h"

namespace vastrel {

namespace {

constexpr int kGibibyteShift = 30;

bool sameBytes(const Sector& a, const Sector& b, int offset, int size) {
  return std::equal(a.begin() + offset, a.begin() + offset + size, b.begin() + offset);
}

}  // namespace

EntryReport entryReport(const Mbr& mbr, EntryNumber number, SectorUnit unit) {
  const PartitionEntry read = mbr.entry(number);
  EntryReport entry;
  entry.number = number;
  entry.bootIndicator = read.bootIndicator;
  entry.active = read.active();
  entry.type = read.type;
  entry.kind = kindName(read.type);
  entry.hidden = read.hidden();
  entry.start = read.start;
  entry.sectors = read.sectorCount;
  entry.sizeShown = sizeInGigabytes(entry.sectors, unit);
  entry.bytes = static_cast<std::uint64_t>(entry.sectors) * static_cast<std::uint64_t>(unit.bytes());
  return entry;
}

namespace {

BackupReport backupOf(const Sector& mbr, const BackupIndex& index, SlotNumber slot, std::int32_t sector,
                      const Sector& contents) {
  BackupReport backup;
  backup.slot = slot;
  backup.sector = sector;
  std::copy_n(index.description(slot).begin(), kDescriptionSize, backup.description.begin());
  backup.date = descriptionAsShown(backup.description);
  backup.inTransit = index.inTransit(slot);
  backup.noDate =
      std::all_of(backup.description.begin(), backup.description.end(), [](std::uint8_t b) { return b == 0; });
  backup.contents = contents;
  backup.damaged = !hasBootSignature(contents);
  backup.differences = entryDifferences(mbr, contents);
  backup.bootCodeSame = sameBytes(mbr, contents, 0, kBootCodeSize);
  backup.signatureSame = sameBytes(mbr, contents, kDiskSignatureOffset, kDiskSignatureSize);
  backup.bootSignatureSame = sameBytes(mbr, contents, kBootSignatureOffset, kBootSignatureSize);
  backup.identical = mbr == contents;
  return backup;
}

// The backups a usable area lists, newest first. The program lists them
// without reading their slots; a slot that cannot be read is listed as such.
void readBackups(RawDrives& drives, DiskReport& report) {
  const AreaReport& area = report.area;
  const AreaPlace place{area.indexSector};
  const auto slots = SlotNumber::all();
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    const SlotNumber slot = *it;
    if (slot.value() > area.count()) continue;
    // Read with the index sector already, where the seven read in one.
    const Result<Sector> contents = area.slots
                                        ? Result<Sector>((*area.slots)[static_cast<std::size_t>(slot.value() - 1)])
                                        : readSector(drives, place.slotSector(slot));
    BackupReport backup =
        backupOf(report.mbr, area.index, slot, place.slotSector(slot), contents ? *contents : Sector{});
    if (!contents) {
      backup.readable = false;
      backup.failure = contents.failure();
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
  for (const EntryNumber entry : EntryNumber::all()) {
    const PartitionEntry from = Mbr(current).entry(entry);
    const PartitionEntry to = Mbr(other).entry(entry);
    const auto field = [&](EntryField name, std::uint32_t before, std::uint32_t after) {
      if (before != after) differences.push_back(Difference{entry, name, before, after});
    };
    field(EntryField::kBootIndicator, from.bootIndicator, to.bootIndicator);
    field(EntryField::kFirstChs, from.firstChs, to.firstChs);
    field(EntryField::kType, from.type, to.type);
    field(EntryField::kLastChs, from.lastChs, to.lastChs);
    field(EntryField::kStart, from.start, to.start);
    field(EntryField::kSectors, from.sectorCount, to.sectorCount);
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

Result<DiskReport> readDiskReport(RawDrives& drives, const DiskFacts& facts) {
  const HeldForReading held(drives, kDrive0);
  DiskReport report;
  report.disk = facts;
  const Result<Sector> sector0 = readSector(drives, 0);
  if (!sector0) return sector0.failure();
  report.mbr = *sector0;
  const Mbr mbr(report.mbr);
  const SectorUnit unit = SectorUnit::ofBytes(facts.sectorSize).value_or(SectorUnit::small());
  for (const EntryNumber number : EntryNumber::all()) {
    report.entries[static_cast<std::size_t>(number.value() - 1)] = entryReport(mbr, number, unit);
  }
  report.firstStart = checkFirstPartition(mbr).start;
  report.unitCheck = checkTableUnit(drives, mbr);
  // Judged as the program's preparation judges it, without claiming an empty
  // area; where entry 1 gives none that can be used, found by its signature.
  report.area = locateArea(drives, mbr);
  if (report.area.state == AreaState::kUsable || report.area.state == AreaState::kFound) readBackups(drives, report);
  return report;
}

}  // namespace vastrel
