// SPDX-License-Identifier: GPL-3.0-or-later
// A disk (device or image file) opened for reading only, for the modes that
// look without touching: it holds one read-only handle for its whole life and
// cannot write at all. On Linux it also holds a shared lock on the device or
// file, so that no other instance of the program changes it while it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "disk/raw_drives.h"

namespace vastrel {

class ReadOnlyDisk : public RawDrives {
 public:
  virtual std::uint32_t logicalSectorSize() const = 0;
  virtual std::int64_t sizeInBytes() const = 0;
  // Why the last read failed, as the system says it.
  virtual std::string lastError() const = 0;
  // Drive 0 only; every other drive number fails.
  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override = 0;
  // Never writes.
  bool writeAt(std::int32_t, std::int64_t, std::span<const std::uint8_t, kSectorSize>) final { return false; }
};

// Opens `path` for reading only (linux_read_only_disk.cpp,
// win32_read_only_disk.cpp). Null, with the reason in `error`, when it cannot
// be opened, its size or sector size cannot be learnt, or (Linux) another
// program keeps it locked for writing for about a second.
std::unique_ptr<ReadOnlyDisk> openReadOnlyDisk(const std::string& path, std::string& error);

}  // namespace vastrel
