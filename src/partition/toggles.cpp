#include "partition/toggles.h"

#include "disk/sector_access.h"
#include "driver/program.h"
#include "partition/mbr.h"
#include "screen/selection_loop.h"

namespace vastrel {

namespace {

void writeMbrOrUndo(Program& program, const Sector& before) {
  if (writeSector(program, kDrive0, 0)) return;
  program.sectorBuffer = before;
  showActionMessage(program, kWriteFailedMessage);
}

}  // namespace

void toggleHidden(Program& program, int row) {
  const Sector before = program.sectorBuffer;
  program.sectorBuffer[typeByteOfRow(row)] ^= kHiddenBit;
  writeMbrOrUndo(program, before);
}

void toggleActive(Program& program, int row) {
  const Sector before = program.sectorBuffer;
  const int b = bootIndicatorOfRow(row);
  program.sectorBuffer[b] = static_cast<std::uint8_t>(program.sectorBuffer[b] + 128);
  if (program.sectorBuffer[b] == kActive) {
    for (int entry = 1; entry <= kPartitionEntries; ++entry) {
      program.sectorBuffer[entryOffset(entry) + kBootIndicatorOffset] = 0x00;
    }
    program.sectorBuffer[b] = kActive;
  }
  writeMbrOrUndo(program, before);
}

}  // namespace vastrel
