// SPDX-License-Identifier: GPL-3.0-or-later
// The window's title: what the task bar and the window switcher call it.
#pragma once

#include <string>
#include <string_view>

namespace vastrel {

// "Vastrel MBR-Tool" for drive 0 (file empty); "Vastrel MBR-Tool: NAME" for
// an image, NAME being the file's base name as the system gives it, each
// control character shown as '?'. When a symbolic link led from file to
// another path (linkTarget), NAME names both: "TARGET (through FILE)", each
// by its base name. A base name begins after the last of `separators`, the
// characters that end a folder's name in the platform's paths ("/" on
// POSIX systems; "/\\:" on Windows, where a drive letter's colon ends one too).
std::string windowTitle(std::string_view separators, std::string_view file, std::string_view linkTarget = {});

}  // namespace vastrel
