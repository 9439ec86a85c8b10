// SPDX-License-Identifier: GPL-3.0-or-later
// Windows back end for sector access: \\.\PhysicalDriveN and disk image files.
#pragma once

#include <string>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

// Drive n is devicePaths[n]; any other drive number cannot be opened.
//
// A path of the form \\.\NAME is a device (a physical drive); any other is an
// image file. Once rememberIdentity has noted what stands behind a path, every
// open checks that the same disk or file still does, else the transfer fails:
// a device by the serial number the storage driver reports (its size where it
// reports none), a file by its volume serial number and file index.
// A device's logical sector size comes from its geometry; a file's is 512.
// There is no whole-disk lock here: lockDrive always gives kLocked.
class Win32Drives : public RawDrives {
 public:
  // Read only (the modes that only look): every open asks for GENERIC_READ
  // alone, and writeAt writes nothing and fails.
  enum class Access { kReadWrite, kReadOnly };

  explicit Win32Drives(std::vector<std::string> devicePaths, Access access = Access::kReadWrite);
  // The transfers and the sizes: of a sector, and of the whole disk or file
  // in bytes (-1 when it cannot be opened).
  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override;
  bool writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t, kSectorSize> from) override;
  std::int64_t logicalSectorSize(std::int32_t drive) override;
  std::int64_t sizeInBytes(std::int32_t drive) const;
  // Which disk stands behind the path, and the whole-disk lock.
  bool rememberIdentity(std::int32_t drive) override;
  LockResult lockDrive(std::int32_t drive) override;
  void unlockDrive(std::int32_t drive) override;
  // The system's error code (GetLastError) of the last open of a drive that
  // failed; 0 while none failed.
  unsigned long lastOpenError() const { return lastOpenError_; }

 private:
  // A handle of the drive's path that passed the identity check, or
  // INVALID_HANDLE_VALUE (declared as void* to keep <windows.h> out).
  void* openChecked(std::int32_t drive) const;

  struct Noted {
    bool taken = false;
    bool known = false;
    std::string identity;
  };
  std::vector<std::string> devicePaths_;
  Access access_;
  std::vector<Noted> noted_;
  mutable unsigned long lastOpenError_ = 0;
};

// The device path of physical drive n: "\\.\PhysicalDrive" followed by n in
// decimal, no leading zeros ("\\.\PhysicalDrive0" for drive 0).
std::string physicalDrivePath(int n);

// The two halves of a byte offset as the positioning call takes them.
struct OffsetHalves {
  std::uint32_t low = 0;
  std::int32_t high = 0;
  bool operator==(const OffsetHalves&) const = default;
};
OffsetHalves splitOffset(std::int64_t byteOffset);

}  // namespace vastrel
