// SPDX-License-Identifier: GPL-3.0-or-later
// The backup area below the first partition: the index sector at the first
// partition start minus 3, and six slots below it (slot k at index - k).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/sector.h"

namespace vastrel {

struct Program;

inline constexpr std::string_view kIndexSignature = "Vastrel-2010 ";  // bytes 0..12
inline constexpr int kCountDigitOffset = 13;
inline constexpr int kDescriptionSize = 16;  // slot k's description at 16k
inline constexpr int kMaxBackups = 6;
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

inline constexpr int descriptionOffset(int slot) { return kDescriptionSize * slot; }

// While the rotation of a full area moves a slot, the index lists that slot
// under 16 blanks: no date, so no backup. Such a slot is never offered nor put
// back; a later rotation moves it down like any other, and it drops out at
// the end.
inline constexpr std::string_view kInTransitDescription = "                ";
static_assert(kInTransitDescription.size() == kDescriptionSize);
// True when the index lists `slot` (1..6) under kInTransitDescription.
bool isInTransit(const Sector& index, int slot);

// The first entry (1..4) of the MBR that some sector of the area with this
// index sector lies inside, or 0: an entry whose size is not 0 covers start ..
// start + size - 1, whatever its type (extended, GPT protective and type 0x00
// entries included: Linux makes a partition of every primary entry with a
// size).
int entryHoldingArea(const Sector& mbr, std::int32_t index);
// True when the sector (sector 1 of the disk) begins with the GPT header signature.
bool isGptHeader(const Sector& sector);

// The area is refused (the no-room flag, nothing of it read or written) when
// any of its seven sectors lies inside an entry of the MBR shown, when
// sector 1 is a GPT header or cannot be read, or when it is not this
// program's own. An empty area is claimed under the drive's lock, once sector
// 0 reads back as the MBR shown; until it is claimed it is not offered. When
// another program keeps the lock, "Schijf is bezet." is shown, the claim is
// postponed (claimPostponed: the panel stays blank) and tried again in the
// next cycle. When sector 0 no longer holds the MBR shown, "Schijf gewijzigd."
// is shown and the sector buffer keeps sector 0 as the disk holds it
// (sectorZeroChanged: the main cycle starts again at once to show it).
void prepareBackupArea(Program& program);

}  // namespace vastrel
