// SPDX-License-Identifier: GPL-3.0-or-later
// The grid in a text terminal: a pure encoder from cells to the bytes that
// make an xterm-compatible terminal show them (cursor moves, SGR colours,
// UTF-8 characters), or a terminal without colours show them in attributes.
// It keeps a copy of what the terminal shows and sends only the cells that
// differ from it. No I/O.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/cp437.h"  // utf8OfCp437, the characters it sends
#include "platform/terminal/terminal_rows.h"
#include "screen/display.h"

namespace vastrel {

// SGR parameters of the 16 PC text colours. The PC palette and the terminal
// order their first eight colours differently (PC 1 is blue, terminal 1 is
// red); PC 8..15 are the bright colours 90..97 and 100..107.
int sgrForeground(int pcColour);
int sgrBackground(int pcColour);

// A terminal without colours (fewer than 8) shows the screen in attributes,
// chosen by the colour roles of core/colours.h so that every state stays
// visible: buttons at rest and messages in bold, the selection (and the
// dialog's highlighted button) in reverse, bold and underlined, a button just
// activated in reverse and bold, as are the title, the footer and the dialog;
// text in neither. A combination of these bits, 0 to 7:
enum MonochromeAttribute : int { kBold = 1, kUnderline = 2, kReverse = 4 };
inline constexpr int kAttributeCombinations = 8;
int monochromeAttributes(int foreground, int background);

class TerminalPainter {
 public:
  // Bytes that bring the terminal from what it shows to `grid`, sending only
  // the cells that differ; empty when nothing differs. The first call, and
  // the first after `forget`, clears the terminal and draws every cell.
  std::string update(const Grid& grid);
  // The terminal's picture is lost (resized, or written by someone else):
  // the next update draws everything again.
  void forget() { known_ = false; }
  // Rows and columns the terminal has: cells outside them are not sent
  // (a terminal that became smaller than the grid shows the part that fits).
  // With exactly 24 rows every row is sent but the blank row 2 (see
  // terminal_rows.h).
  void setTerminalSize(int rows, int columns);
  // How this terminal moves its cursor (line and column, from 1) and clears
  // to default colours (from terminfo); xterm's sequences until set.
  void setCodes(std::function<std::string(int, int)> moveTo, std::string clear) {
    moveTo_ = std::move(moveTo);
    clear_ = std::move(clear);
  }
  // The terminal has no colours: each cell is sent in the attributes of its
  // colours (monochromeAttributes), codes[a] switching to exactly the
  // attributes a, and no colour is ever sent.
  void setMonochrome(std::array<std::string, kAttributeCombinations> codes) {
    attributeCodes_ = std::move(codes);
    monochrome_ = true;
  }
  // The cell where the cursor is left after each update (0: wherever the
  // last cell sent left it).
  void restCursorAt(int row, int column) {
    restRow_ = row;
    restColumn_ = column;
  }
  // What the terminal shows, as far as this painter has sent it.
  const Grid& shown() const { return shown_; }
  bool hasShown() const { return known_; }

 private:
  void moveCursor(std::string& out, int line, int column) const;

  Grid shown_{};
  bool known_ = false;
  TerminalRows lines_;
  int visibleLines_ = kRows;
  std::function<std::string(int, int)> moveTo_;
  int restRow_ = 0;
  int restColumn_ = 0;
  std::string clear_ = "\x1b[0m\x1b[2J";
  int visibleColumns_ = kColumns;
  // The terminal's cursor (line and column) and colours as the bytes sent so far left them;
  // 0 and -1 for not known.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int foreground_ = -1;
  int background_ = -1;
  bool monochrome_ = false;
  std::array<std::string, kAttributeCombinations> attributeCodes_;
  int attributes_ = -1;  // as the bytes sent so far left them; -1 for not known
};

}  // namespace vastrel
