// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/steps.h"

#include "disk/sector_access.h"
#include "driver/program.h"
#include "model/mbr.h"
#include "screen/layout.h"
#include "screen/selection_loop.h"

namespace vastrel {

namespace {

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
  const int t = entryOffset(entryOfRow(row)) + kTypeOffset;
  // Hiding the GPT protective entry would make every GPT partition vanish from view.
  if (program.sectorBuffer[t] == kGptProtectiveType) return showActionMessage(program, kGptRefusedMessage);
  editAndWrite(program, [t](Sector& mbr) { mbr[t] ^= kHiddenBit; });
}

void toggleActive(Program& program, int row) {
  const int b = entryOffset(entryOfRow(row)) + kBootIndicatorOffset;
  editAndWrite(program, [b](Sector& mbr) {
    mbr[b] = static_cast<std::uint8_t>(mbr[b] + 128);
    if (mbr[b] == kActive) {
      for (int entry = 1; entry <= kPartitionEntries; ++entry) mbr[entryOffset(entry) + kBootIndicatorOffset] = 0x00;
      mbr[b] = kActive;
    }
  });
}

}  // namespace vastrel
