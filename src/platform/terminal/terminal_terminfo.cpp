// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "core/escape_controls.h"
#include "core/messages.h"

namespace vastrel {

namespace {

// With 8 colours or more the screen is shown with the 16-colour sequences:
// every terminal in use shows the bright ones, even where terminfo says 8.
// With fewer it is shown in attributes.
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

// Where tputs hands its bytes: it takes a function of one character only.
std::string* g_padded = nullptr;
int appendPadded(int character) {
  g_padded->push_back(static_cast<char>(character));
  return character;
}

// The length of the padding at the start of `text` ("$<5>", "$<2.5*>",
// "$<20/>"), 0 when it starts with none; whether it is mandatory ("/").
std::size_t paddingLength(std::string_view text, bool& mandatory) {
  if (!text.starts_with("$<")) return 0;
  std::size_t at = 2;
  const std::size_t digitsFrom = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) ++at;
  if (at == digitsFrom) return 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) ++at;
  }
  mandatory = false;
  while (at < text.size() && (text[at] == '*' || text[at] == '/')) mandatory = mandatory || text[at++] == '/';
  return at < text.size() && text[at] == '>' ? at + 1 : 0;
}

// The bytes of a capability's value with its padding applied. With XON/XOFF
// flow control "actual pad characters will not be transmitted" (terminfo(5)):
// only mandatory padding is kept. What remains goes through tputs, which pads
// with pad characters or a delay (in a program that uses terminfo without
// curses' screen it pads whatever the entry's flow control).
std::string padded(std::string_view value) {
  std::string kept;
  const bool flowControl = tigetflag("xon") > 0;
  for (std::size_t at = 0; at < value.size();) {
    bool mandatory = false;
    const std::size_t padding = paddingLength(value.substr(at), mandatory);
    if (padding > 0 && flowControl && !mandatory) {
      at += padding;
    } else {
      kept.push_back(value[at++]);
    }
  }
  std::string out;
  g_padded = &out;
  tputs(kept.c_str(), 1, appendPadded);
  g_padded = nullptr;
  return out;
}

// A string capability as the entry holds it (parameters and padding not
// applied), or "" when the entry has none.
std::string raw(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers 0 for an absent or cancelled capability, (char*)-1 for a
  // name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  return value;
}

// A string capability without parameters, ready to send; "" when the entry has none.
std::string text(const char* name) { return padded(raw(name)); }

std::string textOr(const char* name, const char* fallback) {
  std::string value = text(name);
  return value.empty() ? std::string(fallback) : value;
}

// The SGR mouse switch of the entry's XM (1 on, 0 off), else xterm's.
std::string sgrMouse(bool on) {
  const std::string format = raw("XM");
  if (format.empty()) return on ? kXtermSgrMouseOn : kXtermSgrMouseOff;
  const char* value = tiparm(format.c_str(), on ? 1 : 0);
  return value != nullptr ? padded(value) : std::string(on ? kXtermSgrMouseOn : kXtermSgrMouseOff);
}

// The attribute capabilities a screen without colours is shown with, in the
// order of the bits of MonochromeAttribute; sgr0 switches them all off.
constexpr const char* kAttributeCapabilities[] = {"bold", "smul", "rev"};

// The name of the first of them (or sgr0) that the entry lacks; null when it has all.
const char* missingAttribute() {
  if (text("sgr0").empty()) return "sgr0";
  for (const char* name : kAttributeCapabilities) {
    if (text(name).empty()) return name;
  }
  return nullptr;
}

// The codes for each combination: all off, then each one on.
std::array<std::string, kAttributeCombinations> attributeCodes() {
  std::array<std::string, kAttributeCombinations> codes;
  for (int combination = 0; combination < kAttributeCombinations; ++combination) {
    std::string& code = codes[static_cast<std::size_t>(combination)];
    code = text("sgr0");
    for (int bit = 0; bit < 3; ++bit) {
      if ((combination & (1 << bit)) != 0) code += text(kAttributeCapabilities[bit]);
    }
  }
  return codes;
}

}  // namespace

TerminfoScreen readTerminfo(int descriptor) {
  TerminfoScreen screen;
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  // Most terminals in use understand a VT100's sequences, and every system
  // has its entry.
  const std::string tryVt100 = tr("if the terminal is a VT100 or like one, try TERM=vt100");
  if (name.empty()) {
    screen.problem = std::string(tr("TERM is not set")) + "; " + tryVt100;
    return screen;
  }
  int status = 0;
  // With a status to fill in, setupterm reports rather than prints.
  if (setupterm(name.c_str(), descriptor, &status) != OK) {
    screen.problem = fill(tr("the terminal type '%s' is unknown here"), {escapeControls(name)}) + "; " + tryVt100;
    return screen;
  }
  if (tigetflag("hc") > 0) {
    screen.problem = fill(tr("the terminal type '%s' is a hard-copy terminal"), {escapeControls(name)});
    return screen;
  }
  const std::string cursorAddress = raw("cup");
  if (cursorAddress.empty()) {
    screen.problem =
        fill(tr("the terminal type '%s' cannot address the cursor (no cup in terminfo)"), {escapeControls(name)}) +
        "; " + tryVt100;
    return screen;
  }
  if (tigetnum("colors") < kLeastColours) {
    if (const char* missing = missingAttribute()) {
      screen.problem = fill(tr("the terminal type '%s' has fewer than 8 colours and no %s in terminfo"),
                            {escapeControls(name), missing});
      return screen;
    }
    screen.monochrome = true;
    screen.attributeCodes = attributeCodes();
  }
  screen.usable = true;
  screen.enter = text("smcup") + text("civis") + textOr("rmam", kXtermNoWrap) + sgrMouse(true) + kAnyMotionOn +
                 kFocusOn + textOr("BE", kXtermPasteOn);
  screen.clear = textOr("sgr0", kXtermDefaultColours) + textOr("clear", kXtermClear);
  screen.leave = std::string(kCancel) + textOr("BD", kXtermPasteOff) + kFocusOff + kAnyMotionOff + sgrMouse(false) +
                 screen.clear + textOr("smam", kXtermWrap) + textOr("cnorm", "") + text("rmcup");
  screen.moveTo = [cursorAddress](int line, int column) {
    const char* value = tiparm(cursorAddress.c_str(), line - 1, column - 1);
    return value != nullptr ? padded(value) : std::string();
  };
  return screen;
}

}  // namespace vastrel
