// SPDX-License-Identifier: GPL-3.0-or-later
// The few messages of the Windows programs (usage, bad use, no window).
#pragma once

#include <string>
#include <string_view>

namespace vastrel {

enum class MessageStream { kOut, kError };

// Writes the text to standard output or standard error. A window program has
// neither unless its starter passed them on; it then writes to the console it
// was started from, and without one shows the text in a message box.
void tell(MessageStream stream, std::string_view text);

// The system's text for a Windows error code (GetLastError), without the
// line break and full stop at its end.
std::string systemMessage(unsigned long code);

}  // namespace vastrel
