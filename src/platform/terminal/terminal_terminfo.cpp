// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "core/escape_controls.h"
#include "core/messages.h"

namespace vastrel {

namespace {

// With 8 colours or more the screen is shown with the 16-colour sequences:
// every terminal in use shows the bright ones, even where terminfo says 8.
constexpr int kLeastColours = 8;

// CAN: it cancels a sequence that a signal may have cut in half.
constexpr char kCancel[] = "\x18";

// xterm's sequences for what terminfo may have no entry for.
constexpr char kXtermNoWrap[] = "\x1b[?7l";
constexpr char kXtermWrap[] = "\x1b[?7h";
constexpr char kXtermPasteOn[] = "\x1b[?2004h";
constexpr char kXtermPasteOff[] = "\x1b[?2004l";
// Presses and releases (1000) in SGR form (1006).
constexpr char kXtermSgrMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kXtermSgrMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// Every motion (1003) and focus reports (1004): no terminfo entries exist.
constexpr char kAnyMotionOn[] = "\x1b[?1003h";
constexpr char kAnyMotionOff[] = "\x1b[?1003l";
constexpr char kFocusOn[] = "\x1b[?1004h";
constexpr char kFocusOff[] = "\x1b[?1004l";
constexpr char kXtermDefaultColours[] = "\x1b[0m";
constexpr char kXtermClear[] = "\x1b[H\x1b[2J";

// A string capability, or "" when the entry has none.
std::string text(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers 0 for an absent or cancelled capability, (char*)-1 for a
  // name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  return value;
}

std::string textOr(const char* name, const char* fallback) {
  std::string value = text(name);
  return value.empty() ? std::string(fallback) : value;
}

// The SGR mouse switch of the entry's XM (1 on, 0 off), else xterm's.
std::string sgrMouse(bool on) {
  const std::string format = text("XM");
  if (format.empty()) return on ? kXtermSgrMouseOn : kXtermSgrMouseOff;
  const char* value = tiparm(format.c_str(), on ? 1 : 0);
  return value != nullptr ? std::string(value) : std::string(on ? kXtermSgrMouseOn : kXtermSgrMouseOff);
}

}  // namespace

TerminfoScreen readTerminfo(int descriptor) {
  TerminfoScreen screen;
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  const std::string cannot = tr("the terminal cannot show the screen, and the window needs a display");
  if (name.empty()) {
    screen.problem = fill(tr("TERM is not set: %s"), {cannot});
    return screen;
  }
  int status = 0;
  // With a status to fill in, setupterm reports rather than prints.
  if (setupterm(name.c_str(), descriptor, &status) != OK) {
    screen.problem = fill(tr("the terminal type '%s' is unknown here: %s"), {escapeControls(name), cannot});
    return screen;
  }
  const std::string cursorAddress = text("cup");
  const int colours = tigetnum("colors");
  if (tigetflag("hc") > 0 || cursorAddress.empty() || colours < kLeastColours) {
    screen.problem = fill(tr("the terminal type '%s' has no cursor addressing or fewer than 8 colours: %s"),
                          {escapeControls(name), cannot});
    return screen;
  }
  screen.usable = true;
  screen.enter = text("smcup") + text("civis") + textOr("rmam", kXtermNoWrap) + sgrMouse(true) + kAnyMotionOn +
                 kFocusOn + textOr("BE", kXtermPasteOn);
  screen.clear = textOr("sgr0", kXtermDefaultColours) + textOr("clear", kXtermClear);
  screen.leave = std::string(kCancel) + textOr("BD", kXtermPasteOff) + kFocusOff + kAnyMotionOff + sgrMouse(false) +
                 screen.clear + textOr("smam", kXtermWrap) + textOr("cnorm", "") + text("rmcup");
  screen.moveTo = [cursorAddress](int line, int column) {
    const char* value = tiparm(cursorAddress.c_str(), line - 1, column - 1);
    return value != nullptr ? std::string(value) : std::string();
  };
  return screen;
}

}  // namespace vastrel
