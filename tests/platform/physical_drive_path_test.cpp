// physicalDrivePath on fake /sys/block trees built in a scratch directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk/linux_drives.h"
#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;

struct FakeBlockEntry {
  std::string name;
  bool hasDevice;
  // As in the real tree, block/NAME is a symbolic link to devices/.../NAME;
  // false makes it a plain directory.
  bool linked = true;
};

struct PathCase {
  const char* name;
  std::vector<FakeBlockEntry> entries;  // created in this order
  int n;
  std::string expected;
};

// Builds root/devices/... and root/block, returns the path of root/block.
std::string buildFakeSysBlock(const fs::path& root, const std::vector<FakeBlockEntry>& entries) {
  const fs::path block = root / "block";
  fs::create_directories(block);
  fs::create_directories(root / "devices" / "pci0000:00" / "hw");
  for (const FakeBlockEntry& entry : entries) {
    const fs::path target = entry.linked ? root / "devices" / "virtual" / "block" / entry.name : block / entry.name;
    fs::create_directories(target);
    fs::create_directory(target / "queue");  // something besides `device`
    if (entry.hasDevice) fs::create_directory_symlink("../../../pci0000:00/hw", target / "device");
    if (entry.linked) fs::create_directory_symlink(fs::relative(target, block), block / entry.name);
  }
  return block.string();
}

// clang-format off
const std::vector<FakeBlockEntry> kTypicalMachine = {
    {"sdb", true}, {"loop0", false}, {"sr0", true}, {"sda", true}, {"zram0", false},
    {"nvme0n1", true}, {"dm-0", false}, {"fd0", true}, {"md127", false},
    {"nbd0", false}, {"ram0", false}, {"mmcblk0", true, false},
};
// clang-format on

// clang-format off
const PathCase kPathCases[] = {
    {"FirstInNameOrder", kTypicalMachine, 0, "/dev/mmcblk0"},
    {"SecondInNameOrder", kTypicalMachine, 1, "/dev/nvme0n1"},
    {"ThirdInNameOrder", kTypicalMachine, 2, "/dev/sda"},
    {"FourthInNameOrder", kTypicalMachine, 3, "/dev/sdb"},
    {"BeyondTheCount", kTypicalMachine, 4, ""},
    {"NegativeNumber", kTypicalMachine, -1, ""},
    {"OnlyVirtualOpticalAndFloppy",
     {{"loop0", false}, {"ram0", false}, {"zram0", false}, {"dm-0", false}, {"md0", false},
      {"nbd0", false}, {"sr0", true}, {"sr1", true}, {"fd0", true}},
     0, ""},
    {"VirtualMachineDisk", {{"zram0", false}, {"vda", true}, {"loop7", false}}, 0, "/dev/vda"},
    // Byte order, not natural order: sdaa comes before sdb, sd10 before sd9.
    {"ByteOrderNotNaturalOrder", {{"sdb", true}, {"sdaa", true}}, 0, "/dev/sdaa"},
    {"DigitsByByte", {{"sd9", true}, {"sd10", true}}, 0, "/dev/sd10"},
    // Bytes above 0x7f sort after ASCII letters (unsigned comparison).
    {"HighBytesSortLast", {{"\303\251disk", true}, {"vda", true}}, 0, "/dev/vda"},
    {"HighBytesSortLastSecond", {{"\303\251disk", true}, {"vda", true}}, 1, "/dev/\xc3\xa9" "disk"},
    // A name starting with "sr" or "fd" is left out; one merely containing it is not.
    {"PrefixOnly", {{"fdx", true}, {"xsr0", true}}, 0, "/dev/xsr0"},
    {"EmptyDirectory", {}, 0, ""},
};
// clang-format on

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PhysicalDrivePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PhysicalDrivePathTest, PicksTheNthWholeDisk) {
  const PathCase& c = GetParam();
  testing::ScratchDir dir;
  const std::string sysBlock = buildFakeSysBlock(dir.path() / "sys", c.entries);
  EXPECT_EQ(physicalDrivePath(sysBlock, c.n), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicalDrivePathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalDrivePathTest, MissingDirectoryGivesNoPath) {
  testing::ScratchDir dir;
  EXPECT_EQ(physicalDrivePath(dir.file("no-such-dir"), 0), "");
}

TEST(PhysicalDrivePathTest, RegularFileInsteadOfDirectoryGivesNoPath) {
  testing::ScratchDir dir;
  testing::writeWholeFile(dir.file("block"), {});
  EXPECT_EQ(physicalDrivePath(dir.file("block"), 0), "");
}

}  // namespace
}  // namespace vastrel
