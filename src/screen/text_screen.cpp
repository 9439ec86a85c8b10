// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/text_screen.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace vastrel {

TextScreen::TextScreen(Display& display) : display_(display) {}

void TextScreen::openTextScreen() {
  grid_.fill(Cell{});
  changed_ = true;
  ++changeCount_;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  pendingScroll_ = false;
}

void TextScreen::setColors(int foreground, int background) {
  if (foreground != kUnchanged) foreground_ = foreground;
  if (background != kUnchanged) background_ = background;
}

void TextScreen::moveCursor(int row, int column) {
  if (row < 0 || row > kRows || column < 0 || column > kColumns) return;
  if (row != 0) cursorRow_ = row;
  if (column != 0) cursorColumn_ = column;
  pendingScroll_ = false;
}

void TextScreen::clearScreen() {
  const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) setCell(row, column, blank);
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  pendingScroll_ = false;
}

void TextScreen::setCell(int row, int column, Cell cell) {
  Cell& target = grid_[index(row, column)];
  if (target == cell) return;
  target = cell;
  changed_ = true;
  ++changeCount_;
}

void TextScreen::scrollUp() {
  for (int row = 1; row < kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) setCell(row, column, cell(row + 1, column));
  }
  const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  for (int column = 1; column <= kColumns; ++column) setCell(kRows, column, blank);
}

// A print that starts while a scroll is pending first scrolls and then goes on
// from the start of the bottom row.
static constexpr int kLastRow = kRows;

void TextScreen::putCharacter(std::uint8_t character) {
  if (pendingScroll_) {
    scrollUp();
    cursorRow_ = kLastRow;
    cursorColumn_ = 1;
    pendingScroll_ = false;
  }
  setCell(cursorRow_, cursorColumn_,
          Cell{character, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)});
  if (cursorColumn_ < kColumns) {
    ++cursorColumn_;
  } else if (cursorRow_ < kLastRow) {
    ++cursorRow_;
    cursorColumn_ = 1;
  } else {
    pendingScroll_ = true;  // stays on row 25, column 80
  }
}

void TextScreen::printText(std::string_view text, bool newLine) {
  for (char character : text) putCharacter(static_cast<std::uint8_t>(character));
  if (newLine) printNewLine();
}

void TextScreen::printNewLine() {
  if (pendingScroll_) {
    scrollUp();
    cursorRow_ = kLastRow;
    cursorColumn_ = 1;
    pendingScroll_ = false;
  }
  if (cursorRow_ < kLastRow) {
    ++cursorRow_;
    cursorColumn_ = 1;
  } else {
    cursorColumn_ = kColumns;
    pendingScroll_ = true;
  }
}

void TextScreen::printNumber(double number, bool newLine) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.16g", number);
  std::string text = digits;
  if (!std::signbit(number)) text.insert(text.begin(), ' ');
  printText(text, newLine);
}

void TextScreen::printPicture(std::string_view picture, std::int64_t number) {
  const auto first = picture.find('#');
  if (first == std::string_view::npos) {
    printText(picture);
    return;
  }
  auto last = first;
  while (last + 1 < picture.size() && picture[last + 1] == '#') ++last;
  const std::size_t field = last - first + 1;
  std::string digits = std::to_string(number);
  if (digits.size() < field) digits.insert(0, field - digits.size(), ' ');
  printText(picture.substr(0, first));
  printText(digits);
  printText(picture.substr(last + 1));
}

int TextScreen::readCell(int row, int column, bool colours) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  const Cell& c = cell(row, column);
  return colours ? c.foreground + 256 * c.background : c.character;
}

void TextScreen::redrawSpan(const Span& span, Colours colours) {
  setColors(colours);
  moveCursor(span.row, span.firstColumn);
  for (int c = span.firstColumn; c <= span.lastColumn; ++c) {
    const char character = static_cast<char>(readCell(span.row, c, false));
    printText(std::string_view(&character, 1));
  }
}

bool TextScreen::askedToEnd() {
  if (!endRequest_) endRequest_ = display_.endRequest();
  return endRequest_.has_value();
}

void TextScreen::restCursorAt(int row, int column) {
  if (!endRequest_) display_.restCursorAt(row, column);
}

void TextScreen::showChanges() {
  if (!changed_) return;
  if (askedToEnd()) return;
  display_.show(grid_);
  if (askedToEnd()) return;
  changed_ = false;
}

void TextScreen::gatherInput() {
  const auto before = keys_.size();
  if (askedToEnd()) return;
  display_.gatherInput(keys_);
  if (askedToEnd()) return;
  // However a display hands them over, no more than this many keys wait.
  while (keys_.size() > kMostWaitingKeys) keys_.pop_back();
  if (keys_.size() != before) keyArrived_ = true;
}

Key TextScreen::pollKey() {
  showChanges();
  gatherInput();
  keyArrived_ = false;
  if (endRequest_ || keys_.empty()) return {};
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

// The pointer is read before the changes are shown: whatever it reports was
// done before the user saw them. A wait for the release of a button held from
// before therefore never takes a click made on the screen it shows.
PointerState TextScreen::pollMouse() {
  gatherInput();
  if (endRequest_) return {};
  const PointerState pointer = display_.pointer();
  if (askedToEnd()) return {};
  showChanges();
  if (endRequest_) return {};
  return pointer;
}

CellPosition TextScreen::pixelToCell(int x, int y) {
  const auto floorDivide = [](int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); };
  return CellPosition{floorDivide(x, kCellWidth) + 1, floorDivide(y, kCellHeight) + 1};
}

void TextScreen::sleepMilliseconds(int milliseconds) {
  showChanges();
  if (askedToEnd()) return;
  display_.pause(milliseconds);
  if (askedToEnd()) return;
  gatherInput();
}

void TextScreen::waitForInput() {
  showChanges();
  if (askedToEnd()) return;
  display_.waitForInput();
  if (askedToEnd()) return;
  gatherInput();
}

void TextScreen::waitForInputAtMost(int milliseconds) {
  showChanges();
  if (askedToEnd()) return;
  display_.waitForInputAtMost(milliseconds);
  if (askedToEnd()) return;
  gatherInput();
}

void TextScreen::waitForKey() {
  showChanges();
  gatherInput();
  while (!keyArrived_) {
    if (askedToEnd()) break;
    display_.waitForInput();
    if (askedToEnd()) break;
    gatherInput();
  }
  keyArrived_ = false;
}

}  // namespace vastrel
