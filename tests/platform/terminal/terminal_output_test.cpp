// SPDX-License-Identifier: GPL-3.0-or-later
// The grid in a terminal: the PC colours as SGR codes, code page 437 as
// UTF-8, and the bytes of each update played on a small model of a terminal,
// which must then show the grid, having been written exactly the cells that
// changed.
#include "platform/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/cp437.h"

namespace vastrel {
namespace {

// The standard SGR codes of the PC text colours, as a terminal user would
// write them down: black, blue, green, cyan, red, magenta, brown (yellow),
// light grey (white); then the bright ones.
struct PaletteCase {
  int pc;
  int foreground;
  int background;
};
// Entry i must hold PC colour i, because expectedShown indexes this table by colour number. The
// two numberings swap red and blue: PC blue 1 is SGR 34, PC red 4 is SGR 31. Each bright entry is
// its dark one plus 60, so 12 gives 91 and 101.
const PaletteCase kPalette[] = {
    {0, 30, 40},   {1, 34, 44},   {2, 32, 42},   {3, 36, 46},   {4, 31, 41},   {5, 35, 45},
    {6, 33, 43},   {7, 37, 47},   {8, 90, 100},  {9, 94, 104},  {10, 92, 102}, {11, 96, 106},
    {12, 91, 101}, {13, 95, 105}, {14, 93, 103}, {15, 97, 107},
};

TEST(Palette, EveryPcColourHasItsSgrCodes) {
  for (const PaletteCase& c : kPalette) {
    EXPECT_EQ(sgrForeground(c.pc), c.foreground) << "PC colour " << c.pc;
    EXPECT_EQ(sgrBackground(c.pc), c.background) << "PC colour " << c.pc;
  }
}

struct Utf8Case {
  std::uint8_t code;
  std::string bytes;
};
// The expected bytes are written out by hand rather than taken from kCp437ToUnicode, so a wrong
// table entry shows up here. Codes 0x00 and 0xFF are both expected as a plain blank.
const Utf8Case kUtf8[] = {
    {0x00, " "},
    {0x01, "\xe2\x98\xba"},
    {0x03, "\xe2\x99\xa5"},
    {0x10, "\xe2\x96\xba"},
    {0x1B, "\xe2\x86\x90"},
    {0x20, " "},
    {0x41, "A"},
    {0x7E, "~"},
    {0x7F, "\xe2\x8c\x82"},
    {0x80, "\xc3\x87"},
    {0x81, "\xc3\xbc"},
    {0x9C, "\xc2\xa3"},
    {0xB0, "\xe2\x96\x91"},
    {0xB3, "\xe2\x94\x82"},
    {0xC4, "\xe2\x94\x80"},
    {0xC9, "\xe2\x95\x94"},
    {0xDB, "\xe2\x96\x88"},
    {0xE1, "\xc3\x9f"},
    {0xE3, "\xcf\x80"},
    {0xFE, "\xe2\x96\xa0"},
    {0xFF, " "},
};

TEST(Utf8, CodesAsTheirUnicodeCharacters) {
  for (const Utf8Case& c : kUtf8) EXPECT_EQ(utf8OfCp437(c.code), c.bytes) << "code " << int{c.code};
}

// Decodes one UTF-8 character; -1 when the bytes are not exactly one.
long decodeOne(const std::string& bytes) {
  const auto lead = static_cast<unsigned char>(bytes.at(0));
  // The lead byte alone gives the length: 0x41 is one byte, 0xC3 two, 0xE2 three, 0xF0 four. Both
  // a cut-off character and one with bytes after it then miss that length and give -1.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (bytes.size() != length) return -1;
  // The shifted mask strips the length bits from the lead byte. For E2 98 BA the mask is 0x7F >> 3
  // = 0x0F, leaving 2; the loop then adds six bits per byte, 2 to 0x98 to 0x263A.
  long value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return -1;
    value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  return value;
}

TEST(Utf8, EveryCodeIsOneCharacterOfItsOwn) {
  std::set<long> seen;
  // Codes 0 and 255 stay out of the loop: both are sent as the blank that 0x20 already has, so
  // they would fail the check for a character of their own.
  for (int code = 1; code <= 254; ++code) {
    const long decoded = decodeOne(utf8OfCp437(static_cast<std::uint8_t>(code)));
    ASSERT_EQ(decoded, static_cast<long>(kCp437ToUnicode[static_cast<std::size_t>(code)])) << "code " << code;
    // insert reports false in second when the value is already in the set, which means two codes
    // would look the same on the terminal.
    EXPECT_TRUE(seen.insert(decoded).second) << "code " << code << " shares its character";
    EXPECT_GE(decoded, 0x20) << "code " << code << " would be a control character";
  }
}

// Throws besides recording the failure, since a gtest ASSERT only returns from a void function:
// play returns a set, and a failure inside control has to end play as well. It expands to a bare
// if, so use it inside braces. The position must not exceed the size of the bytes, or substr
// throws instead.
#define ASSERT_CONTEXT(condition, bytes, at)                                                                     \
  if (!(condition)) {                                                                                            \
    ADD_FAILURE() << "unexpected bytes at " << (at) << ": " << ::testing::PrintToString((bytes).substr(at, 16)); \
    throw std::runtime_error("terminal model");                                                                  \
  }

// A model of the part of a terminal the painter may use: CUP, SGR colours,
// erase display, and printing UTF-8 characters (no wrap). Anything else
// fails the test.
class TerminalModel {
 public:
  // What one cell looks like. A cell that was never drawn, or only cleared after a reset, stays at
  // 39 on 49, the default colours. No entry of kPalette has those numbers, so expectShows notices
  // a blank that the painter left out.
  struct Shown {
    long character = ' ';
    int foreground = 39;
    int background = 49;
    bool operator==(const Shown&) const = default;
  };

  // In the style of the Linux console, a bright foreground (90..97) is the
  // dark one in bold, and the bold stays until switched off (22 or 0).
  enum class Style { kXterm, kBoldForBright };

  // The model starts with default cells and the cursor at the top left. Tests of other terminal
  // sizes must give the painter the same size through setTerminalSize, or its cursor moves will be
  // clamped here and land on wrong cells.
  TerminalModel(int rows = kRows, int columns = kColumns, Style style = Style::kXterm)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)), style_(style) {}

  // Plays the bytes; returns the cells written, as (row, column).
  std::set<std::pair<int, int>> play(const std::string& bytes) {
    // A set, so a cell written twice in one play counts once. A cell is entered even if it is
    // written with what it already showed, which is how needless output is found.
    std::set<std::pair<int, int>> written;
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_CONTEXT(i + 1 < bytes.size() && bytes[i + 1] == '[', bytes, i);
        // Parameters are digits and semicolons, and the first other byte is taken as the final
        // one. A private sequence such as ESC [ ? 25 l therefore has '?' as its final byte and
        // fails in control.
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        // The final byte must be in the same string: the model keeps no half-read sequence from
        // one play to the next, so every update has to end on a complete sequence.
        ASSERT_CONTEXT(end < bytes.size(), bytes, i);
        control(bytes.substr(i + 2, end - i - 2), bytes[end], bytes, i);
        i = end + 1;
        ++sequences_;
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[i]);
      // Control bytes and DEL fail, among them carriage return and line feed, so the painter can
      // place text by cursor moves only.
      ASSERT_CONTEXT(lead >= 0x20 && lead != 0x7F, bytes, i);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // substr stops at the end of the bytes, so a character cut off there comes out too short and
      // decodeOne answers -1. The length rule above must stay the same as the one in decodeOne.
      const long character = decodeOne(bytes.substr(i, length));
      ASSERT_CONTEXT(character >= 0, bytes, i);
      ASSERT_CONTEXT(row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_, bytes, i);
      // Bold brightens a dark foreground when the cell is printed: bold with 31 is stored as 91.
      // If a dark colour follows a bright one without a 22, the cell is stored bright and the
      // comparison with the grid fails in the kBoldForBright style.
      const int foreground = bold_ && foreground_ >= 30 && foreground_ <= 37 ? foreground_ + 60 : foreground_;
      cell(row_, column_) = Shown{character, foreground, background_};
      written.insert({row_, column_});
      // The cursor stays on the last column instead of wrapping. Text that counted on a wrap would
      // overwrite that last cell and leave the next row undrawn.
      if (column_ < columns_) ++column_;
      i += length;
    }
    return written;
  }

  const Shown& at(int row, int column) const { return cells_[index(row, column)]; }
  int cursorMoves() const { return cursorMoves_; }
  int sequences() const { return sequences_; }
  int clears() const { return clears_; }
  // Clears the counters alone; the picture, the cursor and the colours stay, so an update played
  // afterwards is counted by itself but continues from the same terminal state.
  void resetCounts() { cursorMoves_ = sequences_ = clears_ = 0; }

 private:
  // Rows and columns count from 1 and the cells lie row by row: with 80 columns, row 4 column 33
  // is index 3 * 80 + 32 = 272. There is no range check, so callers must stay within the model's
  // size.
  std::size_t index(int row, int column) const { return static_cast<std::size_t>((row - 1) * columns_ + column - 1); }
  Shown& cell(int row, int column) { return cells_[index(row, column)]; }

  void control(const std::string& parameters, char final, const std::string& bytes, std::size_t at) {
    std::vector<int> numbers;
    std::size_t start = 0;
    // The comparison is <= so that an empty parameter string still yields one field, read as 0:
    // ESC [ m is then a reset. For "4;33" the fields are 4 and 33, and start ends at 5, past the
    // size of 4.
    while (start <= parameters.size()) {
      const std::size_t semicolon = std::min(parameters.find(';', start), parameters.size());
      const std::string field = parameters.substr(start, semicolon - start);
      numbers.push_back(field.empty() ? 0 : std::stoi(field));
      start = semicolon + 1;
    }
    if (final == 'H') {
      ASSERT_CONTEXT(numbers.size() == 2, bytes, at);
      // A move outside the screen is pulled to its edge. Such a mistake is not reported here but
      // by the cells then written in the wrong place.
      row_ = std::clamp(numbers[0], 1, rows_);
      column_ = std::clamp(numbers[1], 1, columns_);
      ++cursorMoves_;
    } else if (final == 'J') {
      ASSERT_CONTEXT(numbers == std::vector<int>{2}, bytes, at);
      // Erasing fills the screen with the colours in force and leaves the cursor where it was. A
      // clear sent before the colours are reset would leave blanks in the old background.
      for (Shown& shown : cells_) shown = Shown{' ', foreground_, background_};
      ++clears_;
    } else if (final == 'm') {
      // The codes take effect from left to right, so one sequence can end the bold and set a
      // colour, as 22;30 does.
      for (const int n : numbers) {
        if (n == 0) {
          foreground_ = 39;
          background_ = 49;
          bold_ = false;
        } else if (n == 22) {
          bold_ = false;
        } else if (n >= 90 && n <= 97 && style_ == Style::kBoldForBright) {
          // 94 becomes 34 plus bold. The dark colours below leave bold_ as it is, so only 22 or 0
          // ends it.
          foreground_ = n - 60;
          bold_ = true;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          foreground_ = n;
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
          background_ = n;
        } else {
          // Any other code fails, 39 and 49 included: default colours may be reached through 0
          // only.
          ASSERT_CONTEXT(false, bytes, at);
        }
      }
    } else {
      ASSERT_CONTEXT(false, bytes, at);
    }
  }
#undef ASSERT_CONTEXT

  int rows_, columns_;
  std::vector<Shown> cells_;
  int row_ = 1, column_ = 1;
  Style style_;
  int foreground_ = 39, background_ = 49;
  bool bold_ = false;
  int cursorMoves_ = 0, sequences_ = 0, clears_ = 0;
};

Grid blankGrid() {
  Grid grid;
  // Black on white, the look of ordinary text, in all cells. The edits rely on it: text put in
  // these colours on an empty part of the grid changes characters but no colours.
  grid.fill(Cell{' ', 0, 15});
  return grid;
}

Cell& cellOf(Grid& grid, int row, int column) {
  // The grid always has kColumns cells to a row, whatever the terminal's width. The column is not
  // checked, so column 81 would be the first cell of the next row.
  return grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

void put(Grid& grid, int row, int column, std::string_view text, int foreground, int background) {
  // The length of the view decides where the text ends, not a NUL, so code 0 can be put into the
  // grid. Text running past column 80 would go on in the next row.
  for (const char c : text) {
    cellOf(grid, row, column++) = Cell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(foreground),
                                       static_cast<std::uint8_t>(background)};
  }
}

// Works out the expected look from kPalette and kCp437ToUnicode, not from the painter's own
// functions, so an error in those cannot hide itself. Codes 0 and 0xFF are expected as blanks, as
// in kUtf8.
TerminalModel::Shown expectedShown(const Cell& cell) {
  const std::uint8_t code = cell.character;
  const long character = code == 0 || code == 0xFF ? ' ' : static_cast<long>(kCp437ToUnicode[code]);
  return {character, kPalette[cell.foreground & 15].foreground, kPalette[cell.background & 15].background};
}

void expectShows(const TerminalModel& terminal, const Grid& grid, int rows = kRows, int columns = kColumns) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      // A fatal failure returns from this function only. Callers that go on afterwards wrap the
      // call in ASSERT_NO_FATAL_FAILURE, so that one wrong picture does not set off a row of later
      // failures.
      ASSERT_EQ(terminal.at(row, column),
                expectedShown(grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)]))
          << "cell " << row << "," << column;
    }
  }
}

std::set<std::pair<int, int>> differing(const Grid& a, const Grid& b) {
  std::set<std::pair<int, int>> cells;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
      if (!(a[i] == b[i])) cells.insert({row, column});
    }
  }
  return cells;
}

// A screen like the tool's: title and footer bands, some text, a button.
Grid startGrid() {
  Grid grid = blankGrid();
  // 6 characters of title and 74 blanks make 80, so the band covers its row exactly; the footer
  // does the same with 7 and 73.
  put(grid, 1, 1, std::string(" Title") + std::string(74, ' '), 15, 4);
  put(grid, 4, 4, "1  Primaire partitie", 0, 15);
  put(grid, 4, 33, " Aktief ", 0, 10);
  put(grid, 25, 1, std::string(" Footer") + std::string(73, ' '), 15, 4);
  return grid;
}

struct EditCase {
  const char* name;
  std::function<void(Grid&)> edit;
  int cursorMoves;  // how many cursor moves the update needs
};

const std::vector<EditCase> kEdits = {
    {"nothing", [](Grid&) {}, 0},
    {"one character", [](Grid& g) { cellOf(g, 6, 10).character = 'X'; }, 1},
    {"one cell's colours only", [](Grid& g) { cellOf(g, 6, 10).background = 12; }, 1},
    {"a button recoloured", [](Grid& g) { put(g, 4, 33, " Aktief ", 4, 15); }, 1},
    {"a button recoloured and the next one lit",
     [](Grid& g) {
       // The first button covers columns 33 to 40 and the second starts at 41, so the changed
       // cells form one run and a single cursor move is enough.
       put(g, 4, 33, " Aktief ", 4, 15);
       put(g, 4, 41, " Zichtbaar ", 0, 10);
     },
     1},
    {"two runs on one row",
     [](Grid& g) {
       put(g, 12, 3, "ab", 0, 15);
       put(g, 12, 40, "cd", 4, 15);
     },
     2},
    {"the end of one row and the start of the next",
     [](Grid& g) {
       // These two cells are neighbours in the grid's array but not on the screen: as the cursor
       // does not wrap, the second needs a move of its own.
       cellOf(g, 3, 80).character = 'e';
       cellOf(g, 4, 1).character = 's';
     },
     2},
    {"bright then dark text in one run",
     [](Grid& g) {
       // Bright and dark alternate within one run, so in the kBoldForBright style the bold must be
       // ended before "cd" and again before "gh".
       put(g, 12, 3, "ab", 14, 15);
       put(g, 12, 5, "cd", 0, 15);
       put(g, 12, 7, "ef", 12, 15);
       put(g, 12, 9, "gh", 4, 15);
     },
     1},
    {"the bottom-right cell",
     [](Grid& g) {
       cellOf(g, 25, 80) = Cell{'!', 14, 1};
     },
     1},
    {"top and bottom rows",
     [](Grid& g) {
       put(g, 1, 2, "X", 15, 4);
       // The footer already has an F in this cell, so only its colours change.
       put(g, 25, 2, "F", 0, 15);
     },
     2},
    {"code page 437 graphics",
     [](Grid& g) { put(g, 13, 3, std::string("\xc9\xcd\xbb\xb3\x01\x7f\xdb\xe1\x00\xff", 10), 7, 0); }, 1},
    {"every cell",
     [](Grid& g) {
       g.fill(Cell{'#', 1, 14});
     },
     25},
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTest : public ::testing::TestWithParam<EditCase> {};

// After the first full picture, each edit sends exactly the changed cells,
// with no more cursor moves than the runs of changed cells need.
TEST_P(EditTest, SendsExactlyTheChangedCells) {
  for (const auto style : {TerminalModel::Style::kXterm, TerminalModel::Style::kBoldForBright}) {
    SCOPED_TRACE(style == TerminalModel::Style::kXterm ? "xterm" : "bright as bold");
    TerminalPainter painter;
    TerminalModel terminal(kRows, kColumns, style);
    const Grid before = startGrid();
    // The first update draws the whole grid, which brings painter and model to the same picture,
    // cursor and colours. The edit below is measured against that state, so its counts start from
    // zero after resetCounts.
    terminal.play(painter.update(before));
    ASSERT_NO_FATAL_FAILURE(expectShows(terminal, before));
    terminal.resetCounts();

    Grid after = before;
    GetParam().edit(after);
    const std::string bytes = painter.update(after);
    const auto written = terminal.play(bytes);
    ASSERT_NO_FATAL_FAILURE(expectShows(terminal, after));
    // Equality works both ways: a changed cell that was not sent and an unchanged one that was
    // both fail.
    EXPECT_EQ(written, differing(before, after));
    EXPECT_EQ(terminal.cursorMoves(), GetParam().cursorMoves);
    EXPECT_EQ(terminal.clears(), 0);
    // Sequences without text would also leave written empty, so an edit that changes nothing is
    // checked on the bytes themselves.
    if (written.empty()) {
      EXPECT_EQ(bytes, "");
    }
    EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos) << "the picture never relies on line ends";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, EditTest, ::testing::ValuesIn(kEdits), [](const auto& info) {
  std::string name;
  // gtest accepts only letters, digits and underscores in these names, and they must differ within
  // the suite. Two case names that differ only in punctuation would collide here. The cast keeps
  // isalnum away from negative values, for which it is undefined.
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

TEST(Painter, FirstUpdateClearsAndDrawsEveryCell) {
  TerminalPainter painter;
  TerminalModel terminal;
  const Grid grid = startGrid();
  const std::string bytes = painter.update(grid);
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "starts with default colours and a clear";
  const auto written = terminal.play(bytes);
  EXPECT_EQ(written.size(), static_cast<std::size_t>(kRows * kColumns));
  expectShows(terminal, grid);
  EXPECT_EQ(terminal.cursorMoves(), kRows) << "one move per row";
}

TEST(Painter, NothingIsSentWhenNothingChanged) {
  TerminalPainter painter;
  const Grid grid = startGrid();
  painter.update(grid);
  EXPECT_EQ(painter.update(grid), "");
  EXPECT_EQ(painter.update(grid), "");
}

// The exact bytes of small updates: a move only where the cursor is not
// already, and only the colour that changes.
TEST(Painter, ExactBytesOfSmallUpdates) {
  // One painter serves all the steps, and each expected string depends on the cursor and colours
  // left by the step before. Changing or moving a step changes what the later ones must send.
  TerminalPainter painter;
  Grid grid = blankGrid();
  painter.update(grid);
  put(grid, 4, 33, "Akt", 15, 4);
  EXPECT_EQ(painter.update(grid), "\x1b[4;33H\x1b[97;41mAkt");
  put(grid, 4, 36, "i", 15, 4);
  EXPECT_EQ(painter.update(grid), "i") << "the cursor is already there, in these colours";
  put(grid, 4, 37, "ef", 0, 4);
  EXPECT_EQ(painter.update(grid), "\x1b[22;30mef")
      << "only the foreground changes; a dark one after a bright one ends the bold of terminals that show "
         "bright colours in bold";
  put(grid, 4, 39, "g", 4, 4);
  EXPECT_EQ(painter.update(grid), "\x1b[31mg") << "dark after dark: no bold to end";
  put(grid, 5, 1, "x", 4, 10);
  EXPECT_EQ(painter.update(grid), "\x1b[5;1H\x1b[102mx") << "only the background changes";
  // Three bytes in UTF-8 but one column on the screen. Foreground 4 on background 10 is still in
  // force, so no colour code is sent.
  put(grid, 5, 80, "\xdb", 4, 10);
  EXPECT_EQ(painter.update(grid), "\x1b[5;80H\xe2\x96\x88");
  put(grid, 6, 1, "y", 4, 10);
  EXPECT_EQ(painter.update(grid), "\x1b[6;1Hy") << "after the last column the cursor is moved, not wrapped";
}

// A terminal without colours: every colour role of the screen in
// attributes, so that each state keeps a look of its own.
TEST(Monochrome, EveryColourRoleHasItsAttributes) {
  // The code strings expected by the painter's test without colours follow from this table: 4 on
  // 15 is bold alone and appears there as <1>, 15 on 4 is reverse and bold as <5>, and 0 on 10
  // adds the underline as <7>.
  const struct {
    const char* role;
    int foreground;
    int background;
    int attributes;
  } roles[] = {
      {"text", 0, 15, 0},
      {"title, footer, button just activated, restore dialog", 15, 4, kReverse | kBold},
      {"button at rest, message", 4, 15, kBold},
      {"selection", 0, 10, kReverse | kBold | kUnderline},
      {"dialog button", 0, 3, kReverse | kBold},
      {"dialog button highlighted", 15, 12, kReverse | kBold | kUnderline},
      {"dialog shadow", 0, 7, 0},
      {"no role, on a dark background", 14, 1, kReverse},
      {"no role, on white", 2, 15, 0},
  };
  for (const auto& r : roles) {
    EXPECT_EQ(monochromeAttributes(r.foreground, r.background), r.attributes) << r.role;
  }
  // The states that must be told apart are.
  const int atRest = monochromeAttributes(4, 15), selected = monochromeAttributes(0, 10),
            pressed = monochromeAttributes(15, 4);
  EXPECT_TRUE(atRest != selected && selected != pressed && pressed != atRest);
  EXPECT_NE(monochromeAttributes(15, 12), monochromeAttributes(0, 3)) << "the dialog's two buttons";
  EXPECT_NE(monochromeAttributes(15, 12), monochromeAttributes(15, 4)) << "the dialog's highlight in its box";
  EXPECT_NE(monochromeAttributes(4, 15), monochromeAttributes(0, 15)) << "a message beside text";
}

// Without colours the painter sends the code of each cell's attributes where
// they change, and no colour at all.
TEST(Painter, WithoutColoursSendsTheAttributesOfTheCellsColours) {
  TerminalPainter painter;
  std::array<std::string, kAttributeCombinations> codes;
  for (int a = 0; a < kAttributeCombinations; ++a) codes[static_cast<std::size_t>(a)] = "<" + std::to_string(a) + ">";
  painter.setMonochrome(codes);
  Grid grid = blankGrid();
  const std::string first = painter.update(grid);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J\x1b[1;1H<0> ", 0), 0u);
  // The clear and the first move take 4 + 4 + 6 = 14 bytes, so the expected <0> begins at index 14
  // and the search for a second code starts just behind its '<'.
  EXPECT_EQ(first.find('<', 15), std::string::npos) << "one attribute code for a screen of text";
  const std::regex rendition("\x1b\\[[0-9;]*m");
  EXPECT_EQ(std::distance(std::sregex_iterator(first.begin(), first.end(), rendition), std::sregex_iterator()), 1)
      << "no SGR but the clear's";
  put(grid, 4, 33, "Akt", 0, 10);
  EXPECT_EQ(painter.update(grid), "\x1b[4;33H<7>Akt") << "the selection";
  put(grid, 4, 36, "i", 0, 10);
  EXPECT_EQ(painter.update(grid), "i") << "the same attributes: no code";
  put(grid, 4, 37, "ef", 4, 15);
  EXPECT_EQ(painter.update(grid), "<1>ef") << "a button at rest";
  put(grid, 4, 39, "g", 15, 4);
  EXPECT_EQ(painter.update(grid), "<5>g") << "a button just activated";
  // 0 on 3 and the 15 on 4 before it both give reverse and bold, so the painter must compare
  // attributes here and not colours.
  put(grid, 4, 40, "h", 0, 3);
  EXPECT_EQ(painter.update(grid), "h") << "other colours, the same attributes: no code";
  put(grid, 4, 41, "k", 0, 15);
  EXPECT_EQ(painter.update(grid), "<0>k");
  painter.forget();
  EXPECT_EQ(painter.update(grid).rfind("\x1b[0m\x1b[2J\x1b[1;1H<0> ", 0), 0u)
      << "after a clear the attributes are set anew";
}

TEST(Painter, ForgetDrawsEverythingAgain) {
  TerminalPainter painter;
  TerminalModel terminal;
  const Grid grid = startGrid();
  terminal.play(painter.update(grid));
  // Played on the model without the painter's knowledge. Until forget is called, the painter still
  // takes its old picture to be on the screen and would send nothing for the same grid.
  terminal.play("\x1b[0m\x1b[2J");  // the terminal lost its picture
  terminal.resetCounts();
  painter.forget();
  const auto written = terminal.play(painter.update(grid));
  EXPECT_EQ(terminal.clears(), 1);
  EXPECT_EQ(written.size(), static_cast<std::size_t>(kRows * kColumns));
  expectShows(terminal, grid);
}

// A terminal that has become smaller gets the part of the grid that fits,
// and nothing is written outside it.
TEST(Painter, SmallerTerminalGetsThePartThatFits) {
  TerminalPainter painter;
  painter.setTerminalSize(20, 60);
  TerminalModel terminal(20, 60);
  Grid grid = startGrid();
  terminal.play(painter.update(grid));
  expectShows(terminal, grid, 20, 60);
  // The six characters cover columns 58 to 63, and a terminal of 60 columns takes the first three.
  // Row 22 below lies wholly outside its 20 lines.
  put(grid, 4, 58, "abcdef", 0, 15);
  put(grid, 22, 1, "hidden", 0, 15);
  const auto written = terminal.play(painter.update(grid));
  EXPECT_EQ(written, (std::set<std::pair<int, int>>{{4, 58}, {4, 59}, {4, 60}}));
  expectShows(terminal, grid, 20, 60);
}

// 24 lines: every row but the blank row 2, row r >= 3 on line r - 1, and an
// edit of a row after it lands one line up; 25 lines and more: row r on line r.
TEST(Painter, TwentyFourLinesLeaveOutRow2) {
  for (const int lines : {24, 25, 30}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    TerminalPainter painter;
    painter.setTerminalSize(lines, 80);
    TerminalModel terminal(lines, 80);
    Grid grid = startGrid();
    put(grid, 2, 1, "never", 0, 15);  // were row 2 sent, it would show
    const auto written = terminal.play(painter.update(grid));
    const int rowsShown = lines == 24 ? 24 : 25;
    EXPECT_EQ(written.size(), static_cast<std::size_t>(rowsShown * 80));
    // Indexed by terminal line, not by grid row, so that expectShows can compare it directly. With
    // 24 lines its last row stays unfilled and is not compared.
    Grid expected{};
    for (int line = 1; line <= rowsShown; ++line) {
      const int row = lines == 24 && line >= 2 ? line + 1 : line;
      std::copy_n(grid.begin() + (row - 1) * kColumns, kColumns, expected.begin() + (line - 1) * kColumns);
    }
    ASSERT_NO_FATAL_FAILURE(expectShows(terminal, expected, rowsShown, 80));
    put(grid, 6, 33, "X", 0, 15);
    const int line6 = lines == 24 ? 5 : 6;
    EXPECT_EQ(terminal.play(painter.update(grid)), (std::set<std::pair<int, int>>{{line6, 33}}));
  }
}

// After each update the cursor rests on the cell it was told (the
// selection's first cell), on its line in a terminal of 24 lines; no move
// when it is there already.
TEST(Painter, TheCursorRestsOnTheGivenCell) {
  for (const int lines : {25, 24}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    TerminalPainter painter;
    painter.setTerminalSize(lines, 80);
    painter.restCursorAt(4, 33);
    Grid grid = blankGrid();
    const int line4 = lines == 24 ? 3 : 4;
    const std::string first = painter.update(grid);
    const std::string atRest = "\x1b[" + std::to_string(line4) + ";33H";
    EXPECT_TRUE(first.ends_with(atRest)) << first.substr(first.size() - 12);
    put(grid, 4, 33, "A", 15, 4);
    // No move precedes the A, because the cursor already rests on that cell. Printing it moves the
    // cursor to column 34, hence the move back.
    EXPECT_EQ(painter.update(grid), "\x1b[97;41mA" + atRest) << "back to the cell after drawing it";
    painter.restCursorAt(6, 41);
    put(grid, 4, 33, "B", 15, 4);
    const int line6 = lines == 24 ? 5 : 6;
    EXPECT_EQ(painter.update(grid), "B\x1b[" + std::to_string(line6) + ";41H") << "the cursor was there already";
    put(grid, 6, 41, "C", 15, 4);
    EXPECT_EQ(painter.update(grid), "C\x1b[" + std::to_string(line6) + ";41H");
  }
}

TEST(TerminalRows, RowsAndLinesBothWays) {
  const TerminalRows lines24(24), lines25(25), lines23(23);
  // A line24 of 0 means that the row is not shown: that is row 2 at 24 lines, which therefore has
  // no way back through rowOf.
  const struct { int row, line24; } cases[] = {{1, 1}, {2, 0}, {3, 2}, {4, 3}, {24, 23}, {25, 24}};
  for (const auto& c : cases) {
    EXPECT_EQ(lines24.lineOf(c.row), c.line24) << c.row;
    if (c.line24 != 0) {
      EXPECT_EQ(lines24.rowOf(c.line24), c.row) << c.row;
    }
    EXPECT_EQ(lines25.lineOf(c.row), c.row);
    EXPECT_EQ(lines25.rowOf(c.row), c.row);
    EXPECT_EQ(lines23.lineOf(c.row), c.row) << "a smaller terminal shows the part that fits";
  }
  // The exact number does not matter, only that it lies beyond the grid, so that a line below the
  // picture is not taken for one of its rows.
  EXPECT_GT(lines24.rowOf(25), kRows) << "past the last line is past the last row";
}

}  // namespace
}  // namespace vastrel
