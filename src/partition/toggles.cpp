#include "partition/toggles.h"

#include "disk/sector_access.h"
#include "driver/program.h"
#include "partition/mbr.h"
#include "screen/selection_loop.h"

namespace vastrel {

namespace {

static_assert(kGptRefusedMessage.size() == 18);

// Writes the edited buffer when the disk still holds `before`, the MBR this
// cycle showed.
template <typename Edit>
void editAndWrite(Program& program, Edit edit) {
  const Sector before = program.sectorBuffer;
  const StepLock lock(program);
  const std::string_view refusal = checkSectorZero(program, lock, before);
  if (!refusal.empty()) return showActionMessage(program, refusal);
  edit(program.sectorBuffer);
  if (writeSector(program, kDrive0, 0)) return;
  rereadSectorZero(program, before);
  showActionMessage(program, kWriteFailedMessage);
}

}  // namespace

void toggleHidden(Program& program, int row) {
  const int t = typeByteOfRow(row);
  if (program.sectorBuffer[t] == kGptProtectiveType) return showActionMessage(program, kGptRefusedMessage);
  editAndWrite(program, [t](Sector& mbr) { mbr[t] ^= kHiddenBit; });
}

void toggleActive(Program& program, int row) {
  const int b = bootIndicatorOfRow(row);
  editAndWrite(program, [b](Sector& mbr) {
    mbr[b] = static_cast<std::uint8_t>(mbr[b] + 128);
    if (mbr[b] == kActive) {
      for (int entry = 1; entry <= kPartitionEntries; ++entry) mbr[entryOffset(entry) + kBootIndicatorOffset] = 0x00;
      mbr[b] = kActive;
    }
  });
}

}  // namespace vastrel
