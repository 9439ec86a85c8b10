// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/disk_path.h"

#include <filesystem>
#include <system_error>

#include "platform/linux/linux_drives.h"

namespace vastrel {

ResolvedDiskPath resolveDiskPath(const std::string& given) {
  ResolvedDiskPath resolved{resolvedPath(given), false};
  if (resolved.path.empty()) return resolved;
  std::error_code error;
  std::filesystem::path named = std::filesystem::absolute(given, error).lexically_normal();
  if (error) return resolved;
  if (!named.has_filename() && named.has_parent_path() && named != named.root_path()) named = named.parent_path();
  resolved.throughLink = named.string() != resolved.path;
  return resolved;
}

}  // namespace vastrel
