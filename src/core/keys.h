// SPDX-License-Identifier: GPL-3.0-or-later
// Key strings as the program sees them: one character for a key that types
// one, kExtendedKey followed by the PC set-1 scan code for any other key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vastrel {

inline constexpr char kKeySpace = ' ';
inline constexpr char kKeyEnter = '\r';
inline constexpr char kKeyEscape = '\x1b';
inline constexpr char kKeyBackspace = '\b';
inline constexpr char kKeyTab = '\t';
inline constexpr char kExtendedKey = '\xff';

inline constexpr std::string_view kSpaceKey = " ";
inline constexpr std::string_view kEnterKey = "\r";
inline constexpr std::string_view kEscapeKey = "\x1b";

// PC set-1 scan codes of the keys that type no character.
inline constexpr char kScanUp = 'H';     // 0x48
inline constexpr char kScanDown = 'P';   // 0x50
inline constexpr char kScanLeft = 'K';   // 0x4B
inline constexpr char kScanRight = 'M';  // 0x4D
inline constexpr char kScanHome = 'G';   // 0x47
inline constexpr char kScanEnd = 'O';    // 0x4F
inline constexpr char kScanPageUp = 'I';
inline constexpr char kScanPageDown = 'Q';
inline constexpr char kScanInsert = 'R';
inline constexpr char kScanDelete = 'S';
inline constexpr char kScanF1 = ';';  // F1..F10 are 0x3B..0x44
inline constexpr char kScanF11 = static_cast<char>(0x85);
inline constexpr char kScanF12 = static_cast<char>(0x86);
// The window's close request (the close control, Alt+F4): a key the
// selection loop ignores.
inline constexpr char kScanCloseRequest = 'k';

// The key string of a key that types no character.
inline std::string extendedKey(char scanCode) { return std::string{kExtendedKey, scanCode}; }

// At most this many keys wait at any time; a key beyond that is dropped as
// it arrives. Typed at a normal pace the program takes each key long before
// the queue is full; a burst (text sent as keys, a key held down while the
// program writes to the disk) cannot queue up actions nobody chose.
inline constexpr std::size_t kMostWaitingKeys = 16;

}  // namespace vastrel
