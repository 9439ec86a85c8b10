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
// Reads open the drive with GENERIC_READ alone (within a hold, one handle
// for all of them); only a write asks for GENERIC_WRITE too. There is no
// whole-disk lock here: lockDrive always takes it.
class Win32Drives : public RawDrives {
 public:
  // Read only (the modes that only look): writeAt writes nothing and fails.
  enum class Access { kReadWrite, kReadOnly };

  explicit Win32Drives(std::vector<std::string> devicePaths, Access access = Access::kReadWrite);
  ~Win32Drives() override;
  Win32Drives(const Win32Drives&) = delete;
  Win32Drives& operator=(const Win32Drives&) = delete;
  // The transfers and the sizes: of a sector, and of the whole disk or file
  // in bytes (-1 when it cannot be opened).
  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;
  Result<void> beginReading(std::int32_t drive) override;
  void endReading(std::int32_t drive) override;
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override;
  std::int64_t sizeInBytes(std::int32_t drive) override;
  // A device that IOCTL_DISK_IS_WRITABLE calls write-protected, or a file
  // that cannot be opened for writing (read-only attribute, no right to).
  bool readOnly(std::int32_t drive) override;
  // Which disk stands behind the path, and the whole-disk lock.
  Result<void> rememberIdentity(std::int32_t drive) override;
  Result<void> lockDrive(std::int32_t drive, LockWait wait) override;
  void unlockDrive(std::int32_t drive) override;

 private:
  // A handle of the drive's path that passed the identity check (declared as
  // void* to keep <windows.h> out), or why there is none; for reading only,
  // or for writing too.
  Result<void*> openChecked(std::int32_t drive, bool forWriting) const;
  // The hold's handle, or INVALID_HANDLE_VALUE outside a hold.
  void* heldHandle(std::int32_t drive) const;

  struct Noted {
    bool taken = false;
    bool known = false;
    std::string identity;
  };
  struct Held {
    int holds = 0;
    void* handle = nullptr;  // INVALID_HANDLE_VALUE or null: none
  };
  std::vector<std::string> devicePaths_;
  Access access_;
  std::vector<Noted> noted_;
  std::vector<Held> held_;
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
