// SPDX-License-Identifier: GPL-3.0-or-later
// A drive held in memory, for tests and benchmarks, with faults to inject.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

// A failure as GoogleTest prints it: what failed (its number in Failed), the
// system's error, the sector, the path and the words where there are any.
inline void PrintTo(const Failure& failure, std::ostream* os) {
  *os << "failed " << static_cast<int>(failure.what) << ", system error " << failure.systemError;
  if (failure.sector) *os << ", sector " << *failure.sector;
  if (!failure.path.empty()) *os << ", path '" << failure.path << "'";
  if (!failure.words.empty()) *os << ", '" << failure.words << "'";
}

class MemoryDrive : public RawDrives {
 public:
  // `sectors` logical sectors of `sectorBytes` bytes each (512 or 4096): the
  // transfers move whole ones, and every sector number counts them.
  explicit MemoryDrive(std::int64_t sectors = 4096, std::int64_t sectorBytes = static_cast<std::int64_t>(kSectorSize));

  // The first 512 bytes of a logical sector (drive 0): all of it on a drive
  // of 512-byte sectors, the MBR's place in sector 0 on any.
  std::span<std::uint8_t, kSectorSize> sector(std::int64_t number);
  std::span<const std::uint8_t, kSectorSize> sector(std::int64_t number) const;
  // The whole logical sector.
  std::span<std::uint8_t> logicalSector(std::int64_t number);
  std::span<const std::uint8_t> logicalSector(std::int64_t number) const;
  std::int64_t sectorBytes() const { return unitBytes_; }
  std::int64_t sectorCount() const { return static_cast<std::int64_t>(bytes_.size()) / unitBytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Faults, by logical sector. A failed read or write moves nothing; a short
  // one moves only the first half of the sector and still reports failure. A read of several
  // sectors fails when one of them does, having moved those before it.
  bool cannotOpen = false;
  std::set<std::int64_t> failReads;
  std::set<std::int64_t> failWrites;
  std::set<std::int64_t> shortReads;
  std::set<std::int64_t> shortWrites;
  // Writes of these sectors reach the disk and still report failure, as when
  // the data went out and the flush after it failed.
  std::set<std::int64_t> failAfterWriting;
  // When set, only this many more writes succeed; every later one fails.
  std::optional<int> writesLeft;
  // When set, the write this many writes from now fails (0: the next one) and
  // every other one succeeds; with failedWriteLands it reaches the disk
  // before it reports its failure.
  std::optional<int> failWriteAfter;
  bool failedWriteLands = false;
  // Writes of these sectors are acknowledged and change nothing, as on a
  // drive that drops writes (failing USB sticks, fake-capacity cards).
  std::set<std::int64_t> dropWrites;
  // When set, the write this many writes from now is acknowledged and
  // dropped (0: the next one); every other one lands.
  std::optional<int> dropWriteAfter;
  // The system reports the drive read-only (or the program may not write it).
  bool reportsReadOnly = false;
  // Another disk behind the path since start-up: once the identity has been
  // noted, every open (transfer or lock) fails.
  bool replaced = false;
  // What the drive says its logical sector size is: the size it was made
  // with, unless a test says otherwise.
  std::int64_t sectorSize = static_cast<std::int64_t>(kSectorSize);
  // Another holder keeps the lock for the whole wait.
  bool lockBusy = false;
  // The lock cannot be taken (the drive opens all the same).
  bool lockFails = false;
  // The system's error number that failed opens, reads of failReads, writes
  // and the lock report (5, the number of an I/O error on Linux).
  std::uint32_t systemError = 5;
  // Run each time the lock is asked for, before it is granted: a test changes
  // the disk there from outside, just before the step reads it back.
  std::function<void(MemoryDrive&)> beforeLock;

  // What happened, in order: a read of `count` sectors from `sector` on.
  struct Transfer {
    bool write = false;
    std::int64_t sector = 0;
    bool succeeded = false;
    int count = 1;
    bool operator==(const Transfer&) const = default;
    // What GoogleTest prints for one.
    friend void PrintTo(const Transfer& t, std::ostream* os) {
      *os << (t.write ? "write " : "read ") << t.sector;
      if (t.count != 1) *os << " (" << t.count << " sectors)";
      if (!t.succeeded) *os << " (failed)";
    }
  };
  std::vector<Transfer> log;
  std::vector<std::int64_t> sectorsWritten() const;  // successful writes only
  int identitiesNoted = 0;                           // calls of rememberIdentity
  int locksTaken = 0;                                // lockDrive calls that took the lock
  bool lockHeld = false;
  int writesWithoutLock = 0;             // writes (successful or not) while the lock was not held
  std::optional<LockWait> lastLockWait;  // how the last lockDrive call asked to wait
  // Descriptors a drive on a platform would have opened: one for reading per
  // hold (beginReading, outermost) and per read outside one; one for writing
  // per write outside the lock, and one for the writes under each lock.
  int readingOpens = 0;
  int writingOpens = 0;
  int holdDepth = 0;  // beginReading calls not yet ended

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;
  Result<void> beginReading(std::int32_t drive) override;
  void endReading(std::int32_t drive) override;
  Result<void> rememberIdentity(std::int32_t drive) override;
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override;
  std::int64_t sizeInBytes(std::int32_t drive) override;
  bool readOnly(std::int32_t drive) override;
  Result<void> lockDrive(std::int32_t drive, LockWait wait) override;
  void unlockDrive(std::int32_t drive) override;

 private:
  // Why an open of the drive fails (cannotOpen, another drive, replaced), or none.
  std::optional<Failure> openFailure(std::int32_t drive) const;

  std::int64_t unitBytes_;
  std::vector<std::uint8_t> bytes_;
  bool writtenUnderLock_ = false;
};

namespace testing {

// Drives that pass everything on to other drives (a memory drive, or a
// platform's): the base of the test drives that watch, count or break
// transfers, which override what they need.
class ForwardingRawDrives : public RawDrives {
 public:
  explicit ForwardingRawDrives(RawDrives& drives) : drives_(drives) {}

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override {
    return drives_.readAt(drive, byteOffset, into);
  }
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override {
    return drives_.writeAt(drive, byteOffset, from);
  }
  Result<void> beginReading(std::int32_t drive) override { return drives_.beginReading(drive); }
  void endReading(std::int32_t drive) override { drives_.endReading(drive); }
  Result<void> rememberIdentity(std::int32_t drive) override { return drives_.rememberIdentity(drive); }
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override { return drives_.logicalSectorSize(drive); }
  std::int64_t sizeInBytes(std::int32_t drive) override { return drives_.sizeInBytes(drive); }
  bool readOnly(std::int32_t drive) override { return drives_.readOnly(drive); }
  Result<void> lockDrive(std::int32_t drive, LockWait wait) override { return drives_.lockDrive(drive, wait); }
  void unlockDrive(std::int32_t drive) override { drives_.unlockDrive(drive); }
  bool volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length) override {
    return drives_.volumeSignatureAt(drive, byteOffset, length);
  }

 private:
  RawDrives& drives_;
};

// A drive that passes everything on to a memory drive, which it also lets its
// subclasses see.
class ForwardingDrive : public ForwardingRawDrives {
 public:
  explicit ForwardingDrive(MemoryDrive& drive) : ForwardingRawDrives(drive), drive_(drive) {}

 protected:
  MemoryDrive& drive_;
};

}  // namespace testing

}  // namespace vastrel
