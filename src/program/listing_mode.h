// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only modes of both programs: --list, --list --json and
// --export DIR. They open the disk for reading only, never write to it, never
// claim an empty backup area and open no window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "disk/read_only_disk.h"
#include "listing/export_files.h"
#include "program/command_line.h"

namespace vastrel {

// What the read-only modes need of the platform.
struct ListingPlatform {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> error;
  // See openReadOnlyDisk (disk/read_only_disk.h).
  std::function<std::unique_ptr<ReadOnlyDisk>(const std::string& path, bool filesAccepted, std::string& error)>
      openDisk;
  // The files --export writes (platformNewFiles, listing/export_files.h).
  std::function<std::unique_ptr<NewFileSystem>()> newFiles;
};

// Runs the mode on the disk at path (drive 0's device or FILE). Exit status 0
// when everything was printed (or written); 1, with the reason on the error
// stream, when the disk cannot be opened or read, its sectors are not 512
// bytes, or a file to export exists already or cannot be written (then none
// is written). --export writes every backup whose slot can be read even when
// another's cannot: each of those is named on the error stream, and the
// status is 1.
int runListing(Tool tool, Mode mode, const std::string& path, const std::string& exportDirectory,
               const ListingPlatform& platform);

}  // namespace vastrel
