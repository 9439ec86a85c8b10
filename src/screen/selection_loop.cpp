// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/selection_loop.h"

#include <algorithm>

#include "screen/backup_panel.h"
#include "screen/message_place.h"
#include "screen/text_screen.h"

namespace vastrel {

namespace {

bool isActivation(Key key) { return key == kSpaceKey || key == kEnterKey; }

// The selection on row `row` of the hot spot, where the panel offers it.
std::optional<Selected> offeredOn(const BackupPanel& panel, const HotSpot& spot, int row) {
  const std::optional<Selected> selected = selectedOn(spot, row, panel.count());
  if (selected && offered(panel, *selected)) return selected;
  return std::nullopt;
}

// A row of the hot spot that lists a slot the keys may not land on (one in
// transit, whose row is blank): they pass over it to the next one beyond.
bool passedOver(const BackupPanel& panel, const HotSpot& spot, int row) {
  const std::optional<Selected> selected = selectedOn(spot, row, panel.count());
  return selected && selected->slot() && !offered(panel, *selected);
}

// Where an arrow key's way through the hot spot's rows ends, from `row` on
// in steps of `step`: the first row it may land on, passing over those it
// may not; a row past the hot spot's rows once it has passed over all the
// rest; none at a row it may neither land on nor pass over.
std::optional<int> walk(const BackupPanel& panel, const HotSpot& spot, int row, int step) {
  for (; row >= spot.firstRow && row <= spot.lastRow; row += step) {
    if (offeredOn(panel, spot, row)) return row;
    if (!passedOver(panel, spot, row)) return std::nullopt;
  }
  return row;
}

// Where an arrow key leads from the selection (see kHotSpots); it stays where
// the selection may not come.
Selected moved(const BackupPanel& panel, const Selected& from, char scanCode) {
  const HotSpot& spot = hotSpotFor(from.action);
  const std::optional<int> fromRow = rowOf(from, panel.count());
  if (!fromRow) return from;
  std::optional<Action> towards;
  const auto through = [&](int step, std::optional<Action> beyond) -> std::optional<Selected> {
    if (!standsOnRow(spot, *fromRow + step)) {
      towards = beyond;
      return std::nullopt;
    }
    const std::optional<int> row = walk(panel, spot, *fromRow + step, step);
    if (!row) return from;
    if (const std::optional<Selected> landed = offeredOn(panel, spot, *row)) return landed;
    towards = beyond;  // past every row it passed over
    return std::nullopt;
  };
  switch (scanCode) {
    case kScanUp:
      if (const std::optional<Selected> within = through(-spot.rowStep, spot.next.up)) return *within;
      break;
    case kScanDown:
      if (const std::optional<Selected> within = through(spot.rowStep, spot.next.down)) return *within;
      break;
    case kScanLeft:
      towards = spot.next.left;
      break;
    case kScanRight:
      towards = spot.next.right;
      break;
    default:
      return from;
  }
  if (!towards) return from;
  const HotSpot& to = hotSpotFor(*towards);
  const std::optional<int> row = walk(panel, to, std::clamp(*fromRow, to.firstRow, to.lastRow), to.rowStep);
  if (!row) return from;
  return offeredOn(panel, to, *row).value_or(from);
}

// The selection as it stands on the panel shown now: a backup row keeps its
// place when the list changed under it since the selection was last shown
// (none where its row lists no slot any more); the rest stay as they are.
std::optional<Selected> keptInPlace(const BackupPanel& panel, const Selection& selection) {
  const Selected& current = selection.current;
  if (!current.slot() || !selection.listed) return current;
  const std::optional<int> row = rowOf(current, *selection.listed);
  if (!row) return std::nullopt;
  return selectedOn(hotSpotFor(current.action), *row, panel.count());
}

// The selection survives from one cycle to the next; when the panel no
// longer offers it, it goes back to the start: entry 1's state, or where the
// partition rows are not offered, the newest backup listed that can be put
// back.
void placeSelection(const BackupPanel& panel, Selection& selection) {
  const std::optional<Selected> kept = keptInPlace(panel, selection);
  selection.listed = panel.count();
  if (kept && offered(panel, *kept)) {
    selection.current = *kept;
    return;
  }
  selection.current = kStartSelection;
  if (panel.entriesOffered) return;
  const HotSpot& rows = hotSpotFor(Action::kRestoreBackup);
  for (int row = rows.firstRow; row <= rows.lastRow; row += rows.rowStep) {
    if (const std::optional<Selected> newest = offeredOn(panel, rows, row)) {
      selection.current = *newest;
      return;
    }
  }
}

// The cells the selection is drawn on. It is drawn only as placeSelection
// left it, or as the pointer and the keys moved it: offered, or the start
// selection, and so always on a row of its hot spot.
Span cellsOf(const BackupPanel& panel, const Selected& selected) {
  return spanOf(selected, panel.count()).value_or(Span{});
}

Choice ended(Key key, int status) { return Choice{.key = key, .end = status, .chosen = std::nullopt}; }

}  // namespace

void PollPause::afterPoll(bool keyFound, const PointerState& pointer) {
  const bool idle =
      polledBefore_ && !keyFound && pointer == lastPointer_ && screen_.changeCount() == changesAtLastPause_;
  polledBefore_ = true;
  lastPointer_ = pointer;
  if (keyFound) {
    // The key is acted on at once; the passes after it pause again.
  } else if (idle && deadline_) {
    const std::int64_t left = *deadline_ - screen_.monotonicMilliseconds();
    if (left > 0) screen_.waitForInputAtMost(static_cast<int>(std::min<std::int64_t>(left, kBusyRetryMilliseconds)));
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

bool offered(const BackupPanel& panel, const Selected& selected) {
  switch (selected.action) {
    case Action::kToggleActive:
    case Action::kToggleHidden:
      return panel.entriesOffered;
    case Action::kNewBackup:
      return panel.hasRoom();
    case Action::kRestoreBackup: {
      const std::optional<SlotNumber> slot = selected.slot();
      return slot && panel.listsSlot(*slot);
    }
  }
  return false;
}

std::optional<Selected> hitTest(const BackupPanel& panel, int row, int column) {
  for (const HotSpot& spot : kHotSpots) {
    if (!covers(spot, row, column)) continue;
    if (const std::optional<Selected> selected = offeredOn(panel, spot, row)) return selected;
  }
  return std::nullopt;
}

bool inStopArea(int row, int column) { return row == kFooterRow && column >= kStopAreaColumn; }

Choice runSelectionLoop(TextScreen& screen, const BackupPanel& panel, Selection& selection, ActionMessage& message) {
  placeSelection(panel, selection);
  Key key = selection.lastKey;
  // Waiting for a busy disk, the loop ends about once a second for another look.
  std::optional<std::int64_t> lookAgainAt;
  if (panel.shows == BackupPanel::Shows::kNothing)
    lookAgainAt = screen.monotonicMilliseconds() + kBusyRetryMilliseconds;
  while (true) {
    Span shown = cellsOf(panel, selection.current);
    screen.redrawSpan(shown, isActivation(key) ? kPressedColours : kHoverColours);
    screen.restCursorAt(shown.row, shown.firstColumn);
    waitForRelease(screen);

    PointerState pointer;
    CellPosition cell;
    PollPause pause(screen, lookAgainAt);
    do {
      key = screen.pollKey();
      pointer = screen.pollMouse();
      pause.afterPoll(!key.none(), pointer);
      if (const std::optional<int> end = screen.endRequest()) return ended(key, *end);
      if (lookAgainAt && key.none() && pointer.buttons <= 0 && screen.monotonicMilliseconds() >= *lookAgainAt) {
        // The selection stays as it is shown: the next loop draws it the same.
        selection.lastKey = Key{};
        return Choice{.key = Key{}, .end = std::nullopt, .chosen = std::nullopt};
      }
      cell = TextScreen::pixelToCell(pointer.x, pointer.y);
      if (const std::optional<Selected> spot = hitTest(panel, cell.row, cell.column)) {
        selection.previous = shown;
        selection.current = *spot;
        shown = cellsOf(panel, selection.current);
      }
      screen.redrawSpan(shown, kHoverColours);
      screen.restCursorAt(shown.row, shown.firstColumn);
      if (selection.previous.row >= 1 && selection.previous != shown) {
        screen.redrawSpan(selection.previous, kNormalColours);
      }
    } while (key.none() && pointer.buttons <= 0);

    screen.redrawSpan(shown, kNormalColours);
    eraseOnInput(screen, message);

    if (pointer.buttons != 0) {
      if (const std::optional<Selected> spot = hitTest(panel, cell.row, cell.column)) {
        selection.current = *spot;
        key = kSpaceKey;
      }
      if (inStopArea(cell.row, cell.column)) return ended(Key{}, 0);
    }
    if (key.isExtended()) selection.current = moved(panel, selection.current, key.scanCode());
    if (key == kEscapeKey) {
      selection.lastKey = key;
      return ended(key, 0);
    }
    if (isActivation(key)) {
      selection.lastKey = key;
      return Choice{.key = key, .end = std::nullopt, .chosen = selection.current};
    }
  }
}

}  // namespace vastrel
