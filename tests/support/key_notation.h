// SPDX-License-Identifier: GPL-3.0-or-later
// Keys written out as the back ends' tests spell them: the character for a
// key that types one, "\xff" followed by the scan code for any other key, so
// that a table of the keys a terminal or a window should give reads as short
// strings; and a key named in a failed comparison.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/keys.h"
#include "screen/display.h"

namespace vastrel {

inline std::ostream& operator<<(std::ostream& out, Key key) {
  if (key.none()) return out << "no key";
  if (key.isExtended())
    return out << "scan code 0x" << std::hex << int{static_cast<unsigned char>(key.scanCode())} << std::dec;
  return out << "character 0x" << std::hex << int{static_cast<unsigned char>(key.character())} << std::dec;
}

}  // namespace vastrel

namespace vastrel::testing {

inline std::string notation(Key key) {
  if (key.none()) return {};
  if (key.isExtended()) return std::string{'\xff', key.scanCode()};
  return std::string(1, key.character());
}

inline std::vector<std::string> notation(const KeyQueue& keys) {
  std::vector<std::string> spelled;
  for (const Key key : keys) spelled.push_back(notation(key));
  return spelled;
}

}  // namespace vastrel::testing
