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

void showActionMessage(TextScreen& screen, std::string_view message) {
  screen.moveCursor(kMessageRow, kMessageColumn);
  screen.setColors(kMessageColours);
  screen.printText(message, true);
  screen.setColors(kTextColours);
}

void eraseActionMessage(TextScreen& screen) {
  screen.moveCursor(kMessageRow, kMessageColumn);
  screen.setColors(kTextColours);
  screen.printText(std::string(kMessageWidth, ' '), true);
}

namespace {

void showIfAny(TextScreen& screen, std::string_view message) {
  if (!message.empty()) showActionMessage(screen, message);
}

}  // namespace

void showOutcome(TextScreen& screen, DiskOutcome outcome) { showIfAny(screen, messageOf(outcome)); }

void showOutcome(TextScreen& screen, EditRefusal refusal) { showIfAny(screen, messageOf(refusal)); }

}  // namespace vastrel
