// SPDX-License-Identifier: GPL-3.0-or-later
// A disk sector as the program moves it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vastrel {

inline constexpr std::size_t kSectorSize = 512;

using Sector = std::array<std::uint8_t, kSectorSize>;

}  // namespace vastrel
