// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "screen/texts.h"

namespace vastrel {

struct Program;
class TextScreen;

inline constexpr int kLowestAcceptedStart = 1;
inline constexpr int kHighestAcceptedStart = 2048;

// The kind label of a type byte, chosen with the hidden bit cleared: the
// primary or the extended label, or empty when no label applies.
std::string_view kindLabel(std::uint8_t type);

// Size in whole units of 2^30 bytes: the sector count with its low 21 bits dropped.
int sizeInGigabytes(std::uint32_t sectorCount);

void drawPartitionTable(Program& program);
// Sets the index sector number; or shows its message and waits for a key,
// and returns the status the program then ends with.
[[nodiscard]] std::optional<int> checkFirstPartitionStart(Program& program);

// With the cursor at the start of row 11: the message on row 12 and a wait
// for a key. Returns the status the program then ends with: 0, or the one of
// a request from outside to end (TextScreen::endRequest).
[[nodiscard]] int showMessageAndWait(TextScreen& screen, std::string_view message);

}  // namespace vastrel
