// Linux back end for sector access: raw block devices and disk image files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

// Asks the kernel to read the partition table of the block device open on fd
// again (the BLKRRPART ioctl). Returns 0, or the errno of the failure: EBUSY
// while a partition of the disk is in use or the disk is held exclusively,
// EINVAL where the device has no partitions of its own (a loop device attached
// without partition scanning).
int rereadPartitionTable(int fd);

// Drive n is devicePaths[n]; any other drive number cannot be opened.
//
// After a write that reaches sector 0 of a block device has reached stable
// storage, the kernel is asked to read the partition table again on the same
// open descriptor, so that a changed layout shows in /dev and /sys without a
// reboot, as Linux partitioning tools do. Its result does not matter to the
// write: a busy disk keeps the kernel's old view and the write still counts.
// Image files and writes of other sectors are left alone.
class LinuxDrives : public RawDrives {
 public:
  // Called with the open descriptor; what it returns is ignored. Tests pass
  // their own to see when and on which descriptor it is made.
  using PartitionReread = std::function<int(int fd)>;

  explicit LinuxDrives(std::vector<std::string> devicePaths, PartitionReread reread = rereadPartitionTable);
  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override;
  bool writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t, kSectorSize> from) override;

 private:
  std::vector<std::string> devicePaths_;
  PartitionReread reread_;
};

}  // namespace vastrel
