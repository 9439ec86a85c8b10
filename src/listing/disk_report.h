// SPDX-License-Identifier: GPL-3.0-or-later
// What the read-only modes tell about a disk: the disk itself, the four
// partition entries, the backup area's state, and for each backup how the
// table it holds differs from the current MBR. Made by reading sectors only;
// nothing is ever written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/sector.h"
#include "disk/raw_drives.h"
#include "disk/table_unit.h"
#include "model/backup_area.h"
#include "model/mbr.h"

namespace vastrel {

// What the platform knows of the disk before any sector is read.
struct DiskFacts {
  std::string path;  // as given
  std::uint32_t sectorSize = kSectorSize;
  std::int64_t bytes = 0;
  // The path read, when a symbolic link led there from `path`; empty otherwise.
  std::string linkTarget;
  // The system reports the disk read-only, or this process may not write it:
  // the screen would try nothing on it.
  bool readOnly = false;
};

struct EntryReport {
  EntryNumber number = 1;
  std::uint8_t bootIndicator = 0;
  bool active = false;  // boot indicator exactly 0x80
  std::uint8_t type = 0;
  std::string_view kind;  // the kind's name as the screen shows it (kindName); empty when none applies
  bool hidden = false;
  std::uint32_t start = 0;
  std::uint32_t sectors = 0;
  int sizeShown = 0;  // whole GB, as the screen shows it
  std::uint64_t bytes = 0;
};

// The area's state as the program judges it (model/backup_area.h).
using AreaReport = AreaFinding;

enum class EntryField { kBootIndicator, kFirstChs, kType, kLastChs, kStart, kSectors };

// One field of one entry that a restore of the backup would change:
// from its value in the current MBR to its value in the backup.
struct Difference {
  EntryNumber entry = 1;
  EntryField field = EntryField::kBootIndicator;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  bool operator==(const Difference&) const = default;
};

struct BackupReport {
  SlotNumber slot = 1;
  std::int32_t sector = 0;
  std::array<std::uint8_t, kDescriptionSize> description{};  // as stored in the index sector
  std::string date;                                          // the description as the screen shows it, in UTF-8
  // Listed under 16 blanks: a rotation was cut short while it moved this slot,
  // which holds no dated backup; the program does not offer it.
  bool inTransit = false;
  // Listed under 16 zero bytes: no date was ever stored for it (the screen
  // shows a blank row, which can be put back like any other).
  bool noDate = false;
  bool readable = true;            // when not, nothing below is known
  std::optional<Failure> failure;  // why its slot could not be read, when it could not
  // Bytes 510..511 are not 0x55 0xAA: no MBR, and the program does not put it back.
  bool damaged = false;
  Sector contents{};
  std::vector<Difference> differences;  // entry by entry, field by field
  bool bootCodeSame = true;             // bytes 0..445
  bool signatureSame = true;            // disk signature, bytes 440..443
  bool bootSignatureSame = true;        // bytes 510..511
  bool identical = true;                // all 512 bytes
};

struct DiskReport {
  DiskFacts disk;
  Sector mbr{};
  std::array<EntryReport, kPartitionEntries> entries{};
  std::int32_t firstStart = 0;
  AreaReport area;
  std::vector<BackupReport> backups;  // newest first
  // The table read in the drive's sector size and in the other: whether it
  // counts the other (then the program offers nothing on the disk).
  TableUnitCheck unitCheck;
};

// Reads sector 0 and, where the area can be located, its seven sectors (or
// where entry 1 gives none that can be used, the first 32 MiB to find one by
// its signature); no write is ever made. The failure of the read of sector
// 0 when it cannot be read.
Result<DiskReport> readDiskReport(RawDrives& drives, const DiskFacts& facts);

// One entry of an MBR as the listing tells it, its sizes in sectors of `unit`.
EntryReport entryReport(const Mbr& mbr, EntryNumber number, SectorUnit unit);

// The fields of one entry that differ between two MBR sectors.
std::vector<Difference> entryDifferences(const Sector& current, const Sector& other);

// Tenths of a GiB, rounded down (as the screen rounds its GB); and as text with one decimal
// ("0.1", "2048.0"), the same in every locale.
std::uint64_t gibibyteTenths(std::uint64_t bytes);
std::string gibibytesWithOneDecimal(std::uint64_t bytes);

// The description as the screen shows it: each byte its code page 437
// character, control bytes as their screen symbols, in UTF-8.
std::string descriptionAsShown(std::span<const std::uint8_t> description);

}  // namespace vastrel
