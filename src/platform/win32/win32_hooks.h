// SPDX-License-Identifier: GPL-3.0-or-later
// The hooks the Windows programs' main() is given.
#pragma once

#include "program/platform_hooks.h"

namespace vastrel {

// Messages through tell() (the console, else a message box), FILE checked by
// its attributes, drive 0 as \\.\PhysicalDrive0, the read-only disk and
// export files of Windows, and the launch of the window. English only.
const PlatformHooks& win32Hooks();

}  // namespace vastrel
