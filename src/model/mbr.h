// SPDX-License-Identifier: GPL-3.0-or-later
// The master boot record as a value: its 512 bytes, with the places of what
// this program reads and changes named once, and what can be done with it.
// Nothing here reads or writes a disk or draws anything: an edit gives a new
// value or a refusal, and the disk room writes the value.
#pragma once

#include <cstdint>
#include <optional>

#include "core/numbered.h"
#include "core/sector.h"

namespace vastrel {

// The disk signature, 32 bits little-endian, which the BIOS reports for its drives.
inline constexpr int kDiskSignatureOffset = 440;
inline constexpr int kDiskSignatureSize = 4;       // 440..443, inside the boot code
inline constexpr int kPartitionTableOffset = 446;  // entry n at 446 + 16 (n - 1)
inline constexpr int kPartitionEntrySize = 16;
inline constexpr int kPartitionEntries = 4;
inline constexpr int kBootIndicatorOffset = 0;  // within an entry
inline constexpr int kFirstChsOffset = 1;       // CHS address of the first sector, 3 bytes
inline constexpr int kTypeOffset = 4;
inline constexpr int kLastChsOffset = 5;  // CHS address of the last sector, 3 bytes
inline constexpr int kChsSize = 3;
inline constexpr int kStartSectorOffset = 8;
inline constexpr int kSectorCountOffset = 12;

inline constexpr int kBootCodeSize = kPartitionTableOffset;  // bytes 0..445
inline constexpr int kBootSignatureOffset = 510;             // 0x55 0xAA, 510..511
inline constexpr int kBootSignatureSize = 2;
inline constexpr std::uint8_t kBootSignature[kBootSignatureSize] = {0x55, 0xAA};

inline constexpr std::uint8_t kActive = 0x80;
inline constexpr std::uint8_t kHiddenBit = 0x10;
inline constexpr std::uint8_t kGptProtectiveType = 0xEE;  // the entry that covers a GPT disk

// The number of one of the four partition entries.
using EntryNumber = Numbered<1, kPartitionEntries, struct EntryNumberTag>;

inline constexpr int entryOffset(EntryNumber entry) {
  return kPartitionTableOffset + kPartitionEntrySize * (entry.value() - 1);
}

// True when bytes 510..511 hold 0x55 0xAA, as every MBR does.
bool hasBootSignature(const Sector& sector);

// What an entry's type byte makes of it, with the hidden bit cleared: a
// primary partition (the FAT and NTFS types), an extended one, or neither.
enum class PartitionKind { kNone, kPrimary, kExtended };
PartitionKind kindOf(std::uint8_t type);

// Size in whole units of 2^30 bytes of `sectorCount` sectors of the unit,
// rounded down: the count with its low 21 bits dropped for 512-byte sectors
// (at most 2047), its low 18 bits for 4096-byte ones (at most 16383).
int sizeInGigabytes(std::uint32_t sectorCount, SectorUnit unit = SectorUnit::small());

// One entry's 16 bytes as fields: what Mbr::entry reads and Mbr::withEntry
// writes, so that nothing else decodes an entry's bytes.
struct PartitionEntry {
  std::uint8_t bootIndicator = 0;
  std::uint32_t firstChs = 0;  // 3 bytes, little-endian as stored
  std::uint8_t type = 0;
  std::uint32_t lastChs = 0;  // 3 bytes, little-endian as stored
  std::uint32_t start = 0;
  std::uint32_t sectorCount = 0;

  bool active() const { return bootIndicator == kActive; }  // exactly 0x80
  bool hidden() const { return (type & kHiddenBit) != 0; }
  bool operator==(const PartitionEntry&) const = default;
};

class Mbr {
 public:
  Mbr() = default;  // all zero
  explicit Mbr(const Sector& bytes) : bytes_(bytes) {}

  const Sector& bytes() const { return bytes_; }
  PartitionEntry entry(EntryNumber number) const;
  // This MBR with the entry's 16 bytes replaced by `entry`'s fields, every
  // other byte as it is.
  Mbr withEntry(EntryNumber number, const PartitionEntry& entry) const;
  // Bytes 440..443 as a number.
  std::uint32_t diskSignature() const;

  bool operator==(const Mbr&) const = default;

 private:
  Sector bytes_{};
};

// The CHS address that peers (fdisk, parted) write for an entry that only its
// start and size address: cylinder 1023, head 254, sector 63, the bytes
// FE FF FF.
inline constexpr std::uint32_t kChsOfLbaEntry = 0xFFFFFE;

// A table rewritten from sectors of `from` into sectors of `to`: every entry
// with a size gets its start and size in the new unit (eight times as many,
// or an eighth) and both CHS addresses as kChsOfLbaEntry; every other byte
// stays. Refused, naming the first such entry, when a start or size is no
// whole number of the larger sectors (kNotWhole) or does not fit 32 bits in
// the smaller (kTooLarge).
enum class UnitChange { kDone, kNotWhole, kTooLarge };
struct TableInUnit {
  UnitChange result = UnitChange::kDone;
  std::optional<EntryNumber> entry;
  Mbr mbr;
};
TableInUnit tableInUnit(const Mbr& mbr, SectorUnit from, SectorUnit to);

// The first partition start, which says where the backup area lies: from
// sector 1 to sector 2048. Entry 1's start read as a signed number, so that
// one of 2^31 or more is refused as beyond 2048.
inline constexpr int kLowestAcceptedStart = 1;
inline constexpr int kHighestAcceptedStart = 2048;
enum class FirstStart {
  kAccepted,
  kNoEntry,   // 0: entry 1 starts nowhere
  kBadEntry,  // below 1 or beyond 2048 (a GUID partition table's protective entry, say)
};
struct FirstPartition {
  FirstStart verdict = FirstStart::kNoEntry;
  std::int32_t start = 0;
};
FirstPartition checkFirstPartition(const Mbr& mbr);

// Why an edit was refused; the MBR is then left as it was.
enum class EditRefusal {
  kNone,
  // Hiding the entry that covers a GUID partition table (type 0xEE) would
  // make every partition of that table vanish from view.
  kGptProtective,
};
// What an edit gives: the edited MBR, or the MBR as it was and the refusal.
struct Edited {
  Mbr mbr;
  EditRefusal refusal = EditRefusal::kNone;
  bool refused() const { return refusal != EditRefusal::kNone; }
};

// The two edits the screen offers on an entry; both change nothing but the
// entries' boot indicators or the one type byte.
// The boot indicator plus 128 (bit 7 flipped, carrying out of the byte); an
// entry that becomes exactly 0x80 is the only active one: the other three
// indicators become 0.
Edited withActiveToggled(const Mbr& mbr, EntryNumber entry);
// The hidden bit (0x10) of the type byte flipped; refused for type 0xEE.
Edited withHiddenToggled(const Mbr& mbr, EntryNumber entry);

// The same edits asked for by the state they end in rather than as a flip,
// as a script asks for them; each gives the MBR as it is when it already
// holds that state. The entry made the only active one as the active toggle
// makes it (0x80, the other three 0x00); with no entry, every boot indicator
// of exactly 0x80 made 0x00 as the toggle makes it inactive, the others left.
Edited withOnlyActive(const Mbr& mbr, std::optional<EntryNumber> entry);
// The hidden bit set or cleared; setting it is refused for type 0xEE.
Edited withHidden(const Mbr& mbr, EntryNumber entry, bool hidden);

// This MBR with the partition table and the boot signature (bytes 446..511)
// of `other`, its boot code and disk signature (bytes 0..445) kept.
Mbr withTableOf(const Mbr& mbr, const Sector& other);

// What keeps a sector from being put back as a partition table from outside
// (a file): the boot signature missing, an entry with a size that does not
// lie inside the disk (sectors 1 to diskSectors - 1), or two such entries
// that share a sector.
enum class TableProblem { kNone, kNoBootSignature, kOutsideDisk, kOverlap };
struct TableCheck {
  TableProblem problem = TableProblem::kNone;
  std::optional<EntryNumber> entry;  // outsideDisk: the entry; overlap: the first of the two
  std::optional<EntryNumber> other;  // overlap: the second
};
TableCheck checkTable(const Sector& sector, std::int64_t diskSectors);

}  // namespace vastrel
