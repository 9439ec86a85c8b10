// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vastrel {

struct Program;

// True when row r of the current panel lists a backup: 13, 15, ..., 11 + 2 *
// count, and not a slot that the index lists in transit (a rotation cut short
// there: it holds no dated backup).
bool panelListsRow(const Program& program, int row);

void drawBackupPanel(Program& program);

}  // namespace vastrel
