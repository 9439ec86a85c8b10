// SPDX-License-Identifier: GPL-3.0-or-later
// A number that can only hold one of a few values, checked once where it is
// made: a partition entry (1 to 4), a backup slot (1 to 6). A number written
// in the source is checked as the program is compiled; one that comes from
// outside (a row of the screen, a byte of the disk) through of(), which gives
// none for a number out of range. From then on every function that takes one
// can rely on it.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <utility>

namespace vastrel {

// Called only where a number written in the source is out of range: it is no
// constant expression, so such a number does not compile.
void numberOutOfRange();

// Numbers from Lowest to Highest; Tag keeps one kind from passing for another.
template <int Lowest, int Highest, typename Tag>
class Numbered {
 public:
  static constexpr int kLowest = Lowest;
  static constexpr int kHighest = Highest;
  static_assert(Lowest <= Highest);
  static constexpr std::size_t kCount = static_cast<std::size_t>(Highest) - static_cast<std::size_t>(Lowest) + 1;

  // A number written in the source ("slot 2"): implicit, so that one reads as
  // the number it is.
  // NOLINTNEXTLINE(google-explicit-constructor)
  consteval Numbered(int number) : number_(number) {
    if (number < Lowest || number > Highest) numberOutOfRange();
  }
  // The number, or none when it is out of range.
  static constexpr std::optional<Numbered> of(int number) {
    if (number < Lowest || number > Highest) return std::nullopt;
    return Numbered(Checked{}, number);
  }
  // Every number, the lowest first.
  static constexpr std::array<Numbered, kCount> all() { return allOf(std::make_index_sequence<kCount>{}); }

  constexpr int value() const { return number_; }
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy reads the defaulted comparison's own 0 as a null pointer
  constexpr auto operator<=>(const Numbered&) const = default;

 private:
  struct Checked {};
  constexpr Numbered(Checked /*checked*/, int number) : number_(number) {}
  template <std::size_t... Offsets>
  static constexpr std::array<Numbered, kCount> allOf(std::index_sequence<Offsets...> /*offsets*/) {
    return {Numbered(Checked{}, Lowest + static_cast<int>(Offsets))...};
  }

  int number_;
};

}  // namespace vastrel
