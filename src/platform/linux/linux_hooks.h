// SPDX-License-Identifier: GPL-3.0-or-later
// The hooks the Linux programs' main() is given.
#pragma once

#include "program/platform_hooks.h"

namespace vastrel {

// The environment rebuilt as root and the messages in the user's language
// first, then messages on stdout and stderr, FILE checked with stat(2), drive
// 0 found by this machine's rules, the read-only disk and export files of
// Linux, and the launch of the window or the terminal.
const PlatformHooks& linuxHooks();

}  // namespace vastrel
