// SPDX-License-Identifier: GPL-3.0-or-later
// LinuxDrives' checks on what each open reaches: the identity noted at start
// (a file replaced by rename, a loop device re-bound to another image), the
// kind of file (no link, FIFO, directory or character device), the logical
// sector size (a loop device with 4096-byte sectors), and the whole-disk lock
// with a real second holder in another process. The only block devices used
// are loop devices these tests attach themselves and detach again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "loop_attach.h"
#include "platform/linux/linux_drives.h"
#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::LoopDevice;
using testing::patternedImage;
using testing::readWholeFile;
using testing::ScratchDir;
using testing::SectorBytes;
using testing::sectorOf;
using testing::sectorPattern;
using testing::writeWholeFile;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageSectors = 64;

// Every way of reaching the drive fails.
void expectEveryOpenFails(LinuxDrives& drives) {
  SectorBytes sector{};
  EXPECT_FALSE(drives.readAt(0, 0, sector));
  EXPECT_FALSE(drives.writeAt(0, 512, sectorPattern(900)));
  EXPECT_FALSE(drives.logicalSectorSize(0));
  EXPECT_FALSE(drives.lockDrive(0, LockWait::kAboutASecond));
}

TEST(DriveIdentity, AFileReplacedBehindThePathIsNeitherReadNorWritten) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  const std::string other = dir.file("other.img");
  const std::string kept = dir.file("disk.kept");
  writeWholeFile(image, patternedImage(kImageSectors));
  const Bytes otherBytes(kImageSectors * kSectorSize, 0x5A);
  writeWholeFile(other, otherBytes);

  LinuxDrives drives{{image}};
  ASSERT_TRUE(drives.rememberIdentity(0));
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 0, sector));
  ASSERT_TRUE(drives.writeAt(0, 3 * 512, sectorPattern(700)));
  // Written in place, the file stays the same one.
  Bytes rewritten = readWholeFile(image);
  rewritten[10] ^= 0xFF;
  writeWholeFile(image, rewritten);
  ASSERT_TRUE(drives.writeAt(0, 4 * 512, sectorPattern(701)));
  const Bytes before = readWholeFile(image);

  ASSERT_EQ(::link(image.c_str(), kept.c_str()), 0);
  ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);  // mv other.img disk.img

  expectEveryOpenFails(drives);
  EXPECT_TRUE(readWholeFile(image) == otherBytes) << "the file now behind the path is untouched";
  EXPECT_TRUE(readWholeFile(kept) == before) << "the file noted at start is untouched";
}

// rm FILE and a new image at FILE: a file system that hands the freed inode
// number to the next new file (ext4 does, in the same second) would make the
// new file pass for the old one. The descriptor kept open since start keeps
// the old inode alive, so the new file has another number and is never
// opened. (Where TMPDIR never reuses numbers, as on tmpfs, the first check
// holds either way.)
TEST(DriveIdentity, AFileRemovedAndMadeAgainIsNeitherReadNorWritten) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(kImageSectors));
  struct stat old {};
  ASSERT_EQ(::stat(image.c_str(), &old), 0);

  LinuxDrives drives{{image}};
  ASSERT_TRUE(drives.rememberIdentity(0));
  ASSERT_EQ(std::remove(image.c_str()), 0);  // rm disk.img
  const Bytes newBytes(kImageSectors * kSectorSize, 0x3C);
  writeWholeFile(image, newBytes);
  struct stat made {};
  ASSERT_EQ(::stat(image.c_str(), &made), 0);

  EXPECT_FALSE(made.st_dev == old.st_dev && made.st_ino == old.st_ino)
      << "the new file took the inode of the file noted at start";
  expectEveryOpenFails(drives);
  EXPECT_TRUE(readWholeFile(image) == newBytes) << "the new file is untouched";
}

TEST(DriveIdentity, ADriveWhoseIdentityCouldNotBeNotedIsNeverOpened) {
  ScratchDir dir;
  const std::string image = dir.file("late.img");
  LinuxDrives drives{{image}};
  EXPECT_FALSE(drives.rememberIdentity(0));  // nothing there yet
  writeWholeFile(image, patternedImage(kImageSectors));
  expectEveryOpenFails(drives);
}

// What an open must refuse, checked on the open descriptor.
struct Refused {
  std::string name;
  std::function<std::string(const ScratchDir&, const std::string& image)> make;  // the path to use
  Accepts accepts = Accepts::kDisksAndFiles;
};

TEST(DriveOpening, FollowsNoLinkAndTakesOnlyAFileOrABlockDevice) {
  const Refused cases[] = {
      {"a symbolic link to the image",
       [](const ScratchDir& dir, const std::string& image) {
         const std::string link = dir.file("link.img");
         fs::create_symlink(image, link);
         return link;
       }},
      {"a FIFO",
       [](const ScratchDir& dir, const std::string&) {
         const std::string fifo = dir.file("fifo");
         ::mkfifo(fifo.c_str(), 0600);
         return fifo;
       }},
      {"a directory", [](const ScratchDir& dir, const std::string&) { return dir.path().string(); }},
      {"a character device", [](const ScratchDir&, const std::string&) { return std::string("/dev/null"); }},
      {"an image file where only disks are taken", [](const ScratchDir&, const std::string& image) { return image; },
       Accepts::kDisks},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string image = dir.file("disk.img");
    writeWholeFile(image, patternedImage(kImageSectors));
    const std::string path = c.make(dir, image);
    LinuxDrives drives{{path}, rereadPartitionTable, c.accepts};
    EXPECT_FALSE(drives.rememberIdentity(0));
    expectEveryOpenFails(drives);
    LinuxDrives unnoted{{path}, rereadPartitionTable, c.accepts};
    expectEveryOpenFails(unnoted);
    EXPECT_TRUE(readWholeFile(image) == patternedImage(kImageSectors));
  }
}

TEST(DriveOpening, TheResolvedPathOfALinkIsTheFileItself) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(kImageSectors));
  fs::create_directory(dir.path() / "by-id");
  fs::create_symlink("../disk.img", dir.path() / "by-id" / "link");
  const std::string resolved = resolvedPath(dir.file("by-id/link"));
  EXPECT_EQ(resolved, fs::canonical(image).string());
  EXPECT_EQ(resolvedPath(dir.file("missing.img")), "");
  EXPECT_EQ(resolvedPath(""), "");

  LinuxDrives drives{{resolved}};
  ASSERT_TRUE(drives.rememberIdentity(0));
  EXPECT_EQ(*drives.logicalSectorSize(0), 512) << "an image file counts as 512-byte sectors";
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 7 * 512, sector));
  EXPECT_EQ(sector, sectorPattern(7));
}

// A second lock holder in a process of its own: it takes the lock, says so,
// and lets it go after holdFor (or when the test ends).
class LockHolder {
 public:
  LockHolder(const std::string& path, std::chrono::milliseconds holdFor) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      std::this_thread::sleep_for(holdFor);
      ::_exit(0);  // the lock goes with the process
    }
    ::close(ready[1]);
    char ok = 'n';
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// True when another process could take the lock on path right now.
bool othersCanLock(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(DriveLock, WaitsAboutASecondForAnotherHolderThenCountsAsBusy) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(kImageSectors));
  LinuxDrives drives{{image}};
  ASSERT_TRUE(drives.rememberIdentity(0));

  LockHolder holder(image, std::chrono::seconds(30));
  ASSERT_TRUE(holder.held());
  const int descriptors = openDescriptors();
  const auto asked = Clock::now();
  EXPECT_EQ(drives.lockDrive(0, LockWait::kAboutASecond).failure().what, Failed::kBusy);
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(900)) << "it waited for the holder";
  EXPECT_EQ(openDescriptors(), descriptors) << "a busy lock leaves no descriptor open";
}

TEST(DriveLock, TakesTheLockOnceTheOtherHolderLetsGoWithinTheWait) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(kImageSectors));
  LinuxDrives drives{{image}};
  ASSERT_TRUE(drives.rememberIdentity(0));

  LockHolder holder(image, std::chrono::milliseconds(300));
  ASSERT_TRUE(holder.held());
  const auto asked = Clock::now();
  ASSERT_TRUE(drives.lockDrive(0, LockWait::kAboutASecond));
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(250)) << "it waited for the holder to let go";
  drives.unlockDrive(0);
}

TEST(DriveLock, IsHeldUntilUnlockedAndKeepsOtherInstancesOut) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  writeWholeFile(image, patternedImage(kImageSectors));
  LinuxDrives first{{image}};
  LinuxDrives second{{image}};
  ASSERT_TRUE(first.rememberIdentity(0));
  ASSERT_TRUE(second.rememberIdentity(0));
  const int descriptors = openDescriptors();

  ASSERT_TRUE(first.lockDrive(0, LockWait::kAboutASecond));
  EXPECT_EQ(openDescriptors(), descriptors + 1) << "the lock is the one descriptor kept open";
  EXPECT_FALSE(othersCanLock(image));
  // Transfers of the holder go on under its lock; closing them keeps it.
  SectorBytes sector{};
  ASSERT_TRUE(first.readAt(0, 0, sector));
  ASSERT_TRUE(first.writeAt(0, 512, sectorPattern(800)));
  EXPECT_FALSE(othersCanLock(image));
  EXPECT_EQ(second.lockDrive(0, LockWait::kAboutASecond).failure().what, Failed::kBusy);

  first.unlockDrive(0);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_TRUE(othersCanLock(image));
  ASSERT_TRUE(second.lockDrive(0, LockWait::kAboutASecond));
  second.unlockDrive(0);
}

// Loop devices: root only, skipped with a note elsewhere.
class LoopChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; skipped";
    writeWholeFile(imageA_, patternedImage(kImageSectors * 8));
    writeWholeFile(imageB_, Bytes(kImageSectors * 8 * kSectorSize, 0xB0));
  }
  ScratchDir dir_;
  std::string imageA_ = dir_.file("a.img");
  std::string imageB_ = dir_.file("b.img");
};

TEST_F(LoopChecks, TheLogicalSectorSizeIsTheDevicesOwn) {
  for (const int size : {0, 4096}) {
    SCOPED_TRACE(size == 0 ? "default sectors" : "4096-byte sectors");
    std::string why;
    const auto loop = LoopDevice::attach(imageA_, false, why, size);
    if (!loop) GTEST_SKIP() << "NOTE: " << why;
    LinuxDrives drives{{loop->path()}, rereadPartitionTable, Accepts::kDisks};
    ASSERT_TRUE(drives.rememberIdentity(0));
    EXPECT_EQ(*drives.logicalSectorSize(0), size == 0 ? 512 : size);
  }
}

// A device is read and written past its page cache, so a transfer must meet
// its sector size: one of 512 bytes on a disk of 4096-byte sectors moves
// nothing (buffered, it would have rewritten the seven sectors beside it).
TEST_F(LoopChecks, A512ByteTransferOnADiskOf4096ByteSectorsMovesNothing) {
  std::string why;
  const auto loop = LoopDevice::attach(imageA_, false, why, 4096);
  if (!loop) GTEST_SKIP() << "NOTE: " << why;
  LinuxDrives drives{{loop->path()}, rereadPartitionTable, Accepts::kDisks};
  ASSERT_TRUE(drives.rememberIdentity(0));
  SectorBytes sector{};
  EXPECT_FALSE(drives.readAt(0, 8 * 512, sector));
  EXPECT_FALSE(drives.writeAt(0, 8 * 512, sectorPattern(901)));
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_TRUE(readWholeFile(imageA_) == patternedImage(kImageSectors * 8)) << "image A untouched";
}

TEST_F(LoopChecks, ALoopDeviceReboundToAnotherImageIsNeitherReadNorWritten) {
  std::string why;
  auto loop = LoopDevice::attach(imageA_, false, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why;
  const std::string device = loop->path();
  LinuxDrives drives{{device}, rereadPartitionTable, Accepts::kDisks};
  ASSERT_TRUE(drives.rememberIdentity(0));
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 0, sector));
  ASSERT_TRUE(drives.lockDrive(0, LockWait::kAboutASecond));
  drives.unlockDrive(0);

  ASSERT_TRUE(loop->detach(why)) << why;
  loop = LoopDevice::attachAgain(device, imageB_, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << device << " could not be attached again: " << why;

  expectEveryOpenFails(drives);
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_TRUE(readWholeFile(imageB_) == Bytes(kImageSectors * 8 * kSectorSize, 0xB0)) << "image B untouched";
  EXPECT_TRUE(readWholeFile(imageA_) == patternedImage(kImageSectors * 8)) << "image A untouched";
}

}  // namespace
}  // namespace vastrel
