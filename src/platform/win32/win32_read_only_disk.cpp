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

  Win32Drives drives_;
  std::int64_t sectorSize_ = 0;
  std::int64_t bytes_ = -1;
  bool readOnly_ = false;
};

}  // namespace

Result<std::unique_ptr<ReadOnlyDisk>> openWin32ReadOnlyDisk(const std::string& path, Accepts /*accepts*/) {
  auto disk = std::make_unique<Win32ReadOnlyDisk>(path);
  Win32Drives& drives = disk->drives_;
  // One handle from here to the end, its identity noted on it: when the hold
  // cannot be had, the note says why, as it opens the path itself.
  static_cast<void>(drives.beginReading(0));
  if (const Result<void> noted = drives.rememberIdentity(0); !noted) return noted.failure();
  const Result<std::int64_t> sectorSize = drives.logicalSectorSize(0);
  if (!sectorSize) return sectorSize.failure();
  if (*sectorSize <= 0) return Failure(Failed::kSectorSize);
  disk->sectorSize_ = *sectorSize;
  disk->bytes_ = drives.sizeInBytes(0);
  disk->readOnly_ = drives.readOnly(0);
  return std::unique_ptr<ReadOnlyDisk>(std::move(disk));
}

}  // namespace vastrel
