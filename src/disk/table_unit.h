// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the partition table counts the drive's own sectors or those of the
// other size: a disk partitioned inside a USB enclosure of 4096-byte sectors
// and then connected directly (or the other way) has a table whose numbers
// count the other unit, so that its partitions seem gone or eight times too
// large, and the backup area computed in the wrong unit can lie inside a
// real file system. A reading of the table fits when every entry with a size
// ends inside the disk and a file system or volume signature starts at each
// one's first byte. Only when the other unit's reading fits and the drive's
// own does not is the table taken to count the other unit; where neither
// shows a signature, the drive's own unit stands. It only reads.
#pragma once

#include <array>
#include <cstdint>

#include "core/sector.h"
#include "disk/raw_drives.h"
#include "model/mbr.h"

namespace vastrel {

// One entry as a reading in one unit makes of it.
struct EntryInUnit {
  bool used = false;            // its size is not 0
  std::uint64_t firstByte = 0;  // start × the unit
  std::uint64_t bytes = 0;      // size × the unit
  bool endsInside = false;      // its last byte lies on the disk
  bool probed = false;          // the signature was looked for
  bool signature = false;       // a file system or volume signature starts at its first byte
};

struct TableReading {
  SectorUnit unit;
  std::array<EntryInUnit, kPartitionEntries> entries{};
  // Every used entry ends inside the disk and has a signature at its start.
  bool fits() const;
};

struct TableUnitCheck {
  TableReading own;    // in the drive's unit
  TableReading other;  // in the other
  // The other unit's reading fits and the drive's own does not: then both
  // readings are probed in full.
  bool countsOtherUnit = false;
};

// The table of `mbr` on drive 0, read in the drive's unit and in the other.
// The other reading is probed first, and only as far as it can still fit:
// on the usual disk a single probe (entry 1's start in the other unit)
// settles it. On a drive whose unit or size cannot be learnt, the own unit
// stands.
TableUnitCheck checkTableUnit(RawDrives& drives, const Mbr& mbr);

// The table of `mbr` on drive 0 read in the drive's own unit, every used
// entry probed (as a table converted into that unit must fit); one that
// does not fit when the drive's unit or size cannot be learnt.
TableReading readTableInDrivesUnit(RawDrives& drives, const Mbr& mbr);

}  // namespace vastrel
