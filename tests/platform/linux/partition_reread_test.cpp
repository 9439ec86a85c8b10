// SPDX-License-Identifier: GPL-3.0-or-later
// After a write of sector 0 to a block device, LinuxDrives asks the kernel to
// read the partition table again (BLKRRPART) on the open descriptor; image
// files and other sectors are left alone, and a failed request does not fail
// the write. The block devices are loop devices that the tests attach to
// image files of their own and always detach again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loop_attach.h"
#include "platform/linux/linux_drives.h"
#include "program/program.h"
#include "scratch.h"
#include "support/headless_display.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::Entry;
using testing::LoopDevice;
using testing::makeMbr;
using testing::readWholeFile;
using testing::ScratchDir;
using testing::SectorBytes;
using testing::sectorOf;
using testing::sectorPattern;

constexpr std::int64_t kImageSectors = 32768;  // 16 MiB
constexpr std::int64_t kImageBytes = kImageSectors * 512;

using KernelView = std::map<int, std::pair<std::uint64_t, std::uint64_t>>;

// Two layouts that the kernel tells apart, both with the first partition at
// 2048 so that the backup area stays in place (index sector 2045).
Sector layoutA() { return makeMbr(Entry{0x80, 0x83, 2048, 4096}, Entry{0x00, 0x07, 6144, 8192}); }
const KernelView kViewA = {{1, {2048, 4096}}, {2, {6144, 8192}}};
Sector layoutB() { return makeMbr(Entry{0x00, 0x0C, 2048, 10240}, Entry{}, Entry{0x80, 0x83, 20480, 8192}); }
const KernelView kViewB = {{1, {2048, 10240}}, {3, {20480, 8192}}};

std::string describe(const KernelView& view) {
  std::string text;
  for (const auto& [number, extent] : view)
    text += " p" + std::to_string(number) + "=" + std::to_string(extent.first) + "+" + std::to_string(extent.second);
  return text.empty() ? " (none)" : text;
}

// A sparse image of kImageSectors sectors with `mbr` in sector 0.
std::string makeImage(const ScratchDir& dir, const SectorBytes& mbr) {
  const std::string image = dir.file("disk.img");
  testing::writeWholeFile(image, {});
  std::filesystem::resize_file(image, static_cast<std::uintmax_t>(kImageBytes));
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, mbr.data(), mbr.size(), 0), static_cast<ssize_t>(mbr.size()));
  ::close(fd);
  return image;
}

SectorBytes readBack(const std::string& path, std::int64_t offset) {
  SectorBytes sector{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::pread(fd, sector.data(), sector.size(), offset), static_cast<ssize_t>(sector.size())) << path;
  ::close(fd);
  return sector;
}

// One call of the reread hook: the device the descriptor is open on, and
// what that device's first sector held at that moment.
struct RereadCall {
  bool blockDevice = false;
  dev_t device = 0;
  SectorBytes sectorZero{};
};

// A hook that notes each call and then does what `then` does (nothing, or
// the real request).
LinuxDrives::PartitionReread noting(std::vector<RereadCall>& calls, LinuxDrives::PartitionReread then = nullptr) {
  return [&calls, then](int fd) {
    RereadCall call;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      call.blockDevice = S_ISBLK(info.st_mode);
      call.device = info.st_rdev;
    }
    // What sector 0 held at the call; a short read leaves zeros, which the
    // checks catch. The descriptor bypasses the page cache: the buffer is
    // aligned as unbuffered transfers need.
    struct alignas(4096) Aligned {
      std::uint8_t bytes[512];
    };
    const auto buffer = std::make_unique<Aligned>();
    if (::pread(fd, buffer->bytes, sizeof buffer->bytes, 0) == static_cast<ssize_t>(sizeof buffer->bytes)) {
      std::copy(std::begin(buffer->bytes), std::end(buffer->bytes), call.sectorZero.begin());
    }
    calls.push_back(call);
    return then ? then(fd) : 0;
  };
}

bool isRoot() { return ::geteuid() == 0; }
#define SKIP_UNLESS_ROOT() \
  if (!isRoot()) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; block device test skipped"

// Writes at these byte offsets, and whether each must ask for a reread on a
// block device: exactly the writes that change bytes of sector 0. A device is
// written past its page cache, in whole sectors only: an offset inside a
// sector moves nothing there.
struct WriteCase {
  const char* name;
  std::int64_t offset;
  bool succeeds;  // on the 16 MiB device
  bool rereads;   // on a block device; never on an image file
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const WriteCase kWriteCases[] = {
    // name                 offset                   succeeds rereads
    {"SectorZero",          0,                       true,    true},
    {"UnalignedInSectorZero", 100,                   false,   false},
    {"SectorOne",           512,                     true,    false},
    {"IndexSector",         2045 * 512,              true,    false},
    {"LastSector",          kImageBytes - 512,       true,    false},
    {"PastTheEnd",          kImageBytes,             false,   false},
};
// clang-format on

class RereadOnWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RereadOnWriteTest, ImageFileIsLeftAlone) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  const std::string image = makeImage(dir, layoutA());
  std::vector<RereadCall> calls;
  LinuxDrives drives{{image}, noting(calls)};

  // A regular file grows where a device ends, so every write succeeds here.
  ASSERT_TRUE(drives.writeAt(0, c.offset, sectorPattern(7)));
  EXPECT_EQ(readBack(image, c.offset), sectorPattern(7));
  EXPECT_TRUE(calls.empty()) << "the kernel was asked to reread the partitions of an image file";
}

TEST_P(RereadOnWriteTest, BlockDeviceRereadsOnlyAfterAWriteOfSectorZero) {
  SKIP_UNLESS_ROOT();
  const WriteCase& c = GetParam();
  ScratchDir dir;
  const std::string image = makeImage(dir, layoutA());
  std::string why;
  const auto loop = LoopDevice::attach(image, false, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";

  std::vector<RereadCall> calls;
  LinuxDrives drives{{loop->path()}, noting(calls)};
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 0, sector));
  EXPECT_TRUE(calls.empty()) << "a read asked for a reread";

  const SectorBytes written = sectorPattern(11);
  EXPECT_EQ(static_cast<bool>(drives.writeAt(0, c.offset, written)), c.succeeds);
  ASSERT_EQ(calls.size(), c.rereads ? 1u : 0u);
  if (c.rereads) {
    // On the descriptor of the device itself, with the new bytes already on it.
    EXPECT_TRUE(calls[0].blockDevice);
    EXPECT_EQ(calls[0].device, loop->device());
    SectorBytes expected = layoutA();
    std::copy_n(written.begin(), 512 - c.offset, expected.begin() + c.offset);
    EXPECT_EQ(calls[0].sectorZero, expected) << "the reread came before the write";
  }
  ASSERT_TRUE(loop->detach(why)) << why;
  if (c.succeeds) {
    EXPECT_EQ(readBack(image, c.offset), written);
  } else {
    EXPECT_EQ(readBack(image, 0), layoutA()) << "a failed write changed sector 0";
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, RereadOnWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The real request, in the ways the kernel answers it; the write counts in
// every one of them.
struct OutcomeCase {
  const char* name;
  bool partitionScanning;  // losetup -P: the device has partitions of its own
  bool heldExclusively;    // another opener holds the disk with O_EXCL, as a mount does
  int expectedErrno;       // -1: some failure, whichever errno
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const OutcomeCase kOutcomeCases[] = {
    // name                  scanning exclusive errno
    {"Accepted",             true,    false,    0},
    {"BusyDisk",             true,    true,     EBUSY},
    {"NoPartitionsOfItsOwn", false,   false,    -1},
};
// clang-format on

class RereadOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RereadOutcomeTest, TheWriteCountsWhateverTheKernelSays) {
  SKIP_UNLESS_ROOT();
  const OutcomeCase& c = GetParam();
  ScratchDir dir;
  const std::string image = makeImage(dir, layoutA());
  std::string why;
  const auto loop = LoopDevice::attach(image, c.partitionScanning, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";
  LoopDevice::settle();
  int holder = -1;
  if (c.heldExclusively) {
    holder = ::open(loop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0) << "cannot hold " << loop->path() << " exclusively: " << std::strerror(errno);
  }

  std::vector<int> answers;
  LinuxDrives drives{{loop->path()}, [&answers](int fd) {
                       answers.push_back(rereadPartitionTable(fd));
                       return answers.back();
                     }};
  EXPECT_TRUE(drives.writeAt(0, 0, layoutB()));
  if (holder >= 0) ::close(holder);

  ASSERT_EQ(answers.size(), 1u);
  if (c.expectedErrno >= 0) {
    EXPECT_EQ(answers[0], c.expectedErrno) << std::strerror(answers[0]);
  } else {
    EXPECT_NE(answers[0], 0);
  }
  EXPECT_EQ(readBack(loop->path(), 0), layoutB());
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_EQ(readBack(image, 0), layoutB());
}

INSTANTIATE_TEST_SUITE_P(Answers, RereadOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole program on a loop device: a backup, a hidden toggle and a restore.
// Only the toggle and the restore write sector 0, and each is followed by one
// reread, with the new sector 0 already on the disk.
TEST(RereadProgramTest, ToggleAndRestoreAskForARereadAndABackupDoesNot) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  const std::string image = makeImage(dir, layoutA());
  std::string why;
  const auto loop = LoopDevice::attach(image, false, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";

  std::vector<RereadCall> calls;
  LinuxDrives drives{{loop->path()}, noting(calls)};
  HeadlessDisplay display;
  display.click(13, 5);   // a new backup of layout A
  display.click(4, 45);   // entry 1 hidden
  display.click(13, 60);  // the backup on row 13 ...
  display.key('J');       // ... put back
  ASSERT_EQ(testing::runProgramOn(drives, display), 0);

  SectorBytes hidden = layoutA();
  hidden[446 + 4] ^= 0x10;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].sectorZero, hidden) << "the first reread follows the toggle";
  EXPECT_EQ(calls[1].sectorZero, layoutA()) << "the second reread follows the restore";
  for (const RereadCall& call : calls) EXPECT_EQ(call.device, loop->device());
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_EQ(readBack(image, 0), layoutA());
  EXPECT_EQ(readBack(image, 2044 * 512), layoutA()) << "the backup slot";
}

// Where the kernel scans the MBR of a loop device attached with losetup -P,
// the partitions it shows follow what the program writes, without a reboot.
class KernelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isRoot()) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; kernel view test skipped";
    image_ = makeImage(dir_, layoutA());
    std::string why;
    loop_ = LoopDevice::attach(image_, true, why);
    if (!loop_) GTEST_SKIP() << "NOTE: " << why << "; kernel view test skipped";
    if (loop_->kernelPartitions().empty())
      GTEST_SKIP() << "NOTE: this kernel shows no partitions of " << loop_->path()
                   << " although it was attached with losetup -P over an MBR with two entries (no MBR partition "
                      "support, or no partition scanning of loop devices); kernel view test skipped";
    ASSERT_EQ(loop_->kernelPartitions(), kViewA)
        << "the kernel's view at attach:" << describe(loop_->kernelPartitions());
    LoopDevice::settle();
  }
  void TearDown() override {
    if (!loop_) return;
    std::string why;
    EXPECT_TRUE(loop_->detach(why)) << why;
  }

  ScratchDir dir_;
  std::string image_;
  std::unique_ptr<LoopDevice> loop_;
};

TEST_F(KernelViewTest, FollowsANewSectorZero) {
  LinuxDrives drives{{loop_->path()}};
  ASSERT_TRUE(drives.writeAt(0, 0, layoutB()));
  EXPECT_EQ(loop_->kernelPartitions(), kViewB) << "after the write:" << describe(loop_->kernelPartitions());
  // A write elsewhere leaves the kernel's view alone.
  ASSERT_TRUE(drives.writeAt(0, 512, sectorPattern(3)));
  EXPECT_EQ(loop_->kernelPartitions(), kViewB);
}

TEST_F(KernelViewTest, FollowsARestore) {
  // Layout B on the disk, backed up by the program.
  {
    LinuxDrives drives{{loop_->path()}};
    ASSERT_TRUE(drives.writeAt(0, 0, layoutB()));
    ASSERT_EQ(loop_->kernelPartitions(), kViewB) << describe(loop_->kernelPartitions());
    HeadlessDisplay display;
    display.click(13, 5);
    ASSERT_EQ(testing::runProgramOn(drives, display), 0);
    ASSERT_EQ(readBack(loop_->path(), 2044 * 512), layoutB()) << "no backup of layout B was made";
    // Then layout A again, as another tool might write it.
    LoopDevice::settle();
    ASSERT_TRUE(drives.writeAt(0, 0, layoutA()));
    ASSERT_EQ(loop_->kernelPartitions(), kViewA) << describe(loop_->kernelPartitions());
    LoopDevice::settle();
  }
  // The program puts the backup back, and the kernel shows layout B.
  LinuxDrives drives{{loop_->path()}};
  HeadlessDisplay display;
  display.click(13, 60);
  display.key('J');
  ASSERT_EQ(testing::runProgramOn(drives, display), 0);
  EXPECT_EQ(readBack(loop_->path(), 0), layoutB());
  EXPECT_EQ(loop_->kernelPartitions(), kViewB) << "after the restore:" << describe(loop_->kernelPartitions());
}

}  // namespace
}  // namespace vastrel
