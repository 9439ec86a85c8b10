// SPDX-License-Identifier: GPL-3.0-or-later
// The main cycle's steps: the check of the first partition start, and the
// two toggles of an entry.
#pragma once

#include <optional>

namespace vastrel {

struct Program;

// Sets the index sector number; or shows its message and waits for a key,
// and returns the status the program then ends with.
[[nodiscard]] std::optional<int> checkFirstPartitionStart(Program& program);

// Both edit entry 1..4 of the MBR shown and write it to sector 0 at once,
// with drive 0 locked and only after sector 0 was read back as this cycle
// showed it; otherwise nothing is written and the reason is shown on the
// message row. When the write fails the MBR shown becomes sector 0 as the
// disk then holds it, so the screen keeps showing what the disk holds, and
// the failure is shown on the message row.
void toggleHidden(Program& program, int entry);
void toggleActive(Program& program, int entry);

}  // namespace vastrel
