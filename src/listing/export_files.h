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

// mbr.bin (sector 0), then for each backup whose slot could be read, newest
// first, backup-<slot>-<YYYYMMDD-HHMM>.bin, or backup-<slot>.bin when its
// stored description is not a date of the form dd-mm-yyyy hh:mm.
std::vector<ExportFile> exportFiles(const DiskReport& report);

// What writing new files needs of the platform (PlatformHooks::newFiles).
// The files it creates are numbered from 0 in the order of creation; a
// failure carries the system's error of the call that failed.
class NewFileSystem {
 public:
  virtual ~NewFileSystem() = default;
  // The path of `name` in `directory` (the current one when empty).
  virtual std::string pathIn(const std::string& directory, const std::string& name) const = 0;
  // Opens `directory` (the current one when empty) for the files to be
  // created in, with no link in any part of its path: a link there is not
  // followed but refused (kLink, on Windows also a junction or another
  // reparse point; its path is empty when the last part is the link, else
  // the path up to and including the folder that is), so that no one else's
  // link decides where they go. A path that ends in "." or ".." after a
  // folder's name is refused (kDotLast): it names that folder's folder, or
  // the folder itself, by a detour. "." or ".." alone, the working folder and
  // the one above it, are taken as they are. kFolder when it cannot be opened.
  virtual Result<void> openDirectory(const std::string& directory) = 0;
  // Creates the file `name` new in the opened directory, never over an
  // existing one (kExists) nor through a link (kCreate otherwise).
  virtual Result<void> create(const std::string& name) = 0;
  // Writes the bytes to created file `index` and flushes them to stable
  // storage; closes it (kFileWrite when either fails).
  virtual Result<void> write(std::size_t index, const Sector& bytes) = 0;
  virtual Result<void> close(std::size_t index) = 0;
  // Removes the file `name` of the opened directory.
  virtual void remove(const std::string& name) = 0;
  // After every file is written and closed: the new names reach stable storage.
  virtual void syncDirectory() = 0;
};

// Creates every file new in `directory` (never overwriting one, and refusing a
// directory with a symbolic link in its path) before writing any: when one cannot be
// created, the ones this call created are removed
// again and nothing is written. Each file is then written, flushed to stable
// storage and closed, and so is the directory entry. The paths written; or
// the failure, whose path names the file (or the link) it concerns.
Result<std::vector<std::string>> writeNewFiles(NewFileSystem& system, const std::string& directory,
                                               const std::vector<ExportFile>& files);

}  // namespace vastrel
