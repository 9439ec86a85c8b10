// SPDX-License-Identifier: GPL-3.0-or-later
// Where the screen font comes from. Its licence asks that every copy names it:
// the glyph table's header, the --version text and the package's copyright
// file say this.
#pragma once

#include <string_view>

namespace vastrel {

// The font the glyph table is made from (Debian package fonts-pc).
inline constexpr std::string_view kFontFile = "Px_IBM_VGA8.ttf";
// The font's title, holder and licence, in the words its licence asks for.
inline constexpr std::string_view kFontCredit =
    "Px_IBM_VGA8 from \"The Ultimate Oldschool PC Font Pack\", (c) 2015-2016 VileR,\n"
    "int10h.org, licensed under CC BY-SA 4.0\n"
    "(https://creativecommons.org/licenses/by-sa/4.0/), converted to a bitmap table\n"
    "that stays under CC BY-SA 4.0.\n";
// The glyph table's own licence, as an SPDX identifier.
inline constexpr std::string_view kFontLicense = "CC-BY-SA-4.0";

}  // namespace vastrel
