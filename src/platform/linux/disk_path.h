// SPDX-License-Identifier: GPL-3.0-or-later
// The path of drive 0 or FILE, resolved once at start (every later open
// follows no link), and whether a symbolic link led there: the listing and
// the window's title then name both.
#pragma once

#include <string>

namespace vastrel {

struct ResolvedDiskPath {
  std::string path;          // with every link, "." and ".." resolved; empty when it cannot be
  bool throughLink = false;  // a symbolic link in `given` led there
};

// `given` resolved (realpath). A link led elsewhere when that differs from
// `given` made absolute and normalised by its text alone.
ResolvedDiskPath resolveDiskPath(const std::string& given);

}  // namespace vastrel
