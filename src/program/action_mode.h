// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of the command line as the programs start them: drive 0 (or
// FILE) opened for writing, checked as at the screen's start-up, the steps
// carried out, and what they did printed, as text or as one JSON object.
#pragma once

#include <string>

#include "program/command_line.h"
#include "program/platform_hooks.h"

namespace vastrel {

// Exit status 0 when every step was done or found nothing to change (or, in
// a dry run, would be done); 1 when the disk cannot be read, a step was
// refused or failed (one line on the error stream naming the disk and the
// reason; the steps after it are not run), or a restore was asked for
// without --yes while standard input is no terminal (then nothing is read).
int runActions(Tool tool, const Invocation& invocation, const std::string& path, const PlatformHooks& platform);

}  // namespace vastrel
