// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line and start-up messages in the user's language. They are
// written in English; where the build has gettext (the Linux programs) they
// go through the catalogue of the text domain "vastrel", so that a Dutch
// locale gets them in Dutch. The Windows programs are English only. The
// screen texts are Dutch everywhere and never go through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vastrel {

#if VASTREL_NLS
// The translation of text for the user's locale (LC_MESSAGES), or text itself.
const char* tr(const char* text);
// Takes the language from the environment (LC_ALL, LC_MESSAGES, LANG,
// LANGUAGE) and finds the catalogues installed with the program.
void startMessages();
#else
inline const char* tr(const char* text) { return text; }
inline void startMessages() {}
#endif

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
