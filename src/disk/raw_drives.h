// SPDX-License-Identifier: GPL-3.0-or-later
// The platform side of sector access: the physical drives as raw devices.
#pragma once

#include <cstdint>
#include <span>

#include "core/failure.h"
#include "core/sector.h"

namespace vastrel {

// What a drive's path may name: a disk (a block device, a physical drive), or
// also an image file.
enum class Accepts { kDisks, kDisksAndFiles };

// How long lockDrive waits for another holder to let go.
enum class LockWait {
  kAboutASecond,  // asks again and again for about a second
  kNoWait,        // asks once: busy when another holds it now
};

// Every call that can fail says why with a Failure (core/failure.h), made
// where the system answered: kOpen with the open's error, kNotADisk,
// kReplaced (another disk behind the path than the one noted) or
// kUnidentified (none could be noted) for an open; kRead, kPastEnd or kWrite
// for a transfer, with the sector it stopped at; kBusy or kLock for the lock.
class RawDrives {
 public:
  virtual ~RawDrives() = default;
  // Reads whole sectors in one transfer: into.size() bytes (a multiple of
  // the logical sector size) from the byte offset. A write moves exactly one
  // logical sector: from.size() bytes, its size. Outside a
  // hold (beginReading) each call opens the drive, reading only for a read,
  // and closes it again. Done only when everything moved; a write only once
  // the data is on stable storage. On failure `into` may hold anything:
  // callers read into a scratch buffer.
  virtual Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) = 0;
  virtual Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) = 0;

  // Keeps one descriptor of the drive open, for reading only, until the
  // matching endReading (holds nest): every read, size, sector size, check
  // of read-only and lock in between goes through it, the drive's kind and
  // identity checked once as it opens (and on a block device the page cache
  // passed over from then on). A failure when it cannot be opened: the calls
  // in between then open the drive each for itself, as without a hold.
  virtual Result<void> beginReading(std::int32_t drive) = 0;
  virtual void endReading(std::int32_t drive) = 0;

  // Notes which disk or file stands behind the drive's path now. From then on
  // every open of the drive (transfers and lock) checks that the same one
  // still does and fails when another one does (kReplaced), or when nothing
  // could be noted (kUnidentified). A failure when nothing could be noted.
  virtual Result<void> rememberIdentity(std::int32_t drive) = 0;
  // The drive's logical sector size in bytes (image files count as 512); a
  // failure when the drive cannot be opened or does not tell (kSectorSize).
  virtual Result<std::int64_t> logicalSectorSize(std::int32_t drive) = 0;
  // The size of the disk or file in bytes; -1 when it cannot be learnt.
  virtual std::int64_t sizeInBytes(std::int32_t drive) = 0;
  // True when the system reports the drive read-only (a write-protected disk,
  // a loop device attached read-only) or the program may not write to it (a
  // file or device node without the right to write): nothing is to be tried
  // on it then. False when it cannot be told.
  virtual bool readOnly(std::int32_t drive) = 0;
  // An exclusive lock on the whole drive, shared with the other programs that
  // lock whole disks (another instance, udev, sfdisk and fdisk when given
  // --lock); programs that take no lock are caught by the read-back of sector
  // 0 under it. The lock is the one handle that outlives a transfer: it is
  // held until unlockDrive, which every lock taken is paired with; the writes
  // made under it share one descriptor open for writing, closed there.
  // kBusy when another holder kept it for the whole wait; kLock, or the
  // failure of the drive's open, when it cannot be taken.
  virtual Result<void> lockDrive(std::int32_t drive, LockWait wait) = 0;
  virtual void unlockDrive(std::int32_t drive) = 0;
  // True when a file system or volume signature starts at the byte offset,
  // in a region of `length` bytes from there: probed by a library made for
  // it where the platform has one; here (disk/volume_signatures.h) by the
  // boot sector's 0x55 0xAA and the common file systems' magic numbers,
  // read through readAt. False when nothing could be read there.
  virtual bool volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length);
};

// Holds a drive open for reading (RawDrives::beginReading) for as long as it
// lives.
class HeldForReading {
 public:
  HeldForReading(RawDrives& drives, std::int32_t drive) : drives_(drives), drive_(drive) {
    drives_.beginReading(drive_);
  }
  ~HeldForReading() { drives_.endReading(drive_); }
  HeldForReading(const HeldForReading&) = delete;
  HeldForReading& operator=(const HeldForReading&) = delete;

 private:
  RawDrives& drives_;
  std::int32_t drive_;
};

}  // namespace vastrel
