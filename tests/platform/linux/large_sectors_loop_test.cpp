// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on a loop device of 4096-byte logical sectors (attached
// by the test to an image of its own with losetup --sector-size 4096, and
// always detached again), its table made by sfdisk in that unit: the sizes,
// a claim, six backups and a seventh that rotates, toggles and a restore,
// every sector number counting 4096-byte sectors, and the bytes of sector 0
// after the MBR kept by every write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loop_attach.h"
#include "platform/linux/linux_drives.h"
#include "program/program.h"
#include "scratch.h"
#include "support/program_fixture.h"
#include "support/script.h"

namespace vastrel {
namespace {

using testing::Bytes;
using testing::LoopDevice;
using testing::RecordingDisplay;
using testing::runProgramOn;
using testing::ScratchDir;
using testing::Script;
using testing::textOf;

constexpr std::size_t kLarge = 4096;
constexpr std::int64_t kImageBytes = std::int64_t{8} << 30;  // sparse
// sfdisk's first partition on a disk of 4096-byte sectors: 1 MiB in.
constexpr std::int64_t kStart = 256;
constexpr std::int64_t kIndex = kStart - 3;

bool isRoot() { return ::geteuid() == 0; }

// Sector `number` (4096 bytes) of the image file.
Bytes sectorOfImage(const std::string& image, std::int64_t number) {
  Bytes bytes(kLarge);
  std::ifstream file(image, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(number * static_cast<std::int64_t>(kLarge)));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kLarge));
  EXPECT_TRUE(file) << "sector " << number << " of " << image;
  return bytes;
}
void putSectorOfImage(const std::string& image, std::int64_t number, const Bytes& bytes) {
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(number * static_cast<std::int64_t>(kLarge)));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(file) << "sector " << number << " of " << image;
}

// Lays out the image with sfdisk through a loop device of `sectorBytes`
// sectors (sfdisk counts that device's unit), detached again; false with the
// reason when no loop device can be attached.
bool partitionThroughLoop(const std::string& image, int sectorBytes, const std::string& script, std::string& why) {
  const auto loop = LoopDevice::attach(image, false, why, sectorBytes);
  if (!loop) return false;
  const std::string command = "printf '" + script + "' | sfdisk -q '" + loop->path() + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return loop->detach(why);
}

// A sparse image of 8 GiB whose table sfdisk wrote for 4096-byte sectors:
// entry 1 Linux at 1 MiB, 4 GiB; entry 2 NTFS after it, 1 GiB. Bytes
// 512..4095 of sector 0 hold a pattern, which every write of sector 0 must
// keep. Empty, with the reason, when no loop device can be attached.
std::string makeImage(const ScratchDir& dir, Bytes& rest, std::string& why) {
  const std::string image = dir.file("large.img");
  testing::writeWholeFile(image, {});
  std::filesystem::resize_file(image, static_cast<std::uintmax_t>(kImageBytes));
  if (!partitionThroughLoop(image, static_cast<int>(kLarge),
                            "label: dos\\nstart=256,size=1048576,type=83\\nstart=1048832,size=262144,type=7\\n", why)) {
    return "";
  }
  Bytes bytes = sectorOfImage(image, 0);
  rest.clear();
  for (std::size_t i = kSectorSize; i < kLarge; ++i) {
    bytes[i] = static_cast<std::uint8_t>(1 + i % 253);
    rest.push_back(bytes[i]);
  }
  putSectorOfImage(image, 0, bytes);
  return image;
}

TEST(LargeSectorLoop, TheProgramCountsTheDrivesSectorsAndKeepsTheRestOfSectorZero) {
  if (!isRoot()) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; block device test skipped";
  ScratchDir dir;
  Bytes rest;
  std::string why;
  const std::string image = makeImage(dir, rest, why);
  if (image.empty()) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";
  const Bytes sectorZeroBefore = sectorOfImage(image, 0);
  const auto loop = LoopDevice::attach(image, false, why, static_cast<int>(kLarge));
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";

  LinuxDrives drives{{loop->path()}, nullptr};
  RecordingDisplay display;
  Script script(display);
  const std::int64_t atStart = script.now() + 20;
  script.wait(40);
  // Seven backups, entry 2's hidden bit flipped before each, so that every
  // table differs: the seventh rotates, dropping the first.
  for (int k = 0; k < 7; ++k) script.click(6, 45).wait(30).click(13, 5).wait(30);
  const std::int64_t afterBackups = script.now() - 1;
  // Entry 2 active; then the oldest backup listed (slot 1, row 23) put back.
  script.click(6, 36).wait(30).click(23, 60).key('J').wait(40);
  const std::int64_t afterRestore = script.now() - 1;
  script.key('\x1b');
  ASSERT_EQ(runProgramOn(drives, display), 0);

  EXPECT_EQ(textOf(display.frameAt(atStart), 4, 1, 41), "   1                       4 GB  InAkt.  ");
  EXPECT_EQ(textOf(display.frameAt(atStart), 6, 1, 41), "   2  Primaire partitie    1 GB  InAkt.  ");
  EXPECT_EQ(textOf(display.frameAt(afterBackups), 23, 54, 69), "07-03-2010 00:05");
  EXPECT_EQ(textOf(display.frameAt(afterRestore), 19, 18, 35), "Backup teruggezet.");
  ASSERT_TRUE(loop->detach(why)) << why;

  const Bytes sectorZero = sectorOfImage(image, 0);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), sectorZero.begin() + kSectorSize)) << "the rest of sector 0 kept";
  // The index: its 512 bytes, then zeros; six backups listed.
  const Bytes index = sectorOfImage(image, kIndex);
  EXPECT_EQ(std::string(index.begin(), index.begin() + 14), "Vastrel-2010 6");
  EXPECT_TRUE(std::all_of(index.begin() + kSectorSize, index.end(), [](std::uint8_t b) { return b == 0; }));
  // Each slot the whole sector 0 of its moment: the table with entry 2's
  // hidden bit flipped k + 1 times (after the rotation slot k holds backup
  // k + 1), and the same rest.
  for (int slot = 1; slot <= 6; ++slot) {
    SCOPED_TRACE(slot);
    const Bytes held = sectorOfImage(image, kIndex - slot);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), held.begin() + kSectorSize));
    Bytes table(sectorZeroBefore.begin(), sectorZeroBefore.begin() + kSectorSize);
    if ((slot + 1) % 2 == 1) table[446 + 16 + 4] ^= 0x10;
    EXPECT_TRUE(std::equal(table.begin(), table.end(), held.begin()));
  }
  // Slot 1 (backup 2, entry 2's bit flipped twice: as it began) is back in sector 0.
  EXPECT_TRUE(std::equal(sectorZero.begin(), sectorZero.begin() + kSectorSize, sectorZeroBefore.begin()));
  // Nothing beyond sector 0 and the area.
  for (std::int64_t sector = 1; sector < kIndex - 6; ++sector) {
    const Bytes bytes = sectorOfImage(image, sector);
    ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) << sector;
  }
}

// The transfers themselves on such a device, past the page cache: whole
// 4096-byte sectors at multiples of 4096 move; a 512-byte write, or one at an
// offset inside a sector, is refused by the device and changes nothing.
TEST(LargeSectorLoop, TransfersMoveWholeLogicalSectorsOnly) {
  if (!isRoot()) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; block device test skipped";
  ScratchDir dir;
  const std::string image = dir.file("small.img");
  Bytes pattern(16 * kLarge);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(1 + i % 241);
  testing::writeWholeFile(image, pattern);
  std::string why;
  const auto loop = LoopDevice::attach(image, false, why, static_cast<int>(kLarge));
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";
  LinuxDrives drives{{loop->path()}, nullptr};
  EXPECT_EQ(*drives.logicalSectorSize(0), static_cast<std::int64_t>(kLarge));

  Bytes two(2 * kLarge);
  ASSERT_TRUE(drives.readAt(0, 3 * kLarge, two));
  EXPECT_TRUE(std::equal(two.begin(), two.end(), pattern.begin() + 3 * kLarge));
  Bytes part(kSectorSize);
  EXPECT_FALSE(drives.readAt(0, 0, part)) << "a part of a sector";

  const Bytes sector(kLarge, 0x5A);
  ASSERT_TRUE(drives.writeAt(0, 5 * kLarge, sector));
  EXPECT_FALSE(drives.writeAt(0, 6 * kLarge, Bytes(kSectorSize, 0x66))) << "a part of a sector";
  EXPECT_FALSE(drives.writeAt(0, 7 * kLarge + kSectorSize, sector)) << "inside a sector";
  ASSERT_TRUE(loop->detach(why)) << why;

  Bytes expected = pattern;
  std::fill_n(expected.begin() + 5 * kLarge, kLarge, 0x5A);
  EXPECT_TRUE(testing::readWholeFile(image) == expected);
}

}  // namespace
}  // namespace vastrel
