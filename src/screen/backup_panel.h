// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/clock.h"

namespace vastrel {

struct Program;

// dd-mm-yyyy hh:mm
std::string backupDescription(const LocalDateTime& time);

// True when row r of the current panel lists a backup: 13, 15, ..., 11 + 2 *
// count, and not a slot that the index lists in transit (a rotation cut short
// there: it holds no dated backup).
bool panelListsRow(const Program& program, int row);

void drawBackupPanel(Program& program);
// Both hold drive 0's lock for the whole step and write nothing unless sector
// 0 and the index sector still hold what this cycle showed ("Schijf
// gewijzigd." otherwise, "Schijf is bezet." when the lock stays taken). A
// restore writes a slot to sector 0 only when it ends in the boot signature
// 0x55 0xAA ("Backup beschadigd." otherwise).
void createBackup(Program& program);
void restoreBackup(Program& program, int row);

}  // namespace vastrel
