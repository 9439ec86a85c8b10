// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/message_place.h"

#include <string>

#include "screen/layout.h"
#include "screen/text_screen.h"
#include "screen/texts.h"

namespace vastrel {

std::string_view messageOf(DiskOutcome outcome) {
  switch (outcome) {
    case DiskOutcome::kDone:
    case DiskOutcome::kNotClaimed:
      return {};
    case DiskOutcome::kRestored:
      return kRestoredMessage;
    case DiskOutcome::kBusy:
      return kDiskBusyMessage;
    case DiskOutcome::kReadFailed:
    case DiskOutcome::kLockFailed:
    case DiskOutcome::kReplaced:
      return kReadFailedMessage;
    case DiskOutcome::kChanged:
      return kDiskChangedMessage;
    case DiskOutcome::kWriteFailed:
      return kWriteFailedMessage;
    case DiskOutcome::kDamaged:
      return kDamagedBackupMessage;
    case DiskOutcome::kReadOnly:
      return kReadOnlyMessage;
    case DiskOutcome::kOtherSectorSize:
      return kOtherSectorSizeMessage;
  }
  return {};
}

std::string_view messageOf(EditRefusal refusal) {
  switch (refusal) {
    case EditRefusal::kNone:
      return {};
    case EditRefusal::kGptProtective:
      return kGptRefusedMessage;
  }
  return {};
}

namespace {

// The message place's 18 cells, blank, in these colours; they stay set.
void blankPlace(TextScreen& screen, Colours colours) {
  screen.moveCursor(kMessageRow, kMessageColumn);
  screen.setColors(colours);
  screen.printText(std::string(kMessageWidth, ' '), true);
}

// The text from the first cell of the place, in the message colours, and
// blanks after it as far as `over` reached.
void printMessage(TextScreen& screen, std::string_view text, std::string_view over) {
  std::string cells(text);
  if (cells.size() < over.size()) cells.resize(over.size(), ' ');
  screen.moveCursor(kMessageRow, kMessageColumn);
  screen.setColors(kMessageColours);
  screen.printText(cells, true);
  screen.setColors(kTextColours);
}

}  // namespace

void drawActionMessage(TextScreen& screen, const ActionMessage& message) {
  if (!message.text.empty()) printMessage(screen, message.text, {});
}

void showActionMessage(TextScreen& screen, ActionMessage& message, std::string_view text) {
  // A shorter message leaves nothing of a longer one that stood before it.
  printMessage(screen, text, message.text);
  message.text = text;
}

void showOutcome(TextScreen& screen, ActionMessage& message, DiskOutcome outcome) {
  if (const std::string_view text = messageOf(outcome); !text.empty()) showActionMessage(screen, message, text);
}

void showOutcome(TextScreen& screen, ActionMessage& message, EditRefusal refusal) {
  if (const std::string_view text = messageOf(refusal); !text.empty()) showActionMessage(screen, message, text);
}

void eraseActionMessage(TextScreen& screen, ActionMessage& message) {
  message.text = {};
  blankPlace(screen, kTextColours);
}

void eraseOnInput(TextScreen& screen, ActionMessage& message) {
  message.text = {};
  blankPlace(screen, kNormalColours);
}

}  // namespace vastrel
