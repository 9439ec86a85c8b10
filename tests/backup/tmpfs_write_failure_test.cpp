// SPDX-License-Identifier: GPL-3.0-or-later
// A real write failure: a backup written into an unallocated gap of a sparse
// image on a full tmpfs fails with "no space". The test mounts its own small
// tmpfs, and unmounts it again however the test ends. Only the image file on
// it is ever opened; no device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "platform/linux/linux_drives.h"

namespace vastrel::testing {
namespace {

// A tmpfs of the given size on a fresh directory of its own.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::size_t bytes) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/backup-tmpfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      why_ = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    dir_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
      why_ = std::string("mount: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsMount() {
    if (mounted_ && ::umount2(dir_.c_str(), 0) != 0) {
      ADD_FAILURE() << "umount " << dir_ << ": " << std::strerror(errno) << "; detaching it";
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string why_;
  bool mounted_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool writeAt(int fd, const Sector& sector, std::int64_t number) {
  return ::pwrite(fd, sector.data(), sector.size(), static_cast<off_t>(number * 512)) ==
         static_cast<ssize_t>(sector.size());
}

Sector readImageSector(const std::string& path, std::int64_t number) {
  Sector sector{};
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::pread(fd.get(), sector.data(), sector.size(), static_cast<off_t>(number * 512)), 512);
  return sector;
}

TEST(TmpfsWriteFailureTest, ABackupIntoAGapOfAFullTmpfsFailsAndListsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no tmpfs can be mounted; real write failure test skipped";
  const long page = ::sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 0);
  const std::int64_t sectorsPerPage = page / 512;

  TmpfsMount tmpfs(std::max<std::size_t>(64 * 1024, 4 * static_cast<std::size_t>(page)));
  if (!tmpfs.mounted()) {
    GTEST_SKIP() << "NOTE: cannot mount a tmpfs here (" << tmpfs.why() << "); real write failure test skipped";
  }

  // The index sector starts a page, so that slot 1 just below it lies in
  // another page, one that holds nothing yet.
  const auto index = static_cast<std::int32_t>((2045 / sectorsPerPage) * sectorsPerPage);
  ASSERT_GE(index, 7);
  const std::int64_t newSlot = index - 1;
  const Sector mbr = makeMbr({0x80, 0x07, static_cast<std::uint32_t>(index + 3), 100000});
  const Sector initialised = indexSector(0);

  const std::string image = tmpfs.file("disk.img");
  {
    const Descriptor fd(::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_GE(fd.get(), 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd.get(), 2048 * 512), 0) << std::strerror(errno);
    ASSERT_TRUE(writeAt(fd.get(), mbr, 0));
    ASSERT_TRUE(writeAt(fd.get(), initialised, index));
    ASSERT_EQ(::lseek(fd.get(), static_cast<off_t>(newSlot * 512), SEEK_HOLE), static_cast<off_t>(newSlot * 512))
        << "the new slot must lie in a hole";
  }
  // Fill the tmpfs until it has no page left.
  {
    const Descriptor filler(::open(tmpfs.file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(filler.get(), 0) << std::strerror(errno);
    const std::vector<char> chunk(static_cast<std::size_t>(page), 'f');
    int error = 0;
    for (int i = 0; i < 100000; ++i) {
      if (::write(filler.get(), chunk.data(), chunk.size()) < static_cast<ssize_t>(chunk.size())) {
        error = errno;
        break;
      }
    }
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
  }

  LinuxDrives drives({image});
  RecordingDisplay display;
  TextScreen screen{display};
  FixedClock clock;
  Session session{screen, drives, clock};
  Script script(display);
  const std::int64_t pressedAt = script.now() + HeadlessDisplay::kStepMilliseconds;
  script.click(13, 5).wait(120);

  EXPECT_EQ(runProgram(session), 0);

  const Grid& afterBackup = display.frameAt(pressedAt + 60);
  EXPECT_EQ(textOf(afterBackup, 19, 18, 35), "Schrijven mislukt.");
  EXPECT_TRUE(gridSpanHasColours(afterBackup, 19, 18, 35, kRed, kWhite));
  EXPECT_EQ(textOf(afterBackup, 13, 54, 69), "< Geen backups >") << "no new backup is listed";
  EXPECT_EQ(panelDifferences(screen.grid(), panelLabels(0)), "") << "no new backup is listed";
  EXPECT_EQ(readImageSector(image, index), initialised);
  EXPECT_EQ(readImageSector(image, 0), mbr);
}

}  // namespace
}  // namespace vastrel::testing
