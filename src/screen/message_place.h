// SPDX-License-Identifier: GPL-3.0-or-later
// The message place: an action's outcome, shown until the next key press or
// click erases it. The one place where the outcomes of the disk's steps and
// the refusals of the MBR's edits become screen texts.
#pragma once

#include <string_view>

#include "disk/drive_steps.h"
#include "model/mbr.h"

namespace vastrel {

class TextScreen;

// What the message place says: an action's outcome, from the step that gave
// it until the next key press or click; nothing while it is empty. The
// program keeps it, and the backup panel, on whose row 19 the place lies,
// draws it with every panel.
struct ActionMessage {
  std::string_view text;
};

// Empty when there is nothing to say (the step came to its end).
std::string_view messageOf(DiskOutcome outcome);
std::string_view messageOf(EditRefusal refusal);

// Draws the message the place says; nothing while it says nothing (the
// place then keeps the blanks that erased the last one).
void drawActionMessage(TextScreen& screen, const ActionMessage& message);
// The message place says `text` from now on, and shows it; nothing of a
// longer message it said before stays.
void showActionMessage(TextScreen& screen, ActionMessage& message, std::string_view text);
// The message of an outcome or a refusal, when it has one.
void showOutcome(TextScreen& screen, ActionMessage& message, DiskOutcome outcome);
void showOutcome(TextScreen& screen, ActionMessage& message, EditRefusal refusal);
// Empties the message place before the next key or click would.
void eraseActionMessage(TextScreen& screen, ActionMessage& message);
// Empties it at a key press or click (the selection loop): blanks in the
// colours of a hot spot at rest, which stay set.
void eraseOnInput(TextScreen& screen, ActionMessage& message);

}  // namespace vastrel
