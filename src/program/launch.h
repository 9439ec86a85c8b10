// SPDX-License-Identifier: GPL-3.0-or-later
// What both programs do once they know which file or device is drive 0.
#pragma once

#include <string>

namespace vastrel {

// What may stand for drive 0: the whole disk only (vastrel), or also an image
// file (vastrel-image).
enum class Drive0Kind { kDisk, kDiskOrImage };

// Opens the window at `scale` (0: as suits the desktop; status 1 with a
// message on stderr when that fails), then
// runs the program on drive0Path and returns its exit status.
int launch(const std::string& programName, const std::string& drive0Path, Drive0Kind kind, int scale = 0);

// The device path of this machine's drive 0 as the Linux rules find it
// (empty when no disk qualifies); Windows' is \\.\PhysicalDrive0.
std::string drive0OfThisMachine();

}  // namespace vastrel
