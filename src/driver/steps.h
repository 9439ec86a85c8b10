// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vastrel {

struct Program;

// Both edit the MBR in the sector buffer and write it to sector 0 at once,
// with drive 0 locked and only after sector 0 was read back as this cycle
// showed it; otherwise nothing is written and the reason is shown on the
// message row. When the write fails the buffer takes sector 0 as the disk
// then holds it, so the screen keeps showing what the disk holds, and the
// failure is shown on the message row.
void toggleHidden(Program& program, int row);
void toggleActive(Program& program, int row);

}  // namespace vastrel
