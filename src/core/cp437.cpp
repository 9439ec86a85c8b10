// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cp437.h"

namespace vastrel {

namespace {

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// The UTF-8 form of every code, made once.
const std::array<std::string, 256>& utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> made;
    for (std::size_t code = 0; code < made.size(); ++code) {
      const bool blank = code == 0 || code == 0xFF;
      appendUtf8(made[code], blank ? U' ' : kCp437ToUnicode[code]);
    }
    return made;
  }();
  return table;
}

}  // namespace

const std::string& utf8OfCp437(std::uint8_t code) { return utf8Table()[code]; }

}  // namespace vastrel
