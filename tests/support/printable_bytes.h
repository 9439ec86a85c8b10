// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a message can show them: printable ASCII as it is, every other
// byte (and the backslash) as \xNN.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vastrel::testing {

inline std::string printableBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace vastrel::testing
