// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 character screen: a grid of cells, the cursor with its
// pending scroll, the current colours, the key queue and the pointer. The
// grid is what the program drew, never what it knows: every decision comes
// from the state it was drawn from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/colours.h"
#include "core/geometry.h"
#include "core/keys.h"
#include "screen/display.h"

namespace vastrel {

struct CellPosition {
  int column = 0;
  int row = 0;
  bool operator==(const CellPosition&) const = default;
};

class TextScreen {
 public:
  explicit TextScreen(Display& display);

  void openTextScreen();
  void setColors(int foreground, int background = kUnchanged);
  void setColors(Colours colours) { setColors(colours.foreground, colours.background); }
  void moveCursor(int row, int column);
  void clearScreen();
  void printText(std::string_view text, bool newLine = false);
  void printNewLine();
  void printNumber(double number, bool newLine = false);
  void printPicture(std::string_view picture, std::int64_t number);
  int readCell(int row, int column, bool colours) const;
  // The span's cells in these colours, their characters as they are; the
  // cursor ends after the span, the colours stay set.
  void redrawSpan(const Span& span, Colours colours);
  // Where a terminal's cursor rests after the frames from now on.
  void restCursorAt(int row, int column);
  // The oldest key that waits, or none.
  Key pollKey();
  PointerState pollMouse();
  static CellPosition pixelToCell(int x, int y);
  void sleepMilliseconds(int milliseconds);
  void waitForKey();
  // Blocks until input may have arrived (a key, a pointer change, a close
  // request, a signal), with no timer; then takes in what came.
  void waitForInput();
  // The same for at most `milliseconds`.
  void waitForInputAtMost(int milliseconds);
  // The display's clock (Display::monotonicMilliseconds).
  std::int64_t monotonicMilliseconds() { return display_.monotonicMilliseconds(); }
  // Counts every change of a cell: equal counts, an unchanged screen.
  std::uint64_t changeCount() const { return changeCount_; }
  // The exit status that something outside asked the program to end with
  // (Display::endRequest), once the display has said so. From then on the
  // screen calls the display no more: polls find no key and no pointer, and
  // waits return at once, so that every loop of the program returns and the
  // program ends where its main cycle returns.
  std::optional<int> endRequest() const { return endRequest_; }

  // For tests and back ends.
  const Grid& grid() const { return grid_; }
  const Cell& cell(int row, int column) const { return grid_[index(row, column)]; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  bool pendingScroll() const { return pendingScroll_; }

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void putCharacter(std::uint8_t character);
  void setCell(int row, int column, Cell cell);
  void scrollUp();
  void showChanges();
  void gatherInput();
  // True once the display has said that something outside asked the
  // program to end (asked before and after every call of the display).
  bool askedToEnd();

  Display& display_;
  Grid grid_{};
  bool changed_ = true;
  std::uint64_t changeCount_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = kBlack;
  int background_ = kBlack;
  bool pendingScroll_ = false;
  KeyQueue keys_;
  bool keyArrived_ = false;
  std::optional<int> endRequest_;
};

}  // namespace vastrel
