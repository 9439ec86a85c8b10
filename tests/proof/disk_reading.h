// SPDX-License-Identifier: GPL-3.0-or-later
// An independent reading of a drive: what the program must show for the
// sectors that the drive holds, worked out from the on-disk formats alone (the
// MBR's four entries, the index sector and its slots), without any of the
// program's own functions. The proof tests compare the program's screen with
// it, and build their disks with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "program/program.h"
#include "screen/display.h"
#include "support/memory_drive.h"

namespace vastrel::proof {

// Sector contents of a drive, copied out: the first 512 bytes of a logical
// sector (all of a 512-byte one). The sector numbers count the drive's own.
Sector sectorOf(const MemoryDrive& drive, std::int64_t number);
void putSector(MemoryDrive& drive, std::int64_t number, const Sector& contents);

// Entry n (1..4) of an MBR, decoded from its 16 bytes.
struct EntryReading {
  std::uint8_t boot = 0;
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};
EntryReading entryOf(const Sector& mbr, int n);
// Bytes 454..457 as a signed 32-bit number.
std::int32_t firstPartitionStart(const Sector& mbr);
// A first partition start from 1 to 2048 passes the program's check.
bool startAccepted(const Sector& mbr);

// A slot listed under 16 blanks is in transit: a rotation was moving it when
// it was cut short, and it holds no backup (the program never offers it).
bool isInTransit(const std::string& description);
// The slots (1..count) that an index sector lists in transit.
std::vector<int> slotsInTransit(const Sector& index);

// The backup area below the first partition of sector 0, as the drive holds it.
struct AreaReading {
  std::int32_t index = 0;                 // first partition start - 3
  bool usable = false;                    // false: the program shows that there is no room
                                          // (also when an entry covers the area, or below a GPT)
  bool empty = false;                     // all seven sectors zero (listed as no backups)
  std::vector<std::string> descriptions;  // slot 1 .. count, 16 characters each
  int count() const { return static_cast<int>(descriptions.size()); }
  // Slot k (1..count) listed in transit: no backup.
  bool inTransit(int slot) const { return isInTransit(descriptions[static_cast<std::size_t>(slot - 1)]); }
  // The listed slots that hold backups: all but those in transit.
  int backups() const;
};
AreaReading readArea(const MemoryDrive& drive);
AreaReading readArea(const MemoryDrive& drive, const Sector& mbr);
AreaReading readAreaAt(const MemoryDrive& drive, const Sector& mbr, std::int32_t index);

// Where entry 1 of `mbr` gives no area that can be used (no start from 1 to
// 2048, or an area that is neither usable nor empty): the index sectors of
// the areas of this program found by their signature, at every index S - 3
// for S from 10 to 65,536 on the drive, with a count from '0' to '6' and
// every slot listed under a date ending in 0x55 0xAA, that are usable where
// they lie; empty otherwise.
std::vector<std::int32_t> areasFoundBySignature(const MemoryDrive& drive, const Sector& mbr);

// The area whose backups the screen lists: the one below entry 1 (usable or
// empty), or the one area found by its signature where entry 1 gives none
// that can be used, when it lists a backup that can be put back (found set).
struct ShownArea {
  AreaReading area;
  bool found = false;  // found by its signature: its backups to put back only
};
ShownArea shownArea(const MemoryDrive& drive, const Sector& mbr);

// The index sector of an area with these descriptions (slot 1 first).
Sector indexSectorWith(const std::vector<std::string>& descriptions);

// What the screen must show, row by row (rows 1..25, 80 characters each);
// an empty row entry stands for a row on which anything may stand (the panel
// rows while the program shows a first-partition message). Row 19, columns
// 18..35 is the message place: blank, or one of the messages of an action.
struct ExpectedScreen {
  std::array<std::optional<std::string>, kRows + 1> rows;  // rows[1..25]
};
// An empty area is claimed (initialised) by the program as it looks at it;
// where that write cannot have landed (no writes were accepted any more), the
// program offers no backups in it: pass emptyAreaClaimed false.
ExpectedScreen expectedScreen(const MemoryDrive& drive, bool emptyAreaClaimed = true);

// Empty when the grid shows the expected screen; otherwise the rows that
// differ, each with what was expected and what is shown. With messagesAllowed
// the message place may hold an action's message; without it it must be blank.
std::string screenDifferences(const Grid& grid, const ExpectedScreen& expected, bool messagesAllowed);

// The characters of one row of a grid.
std::string rowOf(const Grid& grid, int row);

}  // namespace vastrel::proof
