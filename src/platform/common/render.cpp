// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/render.h"

#include <cassert>
#include <cstddef>

namespace vastrel {

const std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void renderCell(const Grid& grid, int row, int column, std::span<std::uint32_t> pixels) {
  assert(pixels.size() >= static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  if (pixels.size() < static_cast<std::size_t>(kScreenWidth) * kScreenHeight) return;
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  const Cell& cell = grid[static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)];
  const std::uint32_t foreground = kPalette[cell.foreground & 0x0F];
  const std::uint32_t background = kPalette[cell.background & 0x0F];
  const std::uint8_t* glyph = kVgaGlyphs[cell.character];
  const int left = (column - 1) * kCellWidth;
  const int top = (row - 1) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint32_t* line = pixels.data() + static_cast<std::size_t>(top + y) * kScreenWidth + left;
    const unsigned bits = glyph[y];
    for (int x = 0; x < kCellWidth; ++x) {
      line[x] = (bits & (0x80u >> x)) ? foreground : background;
    }
  }
}

void renderGrid(const Grid& grid, std::span<std::uint32_t> pixels) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) renderCell(grid, row, column, pixels);
  }
}

}  // namespace vastrel
