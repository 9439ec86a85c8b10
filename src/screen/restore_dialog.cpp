// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/restore_dialog.h"

#include <cctype>
#include <string>

#include "screen/layout.h"
#include "screen/selection_loop.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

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
  screen.redrawSpan(Span{kShadowRow, kBoxColumn + 1, kShadowColumn - 1}, kShadowColours);
  for (int row = kQuestionRow; row <= kShadowRow; ++row) {
    screen.redrawSpan(Span{row, kShadowColumn, kShadowColumn}, kShadowColours);
  }
}

// True for the letter typed in either case.
bool isLetter(Key key, char upper) {
  return key.typesCharacter() && std::toupper(static_cast<unsigned char>(key.character())) == upper;
}

bool onYes(const CellPosition& cell) {
  return cell.row == kButtonRow && cell.column >= kYesFirstColumn && cell.column <= kYesLastColumn;
}
bool onNo(const CellPosition& cell) {
  return cell.row == kButtonRow && cell.column >= kNoFirstColumn && cell.column <= kNoLastColumn;
}

}  // namespace

bool confirmRestore(TextScreen& screen) {
  drawDialog(screen);
  bool yesHighlighted = false;  // Nee is, as the dialog opens
  const auto highlightYes = [&screen, &yesHighlighted](bool yes) {
    highlight(screen, yes);
    yesHighlighted = yes;
  };

  waitForRelease(screen);

  Key key;
  PointerState pointer;
  CellPosition cell;
  PollPause pause(screen);
  while (true) {
    do {
      key = screen.pollKey();
      pointer = screen.pollMouse();
      pause.afterPoll(!key.none(), pointer);
      if (screen.endRequest()) return false;
      cell = TextScreen::pixelToCell(pointer.x, pointer.y);
      if (onYes(cell)) highlightYes(true);
      if (onNo(cell)) highlightYes(false);
    } while (key.none() && pointer.buttons <= 0);

    if (key == kRightKey) highlightYes(false);
    if (key == kLeftKey) highlightYes(true);
    if (key == kSpaceKey || key == kEscapeKey || key == kEnterKey || isLetter(key, 'J') || isLetter(key, 'N') ||
        pointer.buttons > 0) {
      break;
    }
  }

  if (pointer.buttons > 0) {
    if (onYes(cell)) key = Key::typed('J');
    if (onNo(cell)) key = Key::typed('N');
  }
  if ((key == kSpaceKey || key == kEnterKey) && yesHighlighted) key = Key::typed('J');
  return isLetter(key, 'J');
}

void closeRestoreDialog(TextScreen& screen, Selection& selection) {
  selection.lastKey = {};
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
