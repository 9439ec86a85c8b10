// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only disk on Windows: Win32Drives in its read-only mode
// (GENERIC_READ, the identity and geometry checks), held open: one handle for
// everything the listing reads.
#include "platform/win32/win32_read_only_disk.h"

#include <windows.h>

#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

class Win32ReadOnlyDisk : public ReadOnlyDisk {
 public:
  explicit Win32ReadOnlyDisk(const std::string& path) : drives_({path}, Win32Drives::Access::kReadOnly) {}
  ~Win32ReadOnlyDisk() override { drives_.endReading(0); }
  Win32ReadOnlyDisk(const Win32ReadOnlyDisk&) = delete;
  Win32ReadOnlyDisk& operator=(const Win32ReadOnlyDisk&) = delete;

  RawDrives& drives() override { return drives_; }
  std::int64_t sectorSize() const override { return sectorSize_; }
  std::int64_t sizeInBytes() const override { return bytes_; }
  bool readOnly() const override { return readOnly_; }
  std::string readFailure() const override {
    const DWORD code = ::GetLastError();
    if (bytes_ >= 0 && bytes_ < static_cast<std::int64_t>(kSectorSize)) return "it is shorter than one sector";
    return code != 0 ? systemMessage(code) : "the read failed";
  }

  Win32Drives drives_;
  std::int64_t sectorSize_ = 0;
  std::int64_t bytes_ = -1;
  bool readOnly_ = false;
};

}  // namespace

std::unique_ptr<ReadOnlyDisk> openWin32ReadOnlyDisk(const std::string& path, Accepts /*accepts*/, std::string& error) {
  auto disk = std::make_unique<Win32ReadOnlyDisk>(path);
  Win32Drives& drives = disk->drives_;
  ::SetLastError(0);
  // One handle from here to the end, its identity noted on it.
  drives.beginReading(0);
  if (!drives.rememberIdentity(0)) {
    const DWORD code = ::GetLastError();
    error = code != 0 ? systemMessage(code) : "it cannot be told apart from another disk";
    return nullptr;
  }
  disk->sectorSize_ = drives.logicalSectorSize(0);
  if (disk->sectorSize_ <= 0) {
    const DWORD code = ::GetLastError();
    error = code != 0 ? systemMessage(code) : "its sector size cannot be learnt";
    return nullptr;
  }
  disk->bytes_ = drives.sizeInBytes(0);
  disk->readOnly_ = drives.readOnly(0);
  return disk;
}

}  // namespace vastrel
