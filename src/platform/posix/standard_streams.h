// SPDX-License-Identifier: GPL-3.0-or-later
// Text for standard output and standard error, through the C library's
// streams. The C++ streams (std::cout, std::cerr) would set up the C++
// locales at every start of the programs, which costs the text terminal and
// the listings more memory and start-up time than the rest of the C++ library.
#pragma once

#include <cstdio>
#include <string_view>

namespace vastrel {

// The text on standard output, flushed at once.
inline void printOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The text on standard error (unbuffered).
inline void printErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace vastrel
