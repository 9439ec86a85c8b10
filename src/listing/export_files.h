// SPDX-License-Identifier: GPL-3.0-or-later
// --export: the sectors of a disk as files of their own, each exactly the 512
// bytes that dd would copy. Which files (logic) and writing them (platform).
#pragma once

#include <string>
#include <vector>

#include "listing/disk_report.h"

namespace vastrel {

struct ExportFile {
  std::string name;  // made from fixed text and digits only: nothing from the disk shapes a path
  Sector bytes{};
};

// mbr.bin (sector 0), then for each backup, newest first,
// backup-<slot>-<YYYYMMDD-HHMM>.bin, or backup-<slot>.bin when its stored
// description is not a date of the form dd-mm-yyyy hh:mm.
std::vector<ExportFile> exportFiles(const DiskReport& report);

// Creates every file new in `directory` (never overwriting one) before writing
// any: when one cannot be created, the ones this call created are removed
// again and nothing is written. Each file is then written, flushed to stable
// storage and closed, and so is the directory entry. On failure `error` says
// which file and why. The paths written are put in `written`.
// (linux_export.cpp, win32_export.cpp)
bool writeNewFiles(const std::string& directory, const std::vector<ExportFile>& files,
                   std::vector<std::string>& written, std::string& error);

}  // namespace vastrel
