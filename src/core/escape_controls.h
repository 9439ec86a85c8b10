// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside the program (a file name, an argument, TERM, a library's
// message that quotes one) as it may be shown to a person on a terminal or a
// console: nothing in it can move the cursor, set a title, change colours or
// start a line of its own.
#pragma once

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace vastrel {

// text with every control character escaped: the C0 controls as \a \b \t \n
// \v \f \r \e or \xHH, DEL as \x7f, the C1 controls (U+0080 to U+009F, whose
// UTF-8 a terminal may take as CSI, OSC and the like) and every byte that is
// not part of a UTF-8 character (a stray or broken-off byte, an overlong
// form, a surrogate, a value above U+10FFFF, a character cut off at the end)
// as \xHH of each of its bytes. Every other character, in any script, stays as
// it is; so does the backslash, so that Windows paths read as they are.
inline std::string escapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  const auto escapeBytes = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  };
  while (!text.empty()) {
    const Utf8Character character = decodeUtf8Character(text);
    const std::size_t length = character.length == 0 ? text.size() : character.length;
    const std::string_view bytes = text.substr(0, length);
    text.remove_prefix(length);
    if (!character.codePoint) {
      escapeBytes(bytes);
      continue;
    }
    const char32_t code = *character.codePoint;
    switch (code) {
      case U'\a':
        shown += "\\a";
        continue;
      case U'\b':
        shown += "\\b";
        continue;
      case U'\t':
        shown += "\\t";
        continue;
      case U'\n':
        shown += "\\n";
        continue;
      case U'\v':
        shown += "\\v";
        continue;
      case U'\f':
        shown += "\\f";
        continue;
      case U'\r':
        shown += "\\r";
        continue;
      case U'\x1b':
        shown += "\\e";
        continue;
      default:
        break;
    }
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool notACharacter = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    if (control || notACharacter) {
      escapeBytes(bytes);
    } else {
      shown += bytes;
    }
  }
  return shown;
}

}  // namespace vastrel
