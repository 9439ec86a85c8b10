// SPDX-License-Identifier: GPL-3.0-or-later
// The disk the read-only modes open on Linux (PlatformHooks::openDisk).
#pragma once

#include <memory>
#include <string>

#include "disk/raw_drives.h"
#include "disk/read_only_disk.h"

namespace vastrel {

// LinuxDrives in its read-only mode on `path`, resolved once (every later
// open follows no link), held open with its identity noted, under a shared
// lock. The failure when it cannot be opened, its sector size cannot be
// learnt, or another program keeps it locked for writing for about a second.
Result<std::unique_ptr<ReadOnlyDisk>> openLinuxReadOnlyDisk(const std::string& path, Accepts accepts);

}  // namespace vastrel
