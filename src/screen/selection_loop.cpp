// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/selection_loop.h"

#include <string>

#include "screen/backup_panel.h"
#include "screen/message_place.h"
#include "screen/partition_rows.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

constexpr int kBlank = ' ';
constexpr int kNoBackupsMark = kNoBackups[0];

constexpr Span kNewBackupSpan = spanOf(hotSpotFor(Action::kNewBackup), kPanelRow);
constexpr Span kFirstBackupRowSpan = spanOf(hotSpotFor(Action::kRestoreBackup), kPanelRow);
constexpr Span kLastStateSpan = spanOf(hotSpotFor(Action::kToggleActive), kLastPartitionRow);
constexpr Span kLastVisibilitySpan = spanOf(hotSpotFor(Action::kToggleHidden), kLastPartitionRow);

int characterAt(const Program& program, int row, int column) { return program.screen.readCell(row, column, false); }

void redraw(Program& program, const Span& span, Colours colours) { program.screen.redrawSpan(span, colours); }

bool isActivation(Key key) { return key == kSpaceKey || key == kEnterKey; }

void moveDown(Program& program) {
  Span& s = program.selection;
  s.row += 2;
  if (s.row > kBelowPartitionRows && s.column == kStateColumn && !program.noRoomFlag) s = kNewBackupSpan;
  if (s.column == kBackupRowColumn && characterAt(program, s.row, kDescriptionColumn) == kBlank) s.row -= 2;
  if (s.row > kBelowPartitionRows && s.column == kVisibilityColumn && !program.noRoomFlag) {
    s = kFirstBackupRowSpan;
    if (characterAt(program, kPanelRow, kDescriptionColumn) == kNoBackupsMark) s = kLastVisibilitySpan;
  }
  if (s.row == kPanelRow + 2 && s.column == kNewBackupColumn) s.row = kPanelRow;
  if (s.row > kBelowPartitionRows && program.noRoomFlag) s.row = kLastPartitionRow;
}

void moveUp(Program& program) {
  Span& s = program.selection;
  s.row -= 2;
  if (s.row < kFirstPartitionRow) s.row += 2;
  if (s.row == kBelowPartitionRows && s.column == kNewBackupColumn) s = kLastStateSpan;
  if (s.row == kBelowPartitionRows && s.column == kBackupRowColumn) s = kLastVisibilitySpan;
}

void moveLeft(Program& program) {
  Span& s = program.selection;
  if (s.column == kVisibilityColumn && s.row < kBelowPartitionRows) {
    s.column = kStateColumn;
    s.width = kStateWidth;
  }
  if (s.column == kBackupRowColumn) s = kNewBackupSpan;
}

void moveRight(Program& program) {
  Span& s = program.selection;
  if (s.column == kStateColumn && s.row < kBelowPartitionRows) {
    s.column = kVisibilityColumn;
    s.width = kVisibilityWidth;
  }
  if (s.column == kNewBackupColumn) {
    s.column = kBackupRowColumn;
    s.width = kBackupRowWidth;
    if (characterAt(program, s.row, kDescriptionColumn) == kNoBackupsMark) {
      s.column = kNewBackupColumn;
      s.width = kNewBackupWidth;
    }
  }
}

void applyArrow(Program& program, char scanCode) {
  switch (scanCode) {
    case kScanDown:
      return moveDown(program);
    case kScanUp:
      return moveUp(program);
    case kScanLeft:
      return moveLeft(program);
    case kScanRight:
      return moveRight(program);
    default:
      return;
  }
}

// The selection survives from one cycle to the next; when the current screen
// no longer offers the hot spot it names, it goes back to the start.
void dropVanishedSelection(Program& program) {
  const Span& s = program.selection;
  const bool vanished = (s.column == kBackupRowColumn && !panelListsRow(program, s.row)) ||
                        (s.column == kNewBackupColumn && program.noRoomFlag);
  if (vanished) program.selection = kStartSelection;
}

}  // namespace

void PollPause::afterPoll(bool keyFound, const PointerState& pointer) {
  const bool idle =
      polledBefore_ && !keyFound && pointer == lastPointer_ && screen_.changeCount() == changesAtLastPause_;
  polledBefore_ = true;
  lastPointer_ = pointer;
  if (keyFound) {
    // The key is acted on at once; the passes after it pause again.
  } else if (idle) {
    screen_.waitForInput();
  } else {
    screen_.sleepMilliseconds(kPollPauseMilliseconds);
  }
  changesAtLastPause_ = screen_.changeCount();
}

void waitForRelease(TextScreen& screen) {
  PollPause pause(screen);
  for (PointerState pointer; (pointer = screen.pollMouse()).buttons >= 1;) pause.afterPoll(false, pointer);
}

namespace {

// Whether the hot spot is there to choose on this row of the current screen.
bool offeredOnRow(const Program& program, const HotSpot& spot, int row) {
  switch (spot.action) {
    case Action::kToggleActive:
    case Action::kToggleHidden:
      return true;
    case Action::kNewBackup:
      return !program.noRoomFlag;
    case Action::kRestoreBackup: {
      const int mark = characterAt(program, row, kDescriptionColumn);
      return mark != kBlank && mark != kNoBackupsMark;
    }
  }
  return false;
}

}  // namespace

std::optional<Span> hitTest(const Program& program, int row, int column) {
  for (const HotSpot& spot : kHotSpots) {
    if (covers(spot, row, column) && offeredOnRow(program, spot, row)) return spanOf(spot, row);
  }
  return std::nullopt;
}

bool inStopArea(int row, int column) { return row == kFooterRow && column >= kStopAreaColumn; }

void showActionMessage(Program& program, std::string_view message) { showActionMessage(program.screen, message); }

std::optional<int> runSelectionLoop(Program& program) {
  TextScreen& screen = program.screen;
  dropVanishedSelection(program);
  while (true) {
    if (isActivation(program.key)) {
      redraw(program, program.selection, kPressedColours);
    } else {
      redraw(program, program.selection, kHoverColours);
    }
    screen.restCursorAt(program.selection.row, program.selection.column);
    waitForRelease(screen);

    PointerState pointer;
    CellPosition cell;
    PollPause pause(screen);
    do {
      program.key = screen.pollKey();
      pointer = screen.pollMouse();
      pause.afterPoll(!program.key.none(), pointer);
      if (const std::optional<int> end = screen.endRequest()) return end;
      cell = TextScreen::pixelToCell(pointer.x, pointer.y);
      if (const auto spot = hitTest(program, cell.row, cell.column)) {
        program.previousSelection = program.selection;
        program.selection = *spot;
      }
      redraw(program, program.selection, kHoverColours);
      screen.restCursorAt(program.selection.row, program.selection.column);
      if (program.previousSelection.row >= 1 && program.previousSelection != program.selection) {
        redraw(program, program.previousSelection, kNormalColours);
      }
    } while (program.key.none() && pointer.buttons <= 0);

    redraw(program, program.selection, kNormalColours);
    screen.moveCursor(kMessageRow, kMessageColumn);
    screen.printText(std::string(kMessageWidth, ' '), true);

    if (pointer.buttons != 0) {
      if (const auto spot = hitTest(program, cell.row, cell.column)) {
        program.selection = *spot;
        program.key = kSpaceKey;
      }
      if (inStopArea(cell.row, cell.column)) return 0;
    }
    if (program.key.isExtended()) applyArrow(program, program.key.scanCode());
    if (isActivation(program.key) || program.key == kEscapeKey) return std::nullopt;
  }
}

}  // namespace vastrel
