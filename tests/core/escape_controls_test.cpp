// SPDX-License-Identifier: GPL-3.0-or-later
// Outside text shown to a person: every control character, C1 control and
// byte that is no UTF-8 escaped, every other character left as it is.
#include "core/escape_controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vastrel {
namespace {

// The views point at string literals, which live as long as the program. A view made from a bare
// literal ends at its first NUL, so text containing one needs an explicit length.
struct EscapeCase {
  const char* name;
  std::string_view text;
  std::string_view shown;
};
// Prints the name alone; GoogleTest would otherwise dump the bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class EscapeControls : public ::testing::TestWithParam<EscapeCase> {};

// Compares the whole result, so a character escaped needlessly fails as surely as a control let
// through.
TEST_P(EscapeControls, ShowsNothingATerminalWouldObey) { EXPECT_EQ(escapeControls(GetParam().text), GetParam().shown); }

// Controls without a short name become \x and two lower-case hex digits, and bad UTF-8 is escaped
// byte by byte: E2 96 before an x gives \xe2\x96, and the x stays. C2 9F is the last C1 control,
// so C2 A0 passes unchanged. F4 90 80 80 would be U+110000, one past the last code point.
// Backslashes are not doubled, so the result cannot be turned back into its input. Literals are
// split before "31m" because a hex escape would swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, EscapeControls,
    ::testing::Values(EscapeCase{"plain_name", "disk.img", "disk.img"}, EscapeCase{"empty", "", ""},
                      EscapeCase{"letters_of_any_script", "schijf-\xC3\xA9\xC3\xA9n \xE2\x86\x92 \xF0\x9F\x98\x80.img",
                                 "schijf-\xC3\xA9\xC3\xA9n \xE2\x86\x92 \xF0\x9F\x98\x80.img"},
                      EscapeCase{"backslashes_stay", "C:\\Users\\me\\disk.img", "C:\\Users\\me\\disk.img"},
                      EscapeCase{"title_and_colour", "nope\x1b]0;T\a\x1b[31mRED", "nope\\e]0;T\\a\\e[31mRED"},
                      EscapeCase{"a_line_of_its_own", "evil\n.img\r", "evil\\n.img\\r"},
                      EscapeCase{"the_other_named_controls", "\b\t\v\f", "\\b\\t\\v\\f"},
                      EscapeCase{"other_c0_controls", std::string_view("\x01\x00\x1f", 3), "\\x01\\x00\\x1f"},
                      EscapeCase{"delete", "a\x7f", "a\\x7f"},
                      EscapeCase{"c1_csi_as_utf8",
                                 "\xC2\x9B"
                                 "31m",
                                 "\\xc2\\x9b31m"},
                      EscapeCase{"c1_first_and_last", "\xC2\x80\xC2\x9F\xC2\xA0", "\\xc2\\x80\\xc2\\x9f\xC2\xA0"},
                      EscapeCase{"c1_csi_as_a_byte",
                                 "\x9b"
                                 "31m",
                                 "\\x9b31m"},
                      EscapeCase{"invalid_lead_byte",
                                 "\xFF"
                                 "x",
                                 "\\xffx"},
                      EscapeCase{"broken_off_character", "\xE2\x96x", "\\xe2\\x96x"},
                      EscapeCase{"overlong_slash", "\xC0\xAF", "\\xc0\\xaf"},
                      EscapeCase{"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
                      EscapeCase{"above_the_last_character", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      EscapeCase{"cut_off_at_the_end", "ab\xE2\x96", "ab\\xe2\\x96"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastrel
