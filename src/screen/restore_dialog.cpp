// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/restore_dialog.h"

#include <cctype>
#include <string>

#include "driver/program.h"
#include "screen/layout.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

constexpr int kHighlightedCell = kDialogHighlightColours.foreground + 256 * kDialogHighlightColours.background;  // 3087

std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

void highlight(TextScreen& screen, bool yes) {
  screen.moveCursor(kButtonRow, kYesFirstColumn);
  if (yes) {
    screen.setColors(kDialogHighlightColours);
  } else {
    screen.setColors(kDialogButtonColours);
  }
  screen.printText(kYesButton);
  screen.moveCursor(0, kNoFirstColumn);
  if (yes) {
    screen.setColors(kDialogButtonColours);
  } else {
    screen.setColors(kDialogHighlightColours);
  }
  screen.printText(kNoButton);
}

void drawDialog(TextScreen& screen) {
  screen.moveCursor(kBoxTopRow, 0);
  screen.setColors(kDialogColours);
  for (int row = kBoxTopRow; row <= kBoxBottomRow; ++row) {
    screen.moveCursor(0, kBoxColumn);
    if (row == kQuestionRow) {
      screen.printText(kRestoreQuestion, true);
    } else if (row == kButtonRow) {
      screen.printText(blanks(kYesMargin));
      screen.setColors(kDialogButtonColours);
      screen.printText(kYesButton);
      screen.setColors(kUnchanged, kDialogColours.background);
      screen.printText(blanks(kButtonGap));
      screen.setColors(kDialogHighlightColours);
      screen.printText(kNoButton);
      screen.setColors(kDialogColours);
      screen.printText(blanks(kNoMargin), true);
    } else {
      screen.printText(blanks(kBoxWidth), true);
    }
  }
  screen.redrawSpan(kShadowRow, kBoxColumn + 1, kBoxWidth - 2, kShadowColours.foreground, kShadowColours.background);
  for (int row = kQuestionRow; row <= kShadowRow; ++row) {
    screen.redrawSpan(row, kShadowColumn, 0, kShadowColours.foreground, kShadowColours.background);
  }
}

std::string upperCased(std::string key) {
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return key;
}

bool onYes(const CellPosition& cell) {
  return cell.row == kButtonRow && cell.column >= kYesFirstColumn && cell.column <= kYesLastColumn;
}
bool onNo(const CellPosition& cell) {
  return cell.row == kButtonRow && cell.column >= kNoFirstColumn && cell.column <= kNoLastColumn;
}

}  // namespace

bool confirmRestore(Program& program) {
  TextScreen& screen = program.screen;
  drawDialog(screen);

  waitForRelease(screen);

  PointerState pointer;
  CellPosition cell;
  PollPause pause(screen);
  while (true) {
    do {
      program.keyString = screen.pollKey();
      pointer = screen.pollMouse();
      pause.afterPoll(!program.keyString.empty(), pointer);
      if (screen.endRequest()) return false;
      cell = TextScreen::pixelToCell(pointer.x, pointer.y);
      if (onYes(cell)) highlight(screen, true);
      if (onNo(cell)) highlight(screen, false);
    } while (program.keyString.empty() && pointer.buttons <= 0);

    if (program.keyString.size() == 2) {
      if (program.keyString[1] == kScanRight) highlight(screen, false);
      if (program.keyString[1] == kScanLeft) highlight(screen, true);
    }
    const std::string upper = upperCased(program.keyString);
    if (program.keyString == kSpaceKey || program.keyString == kEscapeKey || program.keyString == kEnterKey ||
        upper == "J" || upper == "N" || pointer.buttons > 0) {
      break;
    }
  }

  if (pointer.buttons > 0) {
    if (onYes(cell)) program.keyString.assign(1, 'J');
    if (onNo(cell)) program.keyString.assign(1, 'N');
  }
  if ((program.keyString == kSpaceKey || program.keyString == kEnterKey) &&
      screen.readCell(kButtonRow, kYesFirstColumn, true) == kHighlightedCell) {
    program.keyString.assign(1, 'J');
  }
  return upperCased(program.keyString) == "J";
}

void closeRestoreDialog(Program& program) {
  TextScreen& screen = program.screen;
  program.keyString.clear();
  screen.moveCursor(kBoxTopRow, 0);
  screen.setColors(kTextColours);
  screen.moveCursor(0, kBoxColumn);
  screen.printText(blanks(kBoxWidth), true);
  for (int row = kQuestionRow; row <= kShadowRow; ++row) {
    screen.moveCursor(0, kBoxColumn);
    screen.printText(blanks(kBoxWidth + 1), true);
  }
}

}  // namespace vastrel
