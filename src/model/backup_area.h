// SPDX-License-Identifier: GPL-3.0-or-later
// The backup area below the first partition as values: where it lies (the
// index sector at the first partition start minus 3, and six slots below it,
// slot k at index - k), its index sector as this program reads and writes it,
// what an area is judged to be from the sectors read, and the indexes a new
// backup writes. Nothing here reads or writes a disk: the disk room's steps
// read the sectors asked for and write the values given.
//
// Sector numbers count the drive's logical sectors (SectorUnit). On a drive
// of 4096-byte sectors a slot holds the whole logical sector 0, and the index
// sector holds its 512-byte layout in its first bytes and zeros after it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/sector.h"
#include "model/mbr.h"

namespace vastrel {

inline constexpr std::string_view kIndexSignature = "Vastrel-2010 ";  // bytes 0..12
inline constexpr int kCountDigitOffset = 13;
inline constexpr int kDescriptionSize = 16;  // slot k's description at 16k
inline constexpr int kMaxBackups = 6;

// The number of one of the six slots of an area.
using SlotNumber = Numbered<1, kMaxBackups, struct SlotNumberTag>;

// A sector of zeros only: what an area not yet claimed holds.
bool allZero(const Sector& sector);
bool allZero(std::span<const Sector> pieces);
// Where the area lies: its index sector this far below the first partition's start.
inline constexpr int kIndexSectorBelowStart = 3;
constexpr std::int32_t indexSectorBelow(std::int32_t firstPartitionStart) {
  return firstPartitionStart - kIndexSectorBelowStart;
}
// The lowest slot is sector 1 at the least: sector 0 is the MBR.
inline constexpr int kLowestUsableIndexSector = kMaxBackups + 1;
// An area below a GPT is the GPT's: sector 1 beginning with this is its header.
inline constexpr int kGptHeaderSector = 1;
inline constexpr std::string_view kGptHeaderSignature = "EFI PART";

inline constexpr int descriptionOffset(SlotNumber slot) { return kDescriptionSize * slot.value(); }

// While the rotation of a full area moves a slot, the index lists that slot
// under 16 blanks: no date, so no backup. Such a slot is never offered nor put
// back; a later rotation moves it down like any other, and it drops out at
// the end.
inline constexpr std::string_view kInTransitDescription = "                ";
static_assert(kInTransitDescription.size() == kDescriptionSize);

// The seven sectors of an area.
inline constexpr int kAreaSectors = kMaxBackups + 1;
struct AreaPlace {
  std::int32_t indexSector = 0;

  constexpr std::int32_t slotSector(SlotNumber slot) const { return indexSector - slot.value(); }
  constexpr std::int32_t lowestSector() const { return indexSector - kMaxBackups; }
};

// The index sector: the signature, the count digit, and slot k's description
// at 16k.
class BackupIndex {
 public:
  BackupIndex() = default;  // all zero
  explicit BackupIndex(const Sector& bytes) : bytes_(bytes) {}
  // The index an empty area is claimed with: the signature, the count 0, and
  // zeros.
  static BackupIndex initial();

  const Sector& bytes() const { return bytes_; }
  bool hasSignature() const;
  std::uint8_t countByte() const { return bytes_[kCountDigitOffset]; }
  // The backups it lists: the count digit's value, or none for a count byte
  // this program never writes (anything but '0' to '6'), which marks the
  // area as foreign.
  std::optional<int> count() const;
  std::span<const std::uint8_t, kDescriptionSize> description(SlotNumber slot) const;
  // True when it lists `slot` under kInTransitDescription.
  bool inTransit(SlotNumber slot) const;

 private:
  Sector bytes_{};
};

// dd-mm-yyyy hh:mm
std::string backupDescription(const LocalDateTime& time);

// The indexes a new backup writes into an area of ours, whose index is
// `index`. A full area (six backups) first rotates: slot k takes the table of
// slot k + 1, from slot 1 up, and slot 1's is dropped. Before slot `moving`
// is written, the index lists it in transit (under no date), the slots below
// it under the dates of the tables they hold by then, and the slots above it
// as `index` lists them, so that wherever the writes stop every date listed
// names the table saved at it and only the oldest backup is gone; the one
// before slot 6 leaves slot 6 in transit for the new backup.
BackupIndex indexWhileMoving(const BackupIndex& index, SlotNumber moving);
// The slot a new backup goes into: the count + 1, or 6 after a rotation.
SlotNumber slotOfNewBackup(const BackupIndex& index);
// The index that lists the new backup, written last: its slot under
// `description` and the count digit saying that slot, the others as `index`
// lists them after the rotation, if there was one.
BackupIndex indexWithBackup(const BackupIndex& index, std::string_view description);

// The first entry of the MBR that some sector of the area with this index
// sector lies inside, or none: an entry whose size is not 0 covers start ..
// start + size - 1, whatever its type (extended, GPT protective and type 0x00
// entries included: Linux makes a partition of every primary entry with a
// size).
std::optional<EntryNumber> entryHoldingArea(const Mbr& mbr, std::int32_t index);
// True when the sector (sector 1 of the disk) begins with the GPT header signature.
bool isGptHeader(const Sector& sector);

enum class AreaState {
  kUsable,            // ours, with count() backups
  kFound,             // entry 1 gives none that can be used (entryOne says why): the one area
                      // found by its signature elsewhere, ours, with count() backups that can only be put back
  kEmpty,             // all seven sectors zero: the program claims it
  kNoFirstPartition,  // entry 1 has start 0: the program stops with its message
  kBadFirstStart,     // start beyond 2048 (or negative): the program stops with its message
  kNoRoom,            // first partition below sector 10
  kInsidePartition,   // some sector of it lies inside an entry (entryHolding): refused
  kGpt,               // sector 1 holds a GPT header, so the sectors below the first partition are the GPT's: refused
  kForeign,           // see ForeignReason
  kUnreadable,        // sector 1, the index sector, or a slot of an area whose index is empty, cannot be read
};

enum class ForeignReason {
  kNone,
  kSignature,  // the index sector is not zero and lacks the signature
  kCount,      // the count byte is no digit from '0' to '6' (countByte names it)
  kSlotData,   // the index sector is zero but a slot holds data
  kIndexTail,  // a logical sector larger than 512 bytes: the index sector holds data after its first 512 bytes
};

// What the area below the first partition is.
struct AreaFinding {
  AreaState state = AreaState::kNoFirstPartition;
  ForeignReason reason = ForeignReason::kNone;
  bool located = false;                     // the area's sectors are known (first start 10..2048)
  std::int32_t indexSector = 0;             // when located
  std::int32_t lowestSector = 0;            // slot 6, when located
  std::uint8_t countByte = 0;               // byte 13 of the index sector, when read
  std::optional<SlotNumber> slotWithData;   // slotData: the lowest-numbered slot holding data
  std::optional<EntryNumber> entryHolding;  // insidePartition: the entry the area lies inside
  std::int64_t unreadableSector = 0;        // unreadable: the sector that could not be read
  BackupIndex index;                        // usable, found: the index sector as read
  // The six slots as read with the index sector, slot k at slots[k - 1];
  // none where they could not all be read in that one transfer.
  std::optional<std::array<Sector, kMaxBackups>> slots;
  // Where entry 1 gives no area that can be used (searchedBySignature): the
  // index sectors of every area found by its signature that is judged usable
  // where it lies, lowest first. With exactly one, state is found and
  // entryOne what entry 1 gives.
  std::vector<std::int32_t> foundBySignature;
  AreaState entryOne = AreaState::kUsable;

  // The backups the index lists (usable and found only; 0 otherwise).
  int count() const;
};

// The area states below entry 1 for which the backups are looked for
// elsewhere by their signature: entry 1 places none (no start, one beyond
// 2048, one below 10), or one that is another's (inside an entry, foreign).
// Not below a GPT, nor where a sector could not be read.
bool searchedBySignature(AreaState state);

// Where an index sector can lie that a first partition start places: S from
// 10 to 65,536, index S - 3. The search reads the sectors up to the highest
// (the first 32 MiB) in one transfer.
inline constexpr std::int32_t kHighestSearchedStart = 65536;
inline constexpr std::int32_t kHighestSearchedIndex = indexSectorBelow(kHighestSearchedStart);
inline constexpr std::int64_t kSearchedSectors = kHighestSearchedStart;
// On a drive of larger sectors the search reads as many bytes, fewer sectors.
inline constexpr std::int64_t kSearchedBytes = kSearchedSectors * static_cast<std::int64_t>(kSectorSize);
// The places among `sectors` (the logical sectors of the unit from sector 0
// on, as their 512-byte pieces) where an index sector of this program
// stands: the signature, a count from '0' to '6', and every slot it lists
// under a date (not in transit) ending in 0x55 0xAA. Lowest first.
std::vector<std::int32_t> indexSectorsBySignature(std::span<const Sector> sectors,
                                                  SectorUnit unit = SectorUnit::small());
// An area found so, judged where it lies by classifyArea against `mbr` (the
// table now in sector 0): usable there, or not kept.
std::optional<AreaFinding> judgeFoundArea(const Mbr& mbr, std::span<const Sector> sectors, std::int32_t index,
                                          SectorUnit unit = SectorUnit::small());

// Logical sectors first .. first + n - 1 of the disk read in one transfer
// into `into`, their n × pieces 512-byte pieces; false when they could not
// all be read (then `into` may hold anything).
using ReadSectors = std::function<bool(std::int64_t first, std::span<Sector> into)>;

// Judges the area of `place`, reading only what it needs, in this order:
// nothing when it lies too low or inside an entry of `mbr`; then sector 1
// (for a GPT header), and the seven sectors of the area in one transfer.
// When that fails: the index sector alone, and, only where it is all zero,
// the six slots one by one from the lowest up, so that the finding names the
// sector that cannot be read. The slots it keeps are their first 512 bytes
// (the table); an area is empty only where every byte of its logical sectors
// is zero.
AreaFinding classifyArea(const Mbr& mbr, AreaPlace place, const ReadSectors& read,
                         SectorUnit unit = SectorUnit::small());
// The same for the area below the first partition of `mbr`, after its first
// partition start is checked.
AreaFinding classifyArea(const Mbr& mbr, const ReadSectors& read, SectorUnit unit = SectorUnit::small());

}  // namespace vastrel
