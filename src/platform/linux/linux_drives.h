// SPDX-License-Identifier: GPL-3.0-or-later
// Linux back end for sector access: raw block devices and disk image files.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
//
// Every open of a path (a transfer, the sector size, the lock) follows no
// symbolic link and checks the open descriptor itself: a block device, or,
// where files are accepted, a regular file; anything else fails as a failed
// transfer does. Once rememberIdentity has noted what stands behind a path,
// every open also checks that the same disk or file still does: a block
// device by its device number and the kernel's disk sequence number (a new one
// for every medium attached, a loop device re-bound included), or its size
// where the kernel has no sequence numbers; a file by its device and inode,
// compared with those of a descriptor of the file that rememberIdentity keeps
// open until the drives go: an inode that is open is never freed, so its
// number cannot pass to a new file made at the path after `rm`.
//
// Reads open the drive for reading only (O_RDONLY), so that their close is
// no change of the disk to udev, which re-reads the partition table and
// probes the disk on every close of a descriptor open for writing; a
// descriptor open for writing exists only for a write (one for all the
// writes made under one lock). Within a hold (beginReading) every read goes
// through one descriptor, checked once as it opens.
//
// The lock is flock(LOCK_EX) on the whole disk or the image file, the
// convention that udev follows (and sfdisk and fdisk with --lock); it is
// asked for without blocking, again and again for kLockWait (or once) before
// it counts as busy.
class LinuxDrives : public RawDrives {
 public:
  // Called with the open descriptor; what it returns is ignored. Tests pass
  // their own to see when and on which descriptor it is made.
  using PartitionReread = std::function<int(int fd)>;
  // Read only (the modes that only look): writeAt writes nothing and fails,
  // and the lock is shared (LOCK_SH), so that it keeps writers of the disk
  // out while it is read.
  enum class Access { kReadWrite, kReadOnly };
  static constexpr std::chrono::milliseconds kLockWait{1000};

  explicit LinuxDrives(std::vector<std::string> devicePaths, PartitionReread reread = rereadPartitionTable,
                       Accepts accepts = Accepts::kDisksAndFiles, Access access = Access::kReadWrite);
  ~LinuxDrives() override;
  LinuxDrives(const LinuxDrives&) = delete;
  LinuxDrives& operator=(const LinuxDrives&) = delete;

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;
  Result<void> beginReading(std::int32_t drive) override;
  void endReading(std::int32_t drive) override;
  Result<void> rememberIdentity(std::int32_t drive) override;
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override;
  // libblkid's probe of the region (file systems, RAID and crypto volumes,
  // swap, partition tables), on a descriptor of its own open for reading,
  // checked as every open is.
  bool volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length) override;
  std::int64_t sizeInBytes(std::int32_t drive) override;
  // BLKROGET on a block device (a loop device attached with losetup -r, a
  // disk after blockdev --setro, a write-protected medium), and for any
  // path the system's answer whether this process may write it
  // (faccessat(W_OK): permissions, a read-only mount, an immutable file).
  bool readOnly(std::int32_t drive) override;
  Result<void> lockDrive(std::int32_t drive, LockWait wait) override;
  void unlockDrive(std::int32_t drive) override;

  // What tells one disk or file from another behind the same path.
  struct Identity {
    bool blockDevice = false;
    std::uint64_t device = 0;  // st_rdev of a block device, st_dev of a file
    std::uint64_t number = 0;  // disk sequence number, device size or inode
    bool operator==(const Identity&) const = default;
  };

 private:
  // An open descriptor of the drive's path that passed the checks, or why
  // there is none.
  Result<int> openChecked(std::int32_t drive, int flags) const;
  // The hold's descriptor, or -1 outside a hold (or when it did not open).
  int heldDescriptor(std::int32_t drive) const;

  struct Noted {
    bool taken = false;                // rememberIdentity was called
    std::optional<Identity> identity;  // what it found (none: every open fails)
    int anchor = -1;                   // a file's descriptor, open from then on
  };
  // What is open of one drive.
  struct Open {
    int holds = 0;          // beginReading calls not yet ended
    int reader = -1;        // the hold's descriptor, O_RDONLY
    bool device = false;    // the reader is a block device's
    bool readable = false;  // the reader passes the page cache by (or is a file's)
    int lock = -1;          // the descriptor the lock is on
    bool lockOnReader = false;
    int writer = -1;        // O_RDWR, for the writes under the lock
    bool writable = false;  // the writer passes the page cache by (or is a file's)
  };
  std::vector<std::string> devicePaths_;
  PartitionReread reread_;
  Accepts accepts_;
  Access access_;
  std::vector<Noted> noted_;
  std::vector<Open> open_;
};

// The path with every symbolic link, "." and ".." resolved (realpath), so
// that later opens need follow no link; empty when it cannot be resolved.
std::string resolvedPath(const std::string& path);

}  // namespace vastrel
