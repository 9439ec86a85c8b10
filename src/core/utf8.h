// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 as the back ends receive it (a terminal's bytes, a window system's
// text), with one rule for bad bytes: a stray continuation byte or an invalid
// lead byte is dropped alone; a character broken off by a byte that does not
// continue it is dropped up to that byte, which then starts anew; an overlong
// form is dropped whole. None of them gives a character.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vastrel {

struct Utf8Character {
  // The bytes it takes; 0 when the character is not complete yet (its
  // remaining bytes are still to come).
  std::size_t length = 0;
  // The character, when the bytes make one.
  std::optional<char32_t> codePoint;
};

// The character at the start of `bytes` (which holds at least one byte).
inline Utf8Character decodeUtf8Character(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return {1, std::nullopt};  // a stray continuation byte or an invalid lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {0, std::nullopt};  // the rest of the character is still on its way
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {i, std::nullopt};  // broken off: the lead and what came with it
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least) return {length, std::nullopt};  // an overlong form
  return {length, value};
}

}  // namespace vastrel
