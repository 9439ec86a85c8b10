// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only disk on Linux: LinuxDrives in its read-only mode (O_RDONLY,
// the shared flock, the identity and sector-size checks), held open: one
// descriptor for everything the listing reads.
#include "platform/linux/linux_read_only_disk.h"

#include <cerrno>
#include <utility>

#include "platform/linux/disk_path.h"
#include "platform/linux/linux_drives.h"

namespace vastrel {

namespace {

class LinuxReadOnlyDisk : public ReadOnlyDisk {
 public:
  LinuxReadOnlyDisk(const std::string& path, Accepts accepts)
      : drives_({path}, nullptr, accepts, LinuxDrives::Access::kReadOnly) {}
  ~LinuxReadOnlyDisk() override {
    drives_.unlockDrive(0);
    drives_.endReading(0);
  }

  RawDrives& drives() override { return drives_; }
  std::int64_t sectorSize() const override { return sectorSize_; }
  std::int64_t sizeInBytes() const override { return bytes_; }
  std::string linkTarget() const override { return linkTarget_; }
  bool readOnly() const override { return readOnly_; }

  LinuxDrives drives_;
  std::int64_t sectorSize_ = 0;
  std::int64_t bytes_ = -1;
  std::string linkTarget_;
  bool readOnly_ = false;
};

}  // namespace

Result<std::unique_ptr<ReadOnlyDisk>> openLinuxReadOnlyDisk(const std::string& path, Accepts accepts) {
  // Resolved once: every later open follows no link.
  errno = 0;
  const ResolvedDiskPath resolved = resolveDiskPath(path);
  if (resolved.path.empty()) {
    return Failure(Failed::kOpen, static_cast<std::uint32_t>(errno != 0 ? errno : ENOENT));
  }
  auto disk = std::make_unique<LinuxReadOnlyDisk>(resolved.path, accepts);
  if (resolved.throughLink) disk->linkTarget_ = resolved.path;
  LinuxDrives& drives = disk->drives_;
  // One descriptor from here to the end, its identity noted on it: when the
  // hold cannot be had, the note says why, as it opens the path itself.
  static_cast<void>(drives.beginReading(0));
  if (const Result<void> noted = drives.rememberIdentity(0); !noted) return noted.failure();
  const Result<std::int64_t> sectorSize = drives.logicalSectorSize(0);
  if (!sectorSize) return sectorSize.failure();
  disk->sectorSize_ = *sectorSize;
  disk->bytes_ = drives.sizeInBytes(0);
  disk->readOnly_ = drives.readOnly(0);
  if (const Result<void> locked = drives.lockDrive(0, LockWait::kAboutASecond); !locked) return locked.failure();
  return std::unique_ptr<ReadOnlyDisk>(std::move(disk));
}

}  // namespace vastrel
