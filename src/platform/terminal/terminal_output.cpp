// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_output.h"

#include <algorithm>
#include <array>

#include "core/colours.h"

namespace vastrel {

namespace {

// The terminal colour (ANSI order: 0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white) of each of the eight PC base colours
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int number) { out += std::to_string(number); }

constexpr bool same(Colours a, Colours b) { return a.foreground == b.foreground && a.background == b.background; }

// The attributes of each colour role. Roles that share their colours share
// their attributes; should one of them get colours of its own, it needs a row
// of its own here.
struct MonochromeRole {
  Colours colours;
  int attributes;
};
constexpr MonochromeRole kMonochromeRoles[] = {
    {kTextColours, 0},
    {kNormalColours, kBold},
    {kHoverColours, kReverse | kBold | kUnderline},
    {kPressedColours, kReverse | kBold},
    {kDialogButtonColours, kReverse | kBold},
    {kDialogHighlightColours, kReverse | kBold | kUnderline},
    {kShadowColours, 0},
};
static_assert(same(kMessageColours, kNormalColours), "messages are shown as buttons at rest are: in bold");
static_assert(same(kTitleColours, kPressedColours) && same(kDialogColours, kPressedColours),
              "the title, the footer and the dialog are shown as a button just activated: in reverse and bold");

}  // namespace

int monochromeAttributes(int foreground, int background) {
  for (const MonochromeRole& role : kMonochromeRoles) {
    if (role.colours.foreground == (foreground & 15) && role.colours.background == (background & 15))
      return role.attributes;
  }
  // Colours of no role: in reverse on anything but the light backgrounds.
  const int colour = background & 15;
  return colour == kWhite || colour == kLightGrey ? 0 : kReverse;
}

int sgrForeground(int pcColour) {
  const int colour = pcColour & 15;
  return (colour < 8 ? 30 : 90) + kAnsiOfPc[static_cast<std::size_t>(colour & 7)];
}

int sgrBackground(int pcColour) { return sgrForeground(pcColour) + 10; }

void TerminalPainter::setTerminalSize(int rows, int columns) {
  lines_ = TerminalRows(rows);
  visibleLines_ = std::clamp(rows, 0, kRows);
  visibleColumns_ = std::clamp(columns, 0, kColumns);
}

void TerminalPainter::moveCursor(std::string& out, int line, int column) const {
  if (moveTo_) {
    out += moveTo_(line, column);
    return;
  }
  out += "\x1b[";
  appendNumber(out, line);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

std::string TerminalPainter::update(const Grid& grid) {
  std::string out;
  const bool everything = !known_;
  if (everything) {
    // Default colours, then clear: outside the grid the terminal keeps its own background.
    out += clear_;
    cursorRow_ = 0;
    cursorColumn_ = 0;
    foreground_ = -1;
    background_ = -1;
    attributes_ = -1;
  }
  for (int row = 1; row <= kRows; ++row) {
    const int line = lines_.lineOf(row);
    if (line == 0 || line > visibleLines_) continue;
    for (int column = 1; column <= visibleColumns_; ++column) {
      const std::size_t at = static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
      const Cell& cell = grid[at];
      if (!everything && cell == shown_[at]) continue;
      if (line != cursorRow_ || column != cursorColumn_) moveCursor(out, line, column);
      if (monochrome_) {
        const int attributes = monochromeAttributes(cell.foreground, cell.background);
        if (attributes != attributes_) {
          out += attributeCodes_[static_cast<std::size_t>(attributes)];
          attributes_ = attributes;
        }
      }
      const int foreground = sgrForeground(cell.foreground);
      const int background = sgrBackground(cell.background);
      if (!monochrome_ && (foreground != foreground_ || background != background_)) {
        out += "\x1b[";
        // The Linux console shows 90..97 as bold 30..37, and the bold stays:
        // a dark colour after a bright one switches it off (22) first.
        if (foreground != foreground_ && foreground < 90 && foreground_ >= 90) out += "22;";
        if (foreground != foreground_) appendNumber(out, foreground);
        if (foreground != foreground_ && background != background_) out += ';';
        if (background != background_) appendNumber(out, background);
        out += 'm';
        foreground_ = foreground;
        background_ = background;
      }
      out += utf8OfCp437(cell.character);
      cursorRow_ = line;
      // After the terminal's last column its cursor stays there or waits to
      // wrap, depending on the terminal: a later cell moves it explicitly.
      cursorColumn_ = column < visibleColumns_ ? column + 1 : 0;
    }
  }
  // The cursor rests on its cell when the frame changed anything, or the
  // cell is not where the cursor is.
  const int restLine = lines_.lineOf(restRow_);
  if (restLine >= 1 && restLine <= visibleLines_ && restColumn_ >= 1 && restColumn_ <= visibleColumns_ &&
      (restLine != cursorRow_ || restColumn_ != cursorColumn_)) {
    moveCursor(out, restLine, restColumn_);
    cursorRow_ = restLine;
    cursorColumn_ = restColumn_;
  }
  shown_ = grid;
  known_ = true;
  return out;
}

}  // namespace vastrel
