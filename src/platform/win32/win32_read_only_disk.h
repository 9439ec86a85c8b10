// SPDX-License-Identifier: GPL-3.0-or-later
// The disk the read-only modes open on Windows (PlatformHooks::openDisk).
#pragma once

#include <memory>
#include <string>

#include "disk/raw_drives.h"
#include "disk/read_only_disk.h"

namespace vastrel {

// Win32Drives in its read-only mode on `path`, held open with its identity
// noted. The failure when it cannot be opened or its sector size cannot be
// learnt. Every path is taken as it stands: a device path (\\.\NAME) or an
// image file.
Result<std::unique_ptr<ReadOnlyDisk>> openWin32ReadOnlyDisk(const std::string& path, Accepts accepts);

}  // namespace vastrel
