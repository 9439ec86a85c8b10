// SPDX-License-Identifier: GPL-3.0-or-later
// The platform side of sector access: the physical drives as raw devices.
#pragma once

#include <cstdint>
#include <span>

#include "core/sector.h"

namespace vastrel {

// The outcome of asking for a drive's lock.
enum class LockResult {
  kLocked,  // held until unlockDrive
  kBusy,    // another holder kept it for the whole wait (about a second)
  kFailed,  // the drive could not be opened, or is not the one noted at start-up
};

class RawDrives {
 public:
  virtual ~RawDrives() = default;
  // Each call opens the drive for reading and writing, moves exactly one
  // sector at the byte offset and closes the drive again. The result says
  // whether the whole sector moved; a write succeeds only once the data is on
  // stable storage. On failure `into` may hold anything: callers read into a
  // scratch buffer.
  virtual bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) = 0;
  virtual bool writeAt(std::int32_t drive, std::int64_t byteOffset,
                       std::span<const std::uint8_t, kSectorSize> from) = 0;

  // Notes which disk or file stands behind the drive's path now. From then on
  // every open of the drive (transfers and lock) checks that the same one
  // still does and fails when another one does, or when nothing could be
  // noted. False when the drive cannot be opened.
  virtual bool rememberIdentity(std::int32_t drive) = 0;
  // The drive's logical sector size in bytes (image files count as 512); 0
  // when the drive cannot be opened or does not tell.
  virtual std::int64_t logicalSectorSize(std::int32_t drive) = 0;
  // An exclusive lock on the whole drive, shared with the other programs that
  // lock whole disks (another instance, udev, sfdisk and fdisk when given
  // --lock); programs that take no lock are caught by the read-back of sector
  // 0 under it. The lock is the one handle that outlives a transfer: it is
  // held until unlockDrive, which every kLocked is paired with.
  virtual LockResult lockDrive(std::int32_t drive) = 0;
  virtual void unlockDrive(std::int32_t drive) = 0;
};

}  // namespace vastrel
