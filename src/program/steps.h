// SPDX-License-Identifier: GPL-3.0-or-later
// The main cycle's steps: the check of the first partition start, the
// backup area's preparation, the two toggles of an entry, a new backup and a
// restore. Each takes the session and the program's state, and leaves in the
// state what the screen is to show next.
#pragma once

#include <optional>

#include "model/backup_area.h"
#include "model/mbr.h"

namespace vastrel {

struct Session;
struct ProgramState;

// Before anything of the area is read or written: when the table counts
// sectors of the other size (disk/table_unit.h), the partition rows stand as
// read, the panel is blank and the message place says so; nothing is offered,
// and a key ends the program (the status it returns). The table is looked
// at anew only when its entries' starts or sizes change (noteTableUnit).
[[nodiscard]] std::optional<int> refuseTableOfOtherUnit(Session& session, ProgramState& state);
// Looks at the MBR shown for the unit it counts, unless it was looked at
// with these starts and sizes already.
void noteTableUnit(Session& session, ProgramState& state);

// Sets where the backup area lies; or shows the message of a first partition
// start the program cannot work with (row 12), waits for a key, and returns
// the status the program then ends with.
[[nodiscard]] std::optional<int> checkFirstPartitionStart(Session& session, ProgramState& state);

// Both edit an entry of the MBR shown and write it to sector 0 at once,
// with drive 0 locked and only after sector 0 was read back as this cycle
// showed it; otherwise nothing is written and the reason is shown on the
// message row. When the write fails the MBR shown becomes sector 0 as the
// disk then holds it, so the screen keeps showing what the disk holds, and
// the failure is shown on the message row.
void toggleHidden(Session& session, ProgramState& state, EntryNumber entry);
void toggleActive(Session& session, ProgramState& state, EntryNumber entry);

// The area is refused (the no-room message, nothing of it read or written)
// when any of its seven sectors lies inside an entry of the MBR shown, when
// sector 1 is a GPT header or cannot be read, or when it is not this
// program's own. An empty area is claimed under the drive's lock, once sector
// 0 reads back as the MBR shown; until it is claimed it is not offered. When
// another program keeps the lock, the message of a busy disk is shown, the
// claim is postponed (the panel shows nothing) and tried again in the next
// cycle. When sector 0 no longer holds the MBR shown, the message of a
// changed disk is shown and the MBR shown becomes sector 0 as the disk holds
// it; then it returns true, and the main cycle starts again at once to show
// it. (The messages of the outcomes: messageOf, screen/message_place.h.)
bool prepareBackupArea(Session& session, ProgramState& state);

// Both hold drive 0's lock for the whole step and write nothing unless sector
// 0 and the index sector still hold what this cycle showed (the disk changed
// otherwise, or is busy when the lock stays taken). A restore writes the
// slot to sector 0 only when it ends in the boot signature 0x55 0xAA (the
// backup is damaged otherwise). On a read-only drive these, the toggles and
// the claim of an empty area try nothing and say so, as every cycle does from
// the start.
void createBackup(Session& session, ProgramState& state);
void restoreBackup(Session& session, ProgramState& state, SlotNumber slot);

}  // namespace vastrel
