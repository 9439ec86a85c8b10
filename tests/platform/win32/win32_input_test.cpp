// SPDX-License-Identifier: GPL-3.0-or-later
// How window messages become keys and pointer states.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/win32_display.h"
#include "support/key_notation.h"

namespace vastrel {
namespace {

using win32_input::keyOfCharacter;
using win32_input::keyOfKeyDown;
using win32_input::pointerOf;
using win32_input::repeatCount;

const std::string kNone = "(none)";
std::string shown(const std::optional<Key>& key) { return key ? testing::notation(*key) : kNone; }

struct CharacterCase {
  std::uint32_t codeUnit;
  std::string key;
  const char* what;
};

TEST(Win32Keys, CharactersBecomeCodePage437Keys) {
  const CharacterCase cases[] = {
      {'a', "a", "a letter"},
      {'N', "N", "a capital"},
      {' ', " ", "Space"},
      {'~', "~", "the last printable ASCII character"},
      {13, "\r", "Enter"},
      {27, "\x1b", "Esc"},
      {8, "\b", "Backspace"},
      {9, "\t", "Tab"},
      {0x00E9, "\x82", "e acute"},
      {0x00EB, "\x89", "e diaeresis"},
      {0x00DF, "\xe1", "sharp s"},
      {0x2591, "\xb0", "light shade"},
      {1, kNone, "Ctrl+A"},
      {10, kNone, "Ctrl+Enter"},
      {0x7F, kNone, "Ctrl+Backspace"},
      {0, kNone, "the null character"},
      {0x20AC, kNone, "the euro sign, not in code page 437"},
      {0xD83D, kNone, "the first half of a surrogate pair"},
      {0xDE00, kNone, "the second half of a surrogate pair"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(keyOfCharacter(c.codeUnit)), c.key) << c.what;
  }
}

// Key data as in a WM_KEYDOWN lParam: repeat count, scan code, extended bit.
std::uint32_t keyData(std::uint32_t scanCode, bool extended = false, std::uint32_t repeat = 1) {
  return repeat | (scanCode << 16) | (extended ? 1u << 24 : 0u);
}

struct KeyDownCase {
  std::uint32_t virtualKey;
  std::uint32_t data;
  std::string key;
  const char* what;
};

TEST(Win32Keys, KeysThatTypeNothingBecome255AndTheirScanCode) {
  const KeyDownCase cases[] = {
      {VK_UP, keyData(0x48, true), "\xffH", "up arrow"},
      {VK_DOWN, keyData(0x50, true), "\xffP", "down arrow"},
      {VK_LEFT, keyData(0x4B, true), "\xffK", "left arrow"},
      {VK_RIGHT, keyData(0x4D, true), "\xffM", "right arrow"},
      {VK_UP, keyData(0x48), "\xffH", "keypad 8 with Num Lock off"},
      {VK_HOME, keyData(0x47, true), "\xffG", "Home"},
      {VK_DELETE, keyData(0x53, true), "\xffS", "Delete"},
      {VK_F1, keyData(0x3B), "\xff;", "F1"},
      {VK_F10, keyData(0x44),
       "\xff"
       "D",
       "F10"},
      {VK_UP, keyData(0x48, true, 3), "\xffH", "a repeated up arrow"},
      {VK_SHIFT, keyData(0x2A), kNone, "left Shift"},
      {VK_SHIFT, keyData(0x36), kNone, "right Shift"},
      {VK_CONTROL, keyData(0x1D), kNone, "left Ctrl"},
      {VK_CONTROL, keyData(0x1D, true), kNone, "right Ctrl"},
      {VK_MENU, keyData(0x38), kNone, "Alt"},
      {VK_LWIN, keyData(0x5B, true), kNone, "the Windows key"},
      {VK_CAPITAL, keyData(0x3A), kNone, "Caps Lock"},
      {VK_NUMLOCK, keyData(0x45, true), kNone, "Num Lock"},
      {VK_SCROLL, keyData(0x46), kNone, "Scroll Lock"},
      {VK_F5, keyData(0), kNone, "a key sent without a scan code"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(keyOfKeyDown(c.virtualKey, c.data)), c.key) << c.what;
  }
}

TEST(Win32Keys, RepeatCountComesFromTheLow16Bits) {
  const struct {
    std::uint32_t data;
    int count;
  } cases[] = {
      {keyData(0x48, true, 1), 1},
      {keyData(0x48, true, 3), 3},
      {keyData(0x50, false, 0), 1},  // never fewer than one press
      {0xC1480001u, 1},              // transition and previous-state bits set
      {0x0000FFFFu, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(repeatCount(c.data), c.count) << std::hex << c.data;
}

struct PointerCase {
  int x;
  int y;
  bool over;
  bool active;
  int buttons;
  PointerState expected;
  const char* what;
};

TEST(Win32Pointer, OnlyInsideTheClientAreaOfTheActiveWindow) {
  const PointerState none{};
  const PointerCase cases[] = {
      {0, 0, true, true, 0, {0, 0, 0}, "top left pixel"},
      {639, 399, true, true, 0, {639, 399, 0}, "bottom right pixel"},
      {100, 50, true, true, 1, {100, 50, 1}, "left button"},
      {100, 50, true, true, 2, {100, 50, 2}, "right button"},
      {100, 50, true, true, 4, {100, 50, 4}, "middle button"},
      {100, 50, true, true, 5, {100, 50, 5}, "left and middle"},
      {640, 0, true, true, 0, none, "just right of the client area"},
      {0, 400, true, true, 0, none, "just below it"},
      {-1, 10, true, true, 1, none, "just left of it"},
      {10, -1, true, true, 1, none, "on the caption"},
      {100, 50, true, false, 1, none, "the window is not the active one"},
      {100, 50, false, true, 1, none, "another window lies over the point"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pointerOf(c.x, c.y, c.over, c.active, c.buttons), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vastrel
