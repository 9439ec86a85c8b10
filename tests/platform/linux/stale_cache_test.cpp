// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on a loop device with partition nodes, while a partition
// of it is mounted (which keeps the whole disk's page cache alive) and the
// first partition is written through its own device meanwhile, as mkfs does:
// the program's writes must leave that partition's sectors as the partition
// device wrote them. Partition 1 at sector 63 (its boot sector shares a
// 4096-byte block with the backup area's index sector) and at sector 4 (with
// sector 0). The loop device is attached by the test to an image of its own
// and always detached again; the mount is always undone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "loop_attach.h"
#include "platform/linux/linux_drives.h"
#include "program/program.h"
#include "scratch.h"
#include "support/headless_display.h"
#include "support/memory_drive.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::LoopDevice;
using testing::runCommand;
using testing::ScratchDir;
using testing::SectorBytes;
using testing::sectorPattern;

// Runs `beforeStep` when a step asks for the lock the `nth` time (1-based),
// before passing the request on: another program at work while the tool
// shows the disk.
class DrivesWithAnOutsideWriter : public testing::ForwardingRawDrives {
 public:
  DrivesWithAnOutsideWriter(RawDrives& drives, int nth, std::function<void()> beforeStep)
      : ForwardingRawDrives(drives), nth_(nth), beforeStep_(std::move(beforeStep)) {}
  Result<void> lockDrive(std::int32_t drive, LockWait wait) override {
    if (++locks_ == nth_) beforeStep_();
    return ForwardingRawDrives::lockDrive(drive, wait);
  }

 private:
  int nth_;
  std::function<void()> beforeStep_;
  int locks_ = 0;
};

// Writes the first sector of a partition through the partition's own device
// and flushes it, as a file system made there writes its boot sector.
void writeBootSector(const std::string& partition, const SectorBytes& contents) {
  const int fd = ::open(partition.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << partition;
  ASSERT_EQ(::pwrite(fd, contents.data(), contents.size(), 0), static_cast<ssize_t>(contents.size()));
  ASSERT_EQ(::fsync(fd), 0);
  ASSERT_EQ(::close(fd), 0);
}

bool haveTool(const std::string& name) {
  std::string ignored;
  return runCommand({"sh", "-c", "command -v " + name}, ignored) == 0;
}

struct Layout {
  const char* name;
  const char* sfdisk;  // partition 1 first
  std::uint32_t firstStart;
  int row;  // clicked: the new-backup button, or the state button of row 4
  int column;
  int nthLock;  // the step whose lock comes after the reformat
};

void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }

class StaleCacheTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; skipped";
    for (const char* tool : {"sfdisk", "partx", "mkfs.ext4"}) {
      if (!haveTool(tool)) GTEST_SKIP() << "NOTE: " << tool << " is missing; skipped";
    }
    image_ = dir_.file("disk.img");
    std::string output;
    ASSERT_EQ(runCommand({"truncate", "-s", "64M", image_}, output), 0) << output;
    ASSERT_EQ(runCommand({"sh", "-c", std::string("printf '") + GetParam().sfdisk + "' | sfdisk -q " + image_}, output),
              0)
        << output;
    std::string why;
    loop_ = LoopDevice::attach(image_, true, why);
    if (!loop_) GTEST_SKIP() << "NOTE: " << why << "; skipped";
    nodes_ = loop_->partitionNodes(dir_.path().string(), why);
    if (nodes_.size() != 2) GTEST_SKIP() << "NOTE: no partition nodes of the loop device on this machine: " << why;
    // Partition 2 mounted: while it is, the whole disk's page cache stays.
    ASSERT_EQ(runCommand({"mkfs.ext4", "-q", "-F", nodes_[2]}, output), 0) << output;
    mountPoint_ = dir_.file("mnt");
    std::filesystem::create_directory(mountPoint_);
    ASSERT_EQ(::mount(nodes_[2].c_str(), mountPoint_.c_str(), "ext4", 0, nullptr), 0)
        << "mount " << nodes_[2] << ": " << std::strerror(errno);
    mounted_ = true;
    // The file system that partition 1 holds when the tool starts.
    writeBootSector(nodes_[1], kOldBootSector);
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(::umount(mountPoint_.c_str()), 0) << std::strerror(errno);
    }
    if (!loop_) return;
    std::string why;
    EXPECT_TRUE(loop_->detach(why)) << why;
  }

  // What a sector of the image holds, read past every cache.
  SectorBytes onDisk(std::int64_t sector) const {
    SectorBytes contents{};
    const int fd = ::open(loop_->path().c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    EXPECT_GE(fd, 0);
    void* buffer = nullptr;
    EXPECT_EQ(::posix_memalign(&buffer, 4096, 512), 0);
    EXPECT_EQ(::pread(fd, buffer, 512, sector * 512), 512);
    std::copy_n(static_cast<const std::uint8_t*>(buffer), 512, contents.begin());
    std::free(buffer);
    ::close(fd);
    return contents;
  }

  const SectorBytes kOldBootSector = sectorPattern(63);
  const SectorBytes kNewBootSector = sectorPattern(1063);
  ScratchDir dir_;
  std::string image_;
  std::unique_ptr<LoopDevice> loop_;
  std::map<int, std::string> nodes_;
  std::string mountPoint_;
  bool mounted_ = false;
};

// The tool shows the disk; partition 1 is made anew through its own device;
// then a backup (partition 1 at 63) or a toggle (at 4) is written through the
// whole disk. Partition 1's boot sector must be the new one.
TEST_P(StaleCacheTest, AWriteCarriesNoOldCopyOfASectorItDoesNotName) {
  const Layout& layout = GetParam();
  const SectorBytes mbrBefore = onDisk(0);
  LinuxDrives linux{{loop_->path()}};
  DrivesWithAnOutsideWriter drives(linux, layout.nthLock, [&] { writeBootSector(nodes_[1], kNewBootSector); });
  HeadlessDisplay display;
  display.click(layout.row, layout.column);
  ASSERT_EQ(testing::runProgramOn(drives, display), 0);

  EXPECT_EQ(onDisk(layout.firstStart), kNewBootSector) << "partition 1's boot sector went back to the old one";
  const SectorBytes mbrAfter = onDisk(0);
  if (layout.row == 13) {
    EXPECT_EQ(mbrAfter, mbrBefore);
    EXPECT_EQ(onDisk(layout.firstStart - 4), mbrBefore) << "the backup in slot 1";
  } else {
    EXPECT_EQ(mbrAfter[446], mbrBefore[446] ^ 0x80) << "entry 1 toggled";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StaleCacheTest,
    ::testing::Values(
        // The area's claim at start takes the first lock, the backup the second.
        Layout{"PartitionOneAt63Backup", "start=63, size=40000, type=c\\nstart=40960, type=83\\n", 63, 13, 5, 2},
        // No room for backups below sector 4: the toggle takes the first lock.
        Layout{"PartitionOneAt4Toggle", "start=4, size=40000, type=c\\nstart=40960, type=83\\n", 4, 4, 36, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastrel
