// SPDX-License-Identifier: GPL-3.0-or-later
// The generated VGA glyph table, the 16-colour palette and the cell renderer.

#include "platform/common/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace vastrel {
namespace {

using Rows = std::array<std::uint8_t, 16>;

Rows glyphRows(int code) {
  Rows rows{};
  for (int y = 0; y < 16; ++y) rows[y] = kVgaGlyphs[code][y];
  return rows;
}

struct KnownGlyph {
  int code;
  const char* name;
  Rows rows;
};

// Rows of the IBM VGA 8x16 character ROM.
// clang-format off
const KnownGlyph kKnownGlyphs[] = {
    {0x41, "A", {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
    {0x67, "g (descender)", {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00}},
    {0x5F, "underscore", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00}},
    {0x01, "white smiling face", {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00}},
    {0x1A, "right arrow", {0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x0C, 0xFE, 0x0C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x7F, "house", {0x00, 0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xB3, "light vertical", {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xC4, "light horizontal", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xC5, "light cross", {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xDA, "light down and right", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xD9, "light up and left", {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xB0, "light shade", {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
    {0xDB, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0xDF, "upper half block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xE1, "sharp s / beta", {0x00, 0x00, 0x78, 0xCC, 0xCC, 0xCC, 0xD8, 0xCC, 0xC6, 0xC6, 0xC6, 0xCC, 0x00, 0x00, 0x00, 0x00}},
};
// clang-format on

TEST(VgaGlyphs, KnownGlyphsHaveTheirRomRows) {
  for (const KnownGlyph& known : kKnownGlyphs) {
    EXPECT_EQ(glyphRows(known.code), known.rows) << "code 0x" << std::hex << known.code << " (" << known.name << ")";
  }
}

TEST(VgaGlyphs, NullSpaceAndNoBreakSpaceAreBlank) {
  for (const int code : {0x00, 0x20, 0xFF}) {
    EXPECT_EQ(glyphRows(code), Rows{}) << "code 0x" << std::hex << code;
  }
}

// A code mapped to the wrong code point tends to show nothing or to repeat
// another code's glyph.
TEST(VgaGlyphs, EveryOtherCodeHasItsOwnVisibleGlyph) {
  std::set<Rows> seen;
  for (int code = 1; code < 255; ++code) {
    if (code == 0x20) continue;
    const Rows rows = glyphRows(code);
    EXPECT_NE(rows, Rows{}) << "code 0x" << std::hex << code << " is blank";
    EXPECT_TRUE(seen.insert(rows).second) << "code 0x" << std::hex << code << " repeats an earlier glyph";
  }
}

// Line drawing joins up across neighbouring cells only when it reaches the
// cell edges.
TEST(VgaGlyphs, BoxDrawingReachesTheCellEdges) {
  EXPECT_EQ(kVgaGlyphs[0xCD][5] & 0x81, 0x81) << "double horizontal, left and right edge";
  EXPECT_NE(kVgaGlyphs[0xBA][0], 0) << "double vertical, top edge";
  EXPECT_NE(kVgaGlyphs[0xBA][15], 0) << "double vertical, bottom edge";
  EXPECT_NE(kVgaGlyphs[0xCE][0] & kVgaGlyphs[0xCE][15], 0) << "double cross, top and bottom";
  EXPECT_EQ(kVgaGlyphs[0xC4][7], 0xFF) << "light horizontal spans the cell";
}

constexpr std::uint32_t kSentinel = 0xDEADBE;

std::vector<std::uint32_t> blankImage() {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, kSentinel);
}

Cell& cellAt(Grid& grid, int row, int column) { return grid[(row - 1) * kColumns + (column - 1)]; }

struct Placement {
  int row;
  int column;
  int left;  // first pixel column
  int top;   // first pixel row
};

TEST(RenderCell, DrawsExactlyItsOwnEightBySixteenBlock) {
  const Placement placements[] = {
      {1, 1, 0, 0}, {1, 80, 632, 0}, {25, 1, 0, 384}, {25, 80, 632, 384}, {12, 40, 312, 176},
  };
  for (const Placement& p : placements) {
    Grid grid{};
    cellAt(grid, p.row, p.column) = Cell{'A', 14, 1};
    std::vector<std::uint32_t> image = blankImage();
    renderCell(grid, p.row, p.column, image);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const std::uint32_t pixel = image[y * kScreenWidth + x];
        const bool inCell = x >= p.left && x < p.left + 8 && y >= p.top && y < p.top + 16;
        if (!inCell) {
          ASSERT_EQ(pixel, kSentinel) << "cell (" << p.row << "," << p.column << ") drew outside itself at pixel " << x
                                      << "," << y;
          continue;
        }
        const bool set = (kVgaGlyphs['A'][y - p.top] >> (7 - (x - p.left))) & 1;
        ASSERT_EQ(pixel, set ? 0xFFFF55u : 0x0000AAu)
            << "cell (" << p.row << "," << p.column << ") pixel " << x << "," << y;
      }
    }
  }
}

// The standard 16 colours of PC text modes, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

TEST(RenderCell, GlyphPixelsTakeTheForegroundAndTheRestTheBackground) {
  // Row 7 of the light horizontal line is all set, row 6 all clear.
  for (int foreground = 0; foreground < 16; ++foreground) {
    const int background = 15 - foreground;
    Grid grid{};
    cellAt(grid, 3, 5) = Cell{0xC4, static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
    std::vector<std::uint32_t> image = blankImage();
    renderCell(grid, 3, 5, image);
    for (int x = 32; x < 40; ++x) {
      EXPECT_EQ(image[(32 + 7) * kScreenWidth + x], kTextColours[foreground]) << "foreground " << foreground;
      EXPECT_EQ(image[(32 + 6) * kScreenWidth + x], kTextColours[background]) << "background " << background;
    }
  }
}

TEST(RenderCell, PositionsOutsideTheGridDrawNothing) {
  Grid grid{};
  std::vector<std::uint32_t> image = blankImage();
  for (const auto& [row, column] : {std::pair{0, 1}, {1, 0}, {26, 1}, {1, 81}}) {
    renderCell(grid, row, column, image);
  }
  for (const std::uint32_t pixel : image) ASSERT_EQ(pixel, kSentinel);
}

TEST(RenderGrid, EveryCellLandsInItsBlock) {
  // Each cell gets a full block in a colour made from its position, so a
  // misplaced or skipped cell shows up at its own pixels.
  Grid grid{};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      cellAt(grid, row, column) = Cell{0xDB, static_cast<std::uint8_t>((row * 7 + column) % 16), 0};
    }
  }
  std::vector<std::uint32_t> image = blankImage();
  renderGrid(grid, image);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int row = y / 16 + 1, column = x / 8 + 1;
      ASSERT_EQ(image[y * kScreenWidth + x], kTextColours[(row * 7 + column) % 16]) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vastrel
