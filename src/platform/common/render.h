// SPDX-License-Identifier: GPL-3.0-or-later
// Turning cells into pixels: the 16 VGA text colours and the 8 x 16 glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screen/display.h"

namespace vastrel {

// 0xRRGGBB for palette indexes 0..15.
extern const std::array<std::uint32_t, 16> kPalette;

// Row y of glyph c: bit 7 is the leftmost pixel.
extern const std::uint8_t kVgaGlyphs[256][16];

// Draws one cell at its place in a 640 x 400 image of 0xRRGGBB pixels.
void renderCell(const Grid& grid, int row, int column, std::span<std::uint32_t> pixels);
void renderGrid(const Grid& grid, std::span<std::uint32_t> pixels);

}  // namespace vastrel
