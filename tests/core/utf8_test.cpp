// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 rule of the back ends: characters of every length, and what
// a stray byte, a broken-off character, an overlong form and a character cut
// off at the end give.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vastrel {
namespace {

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  std::size_t length;
  std::optional<char32_t> codePoint;
};
// In test names and failures, a case is its name (not a dump of its bytes).
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, TakesTheBytesOfOneCharacter) {
  const Utf8Case& c = GetParam();
  const Utf8Character got = decodeUtf8Character(c.bytes);
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(got.codePoint, c.codePoint);
}

INSTANTIATE_TEST_SUITE_P(Rules, Utf8Decoding,
                         ::testing::Values(Utf8Case{"ascii", "a", 1, U'a'},
                                           Utf8Case{"two_bytes", "\xC3\xA9x", 2, U'\u00E9'},
                                           Utf8Case{"three_bytes", "\xE2\x96\x91", 3, U'\u2591'},
                                           Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
                                           Utf8Case{"stray_continuation_byte", "\x80x", 1, std::nullopt},
                                           Utf8Case{"invalid_lead_byte", "\xF8\x80", 1, std::nullopt},
                                           Utf8Case{"broken_off_after_the_lead", "\xE2x", 1, std::nullopt},
                                           Utf8Case{"broken_off_after_two_bytes", "\xE2\x96x", 2, std::nullopt},
                                           Utf8Case{"overlong_form", "\xC0\x80", 2, std::nullopt},
                                           Utf8Case{"overlong_three_byte_form", "\xE0\x80\xAF", 3, std::nullopt},
                                           Utf8Case{"cut_off_at_the_end", "\xE2\x96", 0, std::nullopt}),
                         [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastrel
