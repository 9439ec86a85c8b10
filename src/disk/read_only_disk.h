// SPDX-License-Identifier: GPL-3.0-or-later
// A disk (device or image file) opened for the modes that only look: the
// platform's drives in their read-only mode, which never write, held open
// for reading (one descriptor for all of it) with the disk's identity noted
// and, on Linux, a shared lock held for as long as this lives, so that no
// instance of the program changes the disk while it is read. The platform's
// hooks open one (PlatformHooks::openDisk).
#pragma once

#include <cstdint>
#include <string>

#include "disk/raw_drives.h"

namespace vastrel {

class ReadOnlyDisk {
 public:
  virtual ~ReadOnlyDisk() = default;
  // Drive 0 is the disk.
  virtual RawDrives& drives() = 0;
  virtual std::int64_t sectorSize() const = 0;   // the logical sector size, from the platform's query
  virtual std::int64_t sizeInBytes() const = 0;  // -1 when not known
  // The system reports the disk read-only, or this process may not write it.
  virtual bool readOnly() const = 0;
  // The path the disk is read at, when a symbolic link led there from the
  // path it was opened by; empty otherwise.
  virtual std::string linkTarget() const { return {}; }
};

}  // namespace vastrel
