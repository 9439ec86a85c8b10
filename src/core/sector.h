// SPDX-License-Identifier: GPL-3.0-or-later
// A disk sector as the program moves it, and a span of screen cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vastrel {

inline constexpr std::size_t kSectorSize = 512;

using Sector = std::array<std::uint8_t, kSectorSize>;

// (row, column, width): the cells from column to column + width of one row.
struct Span {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::int32_t width = 0;

  bool operator==(const Span&) const = default;
};

}  // namespace vastrel
