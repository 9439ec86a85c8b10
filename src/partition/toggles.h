#pragma once

namespace vastrel {

struct Program;

// Both edit the MBR in the sector buffer and write it to sector 0 at once.
// When that write fails the edit is undone in the buffer, so the screen keeps
// showing what the disk holds, and the failure is shown on the message row.
void toggleHidden(Program& program, int row);
void toggleActive(Program& program, int row);

}  // namespace vastrel
