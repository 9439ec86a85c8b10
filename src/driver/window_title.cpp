// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/window_title.h"

namespace vastrel {

namespace {

constexpr std::string_view kProgramTitle = "Vastrel MBR-Tool";
constexpr std::string_view kTitleBeforeName = ": ";

#if defined(_WIN32)
constexpr std::string_view kDirectorySeparators = "/\\:";
#else
constexpr std::string_view kDirectorySeparators = "/";
#endif

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string windowTitle(std::string_view file) {
  std::string title(kProgramTitle);
  if (file.empty()) return title;
  const std::size_t lastSeparator = file.find_last_of(kDirectorySeparators);
  const std::string_view name = lastSeparator == std::string_view::npos ? file : file.substr(lastSeparator + 1);
  title += kTitleBeforeName;
  for (const char c : name) title += isControl(static_cast<unsigned char>(c)) ? '?' : c;
  return title;
}

}  // namespace vastrel
