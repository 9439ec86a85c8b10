// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/table_unit.h"

#include <algorithm>

#include "disk/drive_steps.h"

namespace vastrel {

namespace {

TableReading readingIn(const Mbr& mbr, SectorUnit unit, std::uint64_t diskBytes) {
  TableReading reading;
  reading.unit = unit;
  const auto unitBytes = static_cast<std::uint64_t>(unit.bytes());
  for (const EntryNumber number : EntryNumber::all()) {
    const PartitionEntry entry = mbr.entry(number);
    EntryInUnit& in = reading.entries[static_cast<std::size_t>(number.value() - 1)];
    in.used = entry.sectorCount != 0;
    in.firstByte = std::uint64_t{entry.start} * unitBytes;
    in.bytes = std::uint64_t{entry.sectorCount} * unitBytes;
    in.endsInside = in.firstByte + in.bytes <= diskBytes;
  }
  return reading;
}

// Probes the used entries in order; with `untilOneLacks`, stops at the first
// without a signature (the reading cannot fit then).
void probe(RawDrives& drives, TableReading& reading, bool untilOneLacks) {
  for (EntryInUnit& entry : reading.entries) {
    if (!entry.used || entry.probed) continue;
    entry.probed = true;
    entry.signature = entry.endsInside && drives.volumeSignatureAt(kDrive0, static_cast<std::int64_t>(entry.firstByte),
                                                                   static_cast<std::int64_t>(entry.bytes));
    if (untilOneLacks && !entry.signature) return;
  }
}

}  // namespace

bool TableReading::fits() const {
  return std::all_of(entries.begin(), entries.end(),
                     [](const EntryInUnit& entry) { return !entry.used || (entry.endsInside && entry.signature); });
}

TableUnitCheck checkTableUnit(RawDrives& drives, const Mbr& mbr) {
  const HeldForReading held(drives, kDrive0);
  TableUnitCheck check;
  const Result<SectorUnit> unit = driveUnit(drives);
  const std::int64_t diskBytes = drives.sizeInBytes(kDrive0);
  if (!unit || diskBytes < 0) return check;
  check.own = readingIn(mbr, *unit, static_cast<std::uint64_t>(diskBytes));
  check.other = readingIn(mbr, unit->other(), static_cast<std::uint64_t>(diskBytes));
  const auto& otherEntries = check.other.entries;
  const bool otherEndsInside = std::all_of(otherEntries.begin(), otherEntries.end(),
                                           [](const EntryInUnit& entry) { return !entry.used || entry.endsInside; });
  if (!otherEndsInside) return check;
  probe(drives, check.other, true);
  if (!check.other.fits()) return check;
  probe(drives, check.own, false);
  check.countsOtherUnit = !check.own.fits();
  return check;
}

TableReading readTableInDrivesUnit(RawDrives& drives, const Mbr& mbr) {
  const HeldForReading held(drives, kDrive0);
  const Result<SectorUnit> unit = driveUnit(drives);
  const std::int64_t diskBytes = drives.sizeInBytes(kDrive0);
  if (!unit || diskBytes < 0) {
    TableReading none;  // one that cannot fit
    none.entries.front().used = true;
    return none;
  }
  TableReading reading = readingIn(mbr, *unit, static_cast<std::uint64_t>(diskBytes));
  probe(drives, reading, false);
  return reading;
}

}  // namespace vastrel
