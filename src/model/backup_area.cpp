// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/backup_area.h"

#include <algorithm>
#include <numeric>

#include "disk/sector_access.h"
#include "driver/program.h"
#include "model/mbr.h"
#include "screen/selection_loop.h"

namespace vastrel {

namespace {

unsigned sumOfBytes(const Sector& sector) { return std::accumulate(sector.begin(), sector.end(), 0u); }

// True when sector 1 is a GPT header, or cannot be read: then the sectors
// below the first partition belong to the GPT (its header and entry array).
bool gptMayBePresent(Program& program) {
  if (!readSector(program, kDrive0, kGptHeaderSector)) return true;
  return isGptHeader(program.sectorBuffer);
}

// True when the six slots and the index sector all read, and read all zero.
bool areaReadsEmpty(Program& program) {
  const std::int32_t index = program.indexSectorNumber;
  unsigned sum = 0;
  for (std::int32_t sector = index - kMaxBackups; sector <= index; ++sector) {
    if (!readSector(program, kDrive0, sector)) return false;
    sum += sumOfBytes(program.sectorBuffer);
  }
  return sum == 0;
}

// Claims an empty area: with the lock held, sector 0 is read back and must
// still hold the MBR shown (the area was located from it), and the index
// sector and the six slots must still read all zero; only then is the
// initialised index written. False when nothing was written: then the
// message says why where there is one to say, and a changed sector 0 stands
// in the sector buffer as the disk holds it, for the next cycle to show.
bool claimEmptyArea(Program& program) {
  const StepLock lock(program);
  if (lock.result() == LockResult::kBusy) {
    program.claimPostponed = true;
    showActionMessage(program, kDiskBusyMessage);
  }
  if (!lock.held()) return false;
  if (const std::string_view refusal = checkSectorZero(program, lock, program.savedMbrCopy); !refusal.empty()) {
    program.sectorZeroChanged = program.sectorBuffer != program.savedMbrCopy;
    showActionMessage(program, refusal);
    return false;
  }
  if (!areaReadsEmpty(program)) return false;  // written meanwhile: not ours to claim
  program.sectorBuffer.fill(0);
  std::copy(kIndexSignature.begin(), kIndexSignature.end(), program.sectorBuffer.begin());
  program.sectorBuffer[kCountDigitOffset] = '0';
  return writeSector(program, kDrive0, program.indexSectorNumber);
}

// The area as examined this cycle: usable (and then the index sector as it
// stands, initialised if it was empty), or not.
bool examineArea(Program& program) {
  const std::int32_t index = program.indexSectorNumber;
  if (!readSector(program, kDrive0, index)) return false;
  unsigned sum = sumOfBytes(program.sectorBuffer);
  if (sum != 0) return true;

  // An all-zero index sector: the area is empty only if the six slots are too.
  for (std::int32_t slot = index - kMaxBackups; slot <= index - 1; ++slot) {
    if (!readSector(program, kDrive0, slot)) return false;
    sum += sumOfBytes(program.sectorBuffer);
  }
  if (sum != 0) return false;  // some slot holds data that is not ours
  // An area that could not be claimed is not offered: a backup made into it
  // would leave a slot under an all-zero index, which looks foreign for good.
  return claimEmptyArea(program);
}

}  // namespace

int entryHoldingArea(const Sector& mbr, std::int32_t index) {
  const std::int64_t lowest = static_cast<std::int64_t>(index) - kMaxBackups;
  const std::int64_t highest = index;
  for (int entry = 1; entry <= kPartitionEntries; ++entry) {
    const int e = entryOffset(entry);
    const std::int64_t size = readLittleEndian32(mbr, e + kSectorCountOffset);
    if (size == 0) continue;
    const std::int64_t start = readLittleEndian32(mbr, e + kStartSectorOffset);
    if (start <= highest && start + size - 1 >= lowest) return entry;
  }
  return 0;
}

bool isInTransit(const Sector& index, int slot) {
  return std::equal(kInTransitDescription.begin(), kInTransitDescription.end(),
                    index.begin() + descriptionOffset(slot));
}

bool isGptHeader(const Sector& sector) {
  return std::equal(kGptHeaderSignature.begin(), kGptHeaderSignature.end(), sector.begin());
}

void prepareBackupArea(Program& program) {
  program.savedMbrCopy = program.sectorBuffer;
  program.noRoomFlag = true;
  program.backupCount = 0;
  program.claimPostponed = false;
  program.sectorZeroChanged = false;
  const std::int32_t index = program.indexSectorNumber;
  if (index >= kLowestUsableIndexSector && entryHoldingArea(program.savedMbrCopy, index) == 0 &&
      !gptMayBePresent(program) && examineArea(program)) {
    program.indexCopy = program.sectorBuffer;
    const bool signed_ = std::equal(kIndexSignature.begin(), kIndexSignature.end(), program.indexCopy.begin());
    const std::uint8_t digit = program.indexCopy[kCountDigitOffset];
    const int count = digit >= '0' && digit <= '9' ? digit - '0' : 0;
    // A count this program never writes (7 to 9) marks the area as foreign.
    program.noRoomFlag = !signed_ || count > kMaxBackups;
    program.backupCount = program.noRoomFlag ? 0 : count;
  }
  if (!program.sectorZeroChanged) program.sectorBuffer = program.savedMbrCopy;
}

}  // namespace vastrel
