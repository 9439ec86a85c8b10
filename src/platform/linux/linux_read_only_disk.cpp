// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only disk on Linux: LinuxDrives in its read-only mode (O_RDONLY,
// the shared flock, the identity and sector-size checks), held open: one
// descriptor for everything the listing reads.
#include "platform/linux/linux_read_only_disk.h"

#include <cerrno>
#include <cstring>

#include "core/messages.h"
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
  std::string readFailure() const override {
    const int code = errno;
    if (bytes_ >= 0 && bytes_ < static_cast<std::int64_t>(kSectorSize)) return tr("it is shorter than one sector");
    return code != 0 ? std::strerror(code) : tr("the read failed");
  }

  // The steps of opening; each leaves errno as its failure left it.
  LinuxDrives drives_;
  std::int64_t sectorSize_ = 0;
  std::int64_t bytes_ = -1;
  std::string linkTarget_;
  bool readOnly_ = false;
};

}  // namespace

std::unique_ptr<ReadOnlyDisk> openLinuxReadOnlyDisk(const std::string& path, Accepts accepts, std::string& error) {
  // Resolved once: every later open follows no link.
  errno = 0;
  const ResolvedDiskPath resolved = resolveDiskPath(path);
  if (resolved.path.empty()) {
    error = std::strerror(errno != 0 ? errno : ENOENT);
    return nullptr;
  }
  auto disk = std::make_unique<LinuxReadOnlyDisk>(resolved.path, accepts);
  if (resolved.throughLink) disk->linkTarget_ = resolved.path;
  LinuxDrives& drives = disk->drives_;
  errno = 0;
  // One descriptor from here to the end, its identity noted on it.
  drives.beginReading(0);
  if (!drives.rememberIdentity(0)) {
    const int code = errno;
    error = code != 0 ? std::strerror(code)
                      : std::string(accepts == Accepts::kDisksAndFiles ? tr("neither a regular file nor a block device")
                                                                       : tr("not a block device"));
    return nullptr;
  }
  disk->sectorSize_ = drives.logicalSectorSize(0);
  if (disk->sectorSize_ <= 0) {
    const int code = errno;
    error = code != 0 ? std::strerror(code) : tr("its sector size cannot be learnt");
    return nullptr;
  }
  disk->bytes_ = drives.sizeInBytes(0);
  disk->readOnly_ = drives.readOnly(0);
  switch (drives.lockDrive(0, LockWait::kAboutASecond)) {
    case LockResult::kLocked:
      break;
    case LockResult::kBusy:
      error = tr("another program keeps it locked for writing");
      return nullptr;
    case LockResult::kFailed: {
      const int code = errno;
      error = code != 0 ? std::strerror(code) : tr("it cannot be locked for reading");
      return nullptr;
    }
  }
  return disk;
}

}  // namespace vastrel
