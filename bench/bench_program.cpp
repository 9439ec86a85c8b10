// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_program.h"

#include <algorithm>

#include "model/backup_area.h"
#include "model/mbr.h"
#include "program/steps.h"
#include "screen/backup_panel.h"
#include "screen/partition_rows.h"

namespace vastrel::bench {

PointerState pointerOnCell(int row, int column) {
  return PointerState{(column - 1) * kCellWidth + kCellWidth / 2, (row - 1) * kCellHeight + kCellHeight / 2, 0};
}

BenchProgram::BenchProgram(int backups) {
  const Sector mbr = testing::typicalMbr();
  std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
  // Start-up and one cycle whose selection loop ends at once with Esc: the
  // screen is then what the program shows while it waits.
  display.escapeAfterPasses(0);
  runProgram(session, state);
  for (int i = 0; i < backups; ++i) {
    createBackup(session, state);
    drawCycle();
  }
  drive.log.clear();
  display.resetCounts();
}

void BenchProgram::drawCycle() {
  drawPartitionTable(screen, state.shownMbr);
  (void)checkFirstPartitionStart(session, state);
  prepareBackupArea(session, state);
  drawBackupPanel(screen, state.panel, state.message);
}

}  // namespace vastrel::bench
