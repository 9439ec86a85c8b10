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

// Empty when there is nothing to say (the step came to its end).
std::string_view messageOf(DiskOutcome outcome);
std::string_view messageOf(EditRefusal refusal);

void showActionMessage(TextScreen& screen, std::string_view message);
// Blanks the message place before the next key or click would.
void eraseActionMessage(TextScreen& screen);
// The message of an outcome or a refusal, when it has one.
void showOutcome(TextScreen& screen, DiskOutcome outcome);
void showOutcome(TextScreen& screen, EditRefusal refusal);

}  // namespace vastrel
