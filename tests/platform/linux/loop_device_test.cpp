// SPDX-License-Identifier: GPL-3.0-or-later
// LinuxDrives on a real block device: a loop device that this test attaches
// to an image file of its own and always detaches again. No other device is
// ever named: the only device path used is the one losetup printed for our
// image, checked to be /dev/loopN backed by that very file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/linux/linux_drives.h"
#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;

using testing::Bytes;
using testing::patternedImage;
using testing::readWholeFile;
using testing::runCommand;
using testing::ScratchDir;
using testing::SectorBytes;
using testing::sectorOf;
using testing::sectorPattern;
using testing::writeWholeFile;

constexpr std::size_t kImageSectors = 2048;  // 1 MiB
constexpr unsigned kLoopMajor = 7;

// Detaches the loop device when the test ends, however it ends.
class AttachedLoop {
 public:
  explicit AttachedLoop(std::string device) : device_(std::move(device)) {}
  ~AttachedLoop() { detach(); }
  AttachedLoop(const AttachedLoop&) = delete;
  AttachedLoop& operator=(const AttachedLoop&) = delete;

  bool detach() {
    if (device_.empty()) return true;
    std::string output;
    const int status = runCommand({"losetup", "--detach", device_}, output);
    if (status != 0) {
      ADD_FAILURE() << "losetup --detach " << device_ << " failed (" << status << "): " << output;
      return false;
    }
    device_.clear();
    return true;
  }

 private:
  std::string device_;
};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(LoopDeviceTest, SectorsMoveThroughALoopDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; block device test skipped";

  ScratchDir dir;
  const std::string image = dir.file("loop.img");
  const Bytes before = patternedImage(kImageSectors);
  writeWholeFile(image, before);

  std::string output;
  const int status = runCommand({"losetup", "--find", "--show", "--", image}, output);
  if (status != 0)
    GTEST_SKIP() << "NOTE: losetup could not attach a loop device (" << status << "): " << trimmed(output)
                 << "; block device test skipped";
  const std::string device = trimmed(output);
  std::smatch match;
  const std::regex loopPath("/dev/loop([0-9]+)");
  // Without a recognisable loop path there is nothing this test may detach or use.
  ASSERT_TRUE(std::regex_match(device, match, loopPath)) << "unexpected losetup output: " << output;
  AttachedLoop loop(device);

  // It is the loop device of our image, nothing else.
  struct stat info {};
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  ASSERT_TRUE(S_ISBLK(info.st_mode));
  ASSERT_EQ(major(info.st_rdev), kLoopMajor);
  std::ifstream backing("/sys/block/loop" + match[1].str() + "/loop/backing_file");
  std::string backingFile;
  std::getline(backing, backingFile);
  ASSERT_EQ(fs::path(backingFile), fs::canonical(image)) << device << " is not backed by our image";

  LinuxDrives drives{{device}};
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, 0, sector));
  EXPECT_EQ(sector, sectorPattern(0));
  ASSERT_TRUE(drives.readAt(0, 2045 * 512, sector));
  EXPECT_EQ(sector, sectorPattern(2045));

  ASSERT_TRUE(drives.writeAt(0, 0, sectorPattern(5000)));
  ASSERT_TRUE(drives.writeAt(0, 2040 * 512, sectorPattern(5001)));
  ASSERT_TRUE(drives.readAt(0, 0, sector));
  EXPECT_EQ(sector, sectorPattern(5000));
  ASSERT_TRUE(drives.readAt(0, 2040 * 512, sector));
  EXPECT_EQ(sector, sectorPattern(5001));

  // A device, unlike a file, does not grow: the sector past the end moves in
  // neither direction.
  constexpr auto kEnd = static_cast<std::int64_t>(kImageSectors * kSectorSize);
  EXPECT_FALSE(drives.readAt(0, kEnd, sector));
  EXPECT_FALSE(drives.writeAt(0, kEnd, sectorPattern(5002)));

  ASSERT_TRUE(loop.detach());
  Bytes expected = before;
  std::copy_n(sectorPattern(5000).begin(), kSectorSize, expected.begin());
  std::copy_n(sectorPattern(5001).begin(), kSectorSize, expected.begin() + 2040 * 512);
  const Bytes after = readWholeFile(image);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < kImageSectors; ++k)
    EXPECT_EQ(sectorOf(after, k), sectorOf(expected, k)) << "sector " << k;
}

}  // namespace
}  // namespace vastrel
