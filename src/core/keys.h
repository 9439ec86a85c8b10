// SPDX-License-Identifier: GPL-3.0-or-later
// The keys as the program sees them: a key that types a character (in code
// page 437), or any other key by its PC set-1 scan code. The back ends build
// them from what their platform reports; the screen acts on a few of them by
// name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vastrel {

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

class Key {
 public:
  constexpr Key() = default;  // no key
  static constexpr Key typed(char character) { return Key(Kind::kCharacter, character); }
  static constexpr Key extended(char scanCode) { return Key(Kind::kExtended, scanCode); }

  constexpr bool none() const { return kind_ == Kind::kNone; }
  constexpr bool typesCharacter() const { return kind_ == Kind::kCharacter; }
  constexpr bool isExtended() const { return kind_ == Kind::kExtended; }
  // The character typed (typesCharacter) or the scan code (isExtended).
  constexpr char character() const { return code_; }
  constexpr char scanCode() const { return code_; }

  constexpr bool operator==(const Key&) const = default;

 private:
  enum class Kind : std::uint8_t { kNone, kCharacter, kExtended };
  constexpr Key(Kind kind, char code) : kind_(kind), code_(code) {}

  Kind kind_ = Kind::kNone;
  char code_ = 0;
};

inline constexpr Key kSpaceKey = Key::typed(' ');
inline constexpr Key kEnterKey = Key::typed('\r');
inline constexpr Key kEscapeKey = Key::typed('\x1b');
inline constexpr Key kBackspaceKey = Key::typed('\b');
inline constexpr Key kTabKey = Key::typed('\t');
inline constexpr Key kUpKey = Key::extended(kScanUp);
inline constexpr Key kDownKey = Key::extended(kScanDown);
inline constexpr Key kLeftKey = Key::extended(kScanLeft);
inline constexpr Key kRightKey = Key::extended(kScanRight);
inline constexpr Key kCloseRequestKey = Key::extended(kScanCloseRequest);

// At most this many keys wait at any time; a key beyond that is dropped as
// it arrives. Typed at a normal pace the program takes each key long before
// the queue is full; a burst (text sent as keys, a key held down while the
// program writes to the disk) cannot queue up actions nobody chose.
inline constexpr std::size_t kMostWaitingKeys = 16;

}  // namespace vastrel
