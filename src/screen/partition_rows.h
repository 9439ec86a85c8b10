// SPDX-License-Identifier: GPL-3.0-or-later
// The four partition rows, drawn from the MBR shown, and the message that
// stands below them when the program cannot go on.
#pragma once

#include <string_view>

#include "core/sector.h"

namespace vastrel {

class Mbr;
class TextScreen;

// The sizes count sectors of `unit`.
void drawPartitionTable(TextScreen& screen, const Mbr& mbr, SectorUnit unit = SectorUnit::small());

// With the cursor at the start of row 11: the message on row 12 and a wait
// for a key. Returns the status the program then ends with: 0, or the one of
// a request from outside to end (TextScreen::endRequest).
[[nodiscard]] int showMessageAndWait(TextScreen& screen, std::string_view message);
// The message alone, the program going on under it; and row 12 blank again.
void showMessage(TextScreen& screen, std::string_view message);
void eraseMessage(TextScreen& screen);

}  // namespace vastrel
