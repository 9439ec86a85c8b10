// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/window_title.h"

#include "core/messages.h"

namespace vastrel {

namespace {

// Builds the window title: the program's name alone when no file is given, otherwise followed by
// base names with control bytes masked.
constexpr std::string_view kProgramTitle = "Vastrel MBR-Tool";
constexpr std::string_view kTitleBeforeName = ": ";

// Bytes from 0x80 up don't count, so UTF-8 names stay whole: 0xC3 0xA9 is kept, 0x0A becomes '?'.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The base name of path, each control character as '?'.
std::string shownName(std::string_view path, std::string_view separators) {
  const std::size_t lastSeparator = path.find_last_of(separators);
  // With "/" as separator, "/dev/sda" gives "sda"; a path without one is kept entire, and one
  // ending in it gives an empty name.
  const std::string_view name = lastSeparator == std::string_view::npos ? path : path.substr(lastSeparator + 1);
  std::string shown;
  for (const char c : name) shown += isControl(static_cast<unsigned char>(c)) ? '?' : c;
  return shown;
}

}  // namespace

std::string windowTitle(std::string_view separators, std::string_view file, std::string_view linkTarget) {
  std::string title(kProgramTitle);
  if (file.empty()) return title;
  title += kTitleBeforeName;
  if (linkTarget.empty()) return title + shownName(file, separators);
  return title + fill(tr("%s (through %s)"), {shownName(linkTarget, separators), shownName(file, separators)});
}

}  // namespace vastrel
