// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mapped_libraries.h"

#include <algorithm>
#include <fstream>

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

std::vector<std::string> windowLibraries(const std::vector<std::string>& libraries) {
  static const char* const kPrefixes[] = {"libSDL2", "libX11", "libxcb", "libwayland-", "libasound", "libpulse",
                                          "libGL",   "libEGL", "libdrm", "libgbm",      "libdecor",  "libxkbcommon"};
  std::vector<std::string> found;
  for (const std::string& library : libraries) {
    const bool window = std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                                    [&](const char* prefix) { return library.starts_with(prefix); });
    if (window) found.push_back(library);
  }
  return found;
}

}  // namespace vastrel::testing
