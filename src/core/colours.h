// SPDX-License-Identifier: GPL-3.0-or-later
// The 16 colours of the PC text palette and the roles the screen gives them.
#pragma once

namespace vastrel {

// Palette indexes of the standard 16-colour PC text palette.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Passed for a colour that setColors leaves as it is.
inline constexpr int kUnchanged = -1;

struct Colours {
  int foreground = kBlack;
  int background = kBlack;
};

// The screen's text, and its title bar.
inline constexpr Colours kTextColours{kBlack, kWhite};
inline constexpr Colours kTitleColours{kWhite, kRed};
// What can be chosen (the labels of the partition rows, the backup button and
// rows) is red on the white screen.
inline constexpr int kChoiceForeground = kRed;
// A hot spot at rest, under the pointer or the arrow keys, and while it is
// being carried out.
inline constexpr Colours kNormalColours{kRed, kWhite};
inline constexpr Colours kHoverColours{kBlack, kLightGreen};
inline constexpr Colours kPressedColours{kWhite, kRed};
// An action's outcome on the message place.
inline constexpr Colours kMessageColours{kRed, kWhite};
// The restore dialog: its box, its two buttons, the highlighted one, its shadow.
inline constexpr Colours kDialogColours{kWhite, kRed};
inline constexpr Colours kDialogButtonColours{kBlack, kCyan};
inline constexpr Colours kDialogHighlightColours{kWhite, kLightRed};
inline constexpr Colours kShadowColours{kBlack, kLightGrey};

}  // namespace vastrel
