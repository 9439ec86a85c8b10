// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line and start-up messages in the user's language. They are
// written in English; a platform that has catalogues (the Linux programs,
// with gettext) gives a translation when it starts, so that a Dutch locale
// gets them in Dutch. The Windows programs are English only. The screen
// texts are Dutch everywhere and never go through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vastrel {

// The translation of a message for the user's locale, or the message itself.
using Translation = const char* (*)(const char* text);

// The translation the platform gave (none until it gives one).
inline Translation& messageTranslation() {
  static Translation translation = nullptr;
  return translation;
}

// The translation of text, or text itself.
inline const char* tr(const char* text) {
  const Translation translation = messageTranslation();
  return translation != nullptr ? translation(text) : text;
}

// pattern with each "%s" in it replaced by the next of values, in order;
// "%s" beyond the values stays as it is.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* next = values.begin();
  while (true) {
    const std::size_t mark = pattern.find("%s");
    if (mark == std::string_view::npos || next == values.end()) break;
    text.append(pattern.substr(0, mark)).append(*next++);
    pattern.remove_prefix(mark + 2);
  }
  return text.append(pattern);
}

}  // namespace vastrel
