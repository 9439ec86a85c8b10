// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal fuzzer's input: what a terminal sends, after two bytes that
// say how it is read.
//
//   byte 0    bit 0: a terminal of 24 lines (its mouse reports name lines,
//             which map back to rows without row 2); clear: 25 lines
//   byte 1    seed of the random cuts (with bits 1..7 of byte 0)
//   the rest  the bytes the terminal sends, at most kMostTerminalBytes (one
//             read of the terminal back end); more are not read
//
// Any byte string decodes; bytes missing from the header read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vastrel::fuzz {

inline constexpr std::size_t kTerminalHeaderBytes = 2;
inline constexpr std::size_t kMostTerminalBytes = 4096;
inline constexpr std::size_t kLongestTerminalInput = kTerminalHeaderBytes + kMostTerminalBytes;
inline constexpr std::uint8_t kTwentyFourLines = 1;

// An input in that format.
inline std::vector<std::uint8_t> terminalInput(std::string_view sent, bool twentyFourLines = false,
                                               std::uint8_t cutSeed = 0) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kTerminalHeaderBytes + sent.size());
  bytes.push_back(twentyFourLines ? kTwentyFourLines : 0);
  bytes.push_back(cutSeed);
  for (const char c : sent) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

}  // namespace vastrel::fuzz
