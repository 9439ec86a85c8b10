// SPDX-License-Identifier: GPL-3.0-or-later
// The drives' read-only mode, which the read-only modes (--list, --export)
// open the disk with: reads work on a file nobody may write, a write changes
// nothing and fails, the lock is shared (other readers may lock beside it, a
// writer may not) and waits for a writer's lock to go; and the read-only disk
// built on it reports the disk's sector size and size, and refuses a file
// where only whole disks count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "disk/read_only_disk.h"
#include "platform/linux/linux_drives.h"
#include "platform/linux/linux_read_only_disk.h"
#include "platform/linux/messages.h"
#include "program/failure_lines.h"
#include "scratch.h"

namespace vastrel::testing {
namespace {

LinuxDrives readOnlyDrives(const std::string& path) {
  return LinuxDrives({path}, nullptr, Accepts::kDisksAndFiles, LinuxDrives::Access::kReadOnly);
}

TEST(ReadOnlyDrives, ReadsAFileNobodyMayWriteAndNeverWritesIt) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  const Bytes bytes = patternedImage(16);
  writeWholeFile(image, bytes);
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);

  LinuxDrives drives = readOnlyDrives(image);
  ASSERT_TRUE(drives.rememberIdentity(0));
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 3 * 512, sector));
  EXPECT_EQ(sector, sectorOf(bytes, 3));
  EXPECT_FALSE(drives.writeAt(0, 3 * 512, sectorPattern(99)));
  EXPECT_EQ(readWholeFile(image), bytes);
  EXPECT_EQ(drives.sizeInBytes(0), 16 * 512);
  EXPECT_EQ(*drives.logicalSectorSize(0), 512);
}

TEST(ReadOnlyDrives, TheLockIsSharedWithReadersAndKeepsWritersOut) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(4));
  LinuxDrives drives = readOnlyDrives(image);
  ASSERT_TRUE(drives.lockDrive(0, LockWait::kAboutASecond));
  const int other = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "a writer's lock is kept out while the disk is read";
  EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0) << "another reader may lock beside it";
  ::flock(other, LOCK_UN);
  drives.unlockDrive(0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is gone once released";
  ::close(other);
}

TEST(ReadOnlyDrives, AWritersLockMakesTheReadOnlyDiskWaitThenGiveUp) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(4));
  const int writer = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  const auto before = std::chrono::steady_clock::now();
  const Result<std::unique_ptr<ReadOnlyDisk>> busy = openLinuxReadOnlyDisk(image, Accepts::kDisksAndFiles);
  EXPECT_GE(std::chrono::steady_clock::now() - before, LinuxDrives::kLockWait);
  ASSERT_FALSE(busy);
  EXPECT_EQ(reasonOf(busy.failure(), Accepts::kDisksAndFiles, systemWords),
            "another program keeps it locked for writing");
  ::close(writer);
  const Result<std::unique_ptr<ReadOnlyDisk>> disk = openLinuxReadOnlyDisk(image, Accepts::kDisksAndFiles);
  ASSERT_TRUE(disk) << reasonOf(disk.failure(), Accepts::kDisksAndFiles, systemWords);
  EXPECT_EQ((*disk)->sectorSize(), 512);
  EXPECT_EQ((*disk)->sizeInBytes(), 4 * 512);
}

TEST(ReadOnlyDrives, OnlyWholeDisksWhereFilesDoNotCount) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(4));
  const Result<std::unique_ptr<ReadOnlyDisk>> file = openLinuxReadOnlyDisk(image, Accepts::kDisks);
  ASSERT_FALSE(file);
  EXPECT_EQ(reasonOf(file.failure(), Accepts::kDisks, systemWords), "not a block device");
  const Result<std::unique_ptr<ReadOnlyDisk>> missing =
      openLinuxReadOnlyDisk(dir.file("missing.img"), Accepts::kDisksAndFiles);
  ASSERT_FALSE(missing);
  EXPECT_EQ(reasonOf(missing.failure(), Accepts::kDisksAndFiles, systemWords), "No such file or directory");
}

}  // namespace
}  // namespace vastrel::testing
