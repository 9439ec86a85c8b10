// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mapped_libraries.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace vastrel::testing {

std::vector<std::string> mappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    std::string name = line.substr(slash + 1);
    if (std::find(libraries.begin(), libraries.end(), name) == libraries.end()) libraries.push_back(std::move(name));
  }
  return libraries;
}

namespace {

// "lib(" followed by the patterns of window_libraries.txt, one a line (a
// comment from '#' on), joined by '|', and ")".
std::regex windowLibraryPattern() {
  std::ifstream list(VASTREL_WINDOW_LIBRARIES_LIST);
  if (!list) throw std::runtime_error("cannot read " VASTREL_WINDOW_LIBRARIES_LIST);
  std::string alternatives;
  for (std::string line; std::getline(list, line);) {
    line = line.substr(0, line.find('#'));
    std::erase_if(line, [](unsigned char c) { return std::isspace(c) != 0; });
    if (line.empty()) continue;
    alternatives += (alternatives.empty() ? "" : "|") + line;
  }
  return std::regex("^lib(" + alternatives + ")", std::regex::extended | std::regex::icase);
}

}  // namespace

std::vector<std::string> windowLibraries(const std::vector<std::string>& libraries) {
  static const std::regex kWindowLibrary = windowLibraryPattern();
  std::vector<std::string> found;
  for (const std::string& library : libraries) {
    if (std::regex_search(library, kWindowLibrary)) found.push_back(library);
  }
  return found;
}

}  // namespace vastrel::testing
