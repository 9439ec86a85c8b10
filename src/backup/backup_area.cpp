#include "backup/backup_area.h"

#include <algorithm>
#include <numeric>

#include "disk/sector_access.h"
#include "driver/program.h"

namespace vastrel {

namespace {

unsigned sumOfBytes(const Sector& sector) { return std::accumulate(sector.begin(), sector.end(), 0u); }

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
  if (!readSector(program, kDrive0, index)) return false;
  std::copy(kIndexSignature.begin(), kIndexSignature.end(), program.sectorBuffer.begin());
  program.sectorBuffer[kCountDigitOffset] = '0';
  if (sum != 0) return false;  // some slot holds data that is not ours
  // An area that could not be claimed is not offered: a backup made into it
  // would leave a slot under an all-zero index, which looks foreign for good.
  return writeSector(program, kDrive0, index);
}

}  // namespace

void prepareBackupArea(Program& program) {
  program.savedMbrCopy = program.sectorBuffer;
  program.noRoomFlag = true;
  program.backupCount = 0;
  if (program.indexSectorNumber >= kLowestUsableIndexSector && examineArea(program)) {
    program.indexCopy = program.sectorBuffer;
    const bool signed_ = std::equal(kIndexSignature.begin(), kIndexSignature.end(), program.indexCopy.begin());
    const std::uint8_t digit = program.indexCopy[kCountDigitOffset];
    const int count = digit >= '0' && digit <= '9' ? digit - '0' : 0;
    // A count this program never writes (7 to 9) marks the area as foreign.
    program.noRoomFlag = !signed_ || count > kMaxBackups;
    program.backupCount = program.noRoomFlag ? 0 : count;
  }
  program.sectorBuffer = program.savedMbrCopy;
}

}  // namespace vastrel
