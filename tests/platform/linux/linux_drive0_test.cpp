// SPDX-License-Identifier: GPL-3.0-or-later
// findDrive0 on fake sysfs trees built in a scratch directory, laid out as the
// kernel lays them out (block/NAME and dev/block/MAJOR:MINOR are links into
// devices/...), with a fake reader of sector 0: no test opens a block device.
#include "platform/linux/linux_drive0.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/mbr.h"
#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;

// Where disks hang in the device tree, below sys/devices.
constexpr const char* kSata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
constexpr const char* kSata2 = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0";
constexpr const char* kNvme = "pci0000:00/0000:00:1d.0/0000:03:00.0/nvme/nvme0";
constexpr const char* kVirtio = "pci0000:00/0000:00:04.0/virtio1";
constexpr const char* kUsb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
constexpr const char* kSdReader = "pci0000:00/0000:00:1c.0/0000:02:00.0/rtsx_pci_sdmmc.0/mmc_host/mmc0/mmc0:aaaa";
constexpr const char* kCdrom = "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0";

constexpr std::uint32_t kSignature = 0x1234abcd;

// A sysfs tree under root: disks with their `device` link and `removable`
// attribute, partitions, device-mapper and md devices with their slaves, the
// dev/block links, and the EDD entry for BIOS drive 0x80.
class FakeSys {
 public:
  explicit FakeSys(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "block");
    fs::create_directories(root_ / "dev" / "block");
  }
  const fs::path& root() const { return root_; }

  // A whole disk on real hardware at devices/<at>.
  void disk(const std::string& name, const char* at, int removable = 0, DeviceNumber number = {}) {
    const fs::path node = root_ / "devices" / at / "block" / name;
    fs::create_directories(node);
    fs::create_directory_symlink(fs::relative(root_ / "devices" / at, node), node / "device");
    write(node / "removable", std::to_string(removable));
    link(name, node, number);
  }
  // A device with no hardware of its own (loop, dm, md); its slaves are
  // other devices of the tree, named as under block/ (sda2, dm-0, ...).
  void virtualDevice(const std::string& name, const std::vector<std::string>& slaves, DeviceNumber number) {
    const fs::path node = root_ / "devices" / "virtual" / "block" / name;
    fs::create_directories(node / "slaves");
    write(node / "removable", "0");
    for (const std::string& slave : slaves)
      fs::create_directory_symlink(fs::relative(nodes_.at(slave), node / "slaves"), node / "slaves" / slave);
    link(name, node, number);
  }
  void partition(const std::string& disk, const std::string& name, DeviceNumber number) {
    const fs::path node = nodes_.at(disk) / name;
    fs::create_directories(node);
    write(node / "partition", "1");
    nodes_[name] = node;
    devLink(node, number);
  }
  void edd(const std::string& signature) {
    const fs::path entry = root_ / "firmware" / "edd" / "int13_dev80";
    fs::create_directories(entry);
    write(entry / "mbr_signature", signature);
    hasEdd_ = true;
  }
  bool hasEdd() const { return hasEdd_; }

 private:
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << '\n'; }
  void link(const std::string& name, const fs::path& node, DeviceNumber number) {
    fs::create_directory_symlink(fs::relative(node, root_ / "block"), root_ / "block" / name);
    nodes_[name] = node;
    devLink(node, number);
  }
  void devLink(const fs::path& node, DeviceNumber number) {
    if (number.major == 0) return;
    const fs::path dev = root_ / "dev" / "block";
    fs::create_directory_symlink(fs::relative(node, dev),
                                 dev / (std::to_string(number.major) + ":" + std::to_string(number.minor)));
  }

  fs::path root_;
  std::map<std::string, fs::path> nodes_;
  bool hasEdd_ = false;
};

// Sector 0 of the fake disks, by device path; the paths asked for are kept.
struct FakeSectors {
  std::map<std::string, std::uint32_t> signatures;  // missing: the disk cannot be read
  std::vector<std::string> asked;

  SectorZeroReader reader() {
    return [this](const std::string& path, std::span<std::uint8_t, kSectorSize> into) {
      asked.push_back(path);
      const auto found = signatures.find(path);
      if (found == signatures.end()) return false;
      std::fill(into.begin(), into.end(), std::uint8_t{0});
      for (int i = 0; i < 4; ++i)
        into[static_cast<std::size_t>(440 + i)] =
            static_cast<std::uint8_t>(found->second >> (8 * i));  // bytes 440..443
      return true;
    };
  }
};

struct Drive0Case {
  const char* name;
  std::function<void(FakeSys&)> build;
  std::map<std::string, std::uint32_t> signatures;
  std::optional<DeviceNumber> rootDevice;
  std::string path;
  Drive0Rule rule;
};

void PrintTo(const Drive0Case& c, std::ostream* os) { *os << c.name; }

// clang-format off
const Drive0Case kCases[] = {
    // A laptop: the SD card in its reader sorts before the NVMe system disk
    // and reports itself as not removable; its MMC host gives it away.
    {"NvmeAndSdCard",
     [](FakeSys& s) { s.disk("mmcblk0", kSdReader); s.disk("nvme0n1", kNvme); },
     {}, std::nullopt, "/dev/nvme0n1", Drive0Rule::kFirstFixedDisk},
    {"NvmeAndSdCardRootOnNvme",
     [](FakeSys& s) {
       s.disk("mmcblk0", kSdReader, 0, {179, 0}); s.partition("mmcblk0", "mmcblk0p1", {179, 1});
       s.disk("nvme0n1", kNvme, 0, {259, 0}); s.partition("nvme0n1", "nvme0n1p2", {259, 2});
     },
     {}, DeviceNumber{259, 2}, "/dev/nvme0n1", Drive0Rule::kRootFileSystem},
    // A single-board computer runs from its SD card: that is the system's disk.
    {"RootOnSdCard",
     [](FakeSys& s) {
       s.disk("mmcblk0", kSdReader, 0, {179, 0}); s.partition("mmcblk0", "mmcblk0p2", {179, 2});
       s.disk("sda", kUsb, 1);
     },
     {}, DeviceNumber{179, 2}, "/dev/mmcblk0", Drive0Rule::kRootFileSystem},
    {"UsbStickBesideVirtioDisk",
     [](FakeSys& s) { s.disk("sda", kUsb, 1); s.disk("vda", kVirtio); },
     {}, std::nullopt, "/dev/vda", Drive0Rule::kFirstFixedDisk},
    // A USB hard disk says it is not removable; its USB path counts.
    {"UsbHardDiskBesideXenDisk",
     [](FakeSys& s) { s.disk("sda", kUsb, 0); s.disk("xvda", "vbd-51712"); },
     {}, std::nullopt, "/dev/xvda", Drive0Rule::kFirstFixedDisk},
    {"RootOnLvmOnOneDisk",
     [](FakeSys& s) {
       s.disk("sda", kSata, 0, {8, 0}); s.partition("sda", "sda1", {8, 1});
       s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb1", {8, 17}); s.partition("sdb", "sdb2", {8, 18});
       s.virtualDevice("dm-0", {"sdb2"}, {254, 0});
     },
     {}, DeviceNumber{254, 0}, "/dev/sdb", Drive0Rule::kRootFileSystem},
    // dm-crypt over LVM over a partition: two levels of slaves.
    {"RootOnCryptOverLvm",
     [](FakeSys& s) {
       s.disk("sda", kSata, 0, {8, 0}); s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb3", {8, 19});
       s.virtualDevice("dm-0", {"sdb3"}, {254, 0}); s.virtualDevice("dm-1", {"dm-0"}, {254, 1});
     },
     {}, DeviceNumber{254, 1}, "/dev/sdb", Drive0Rule::kRootFileSystem},
    // Root on a volume group over two disks or on md over two disks: no one
    // disk holds it, so the next rule decides.
    {"RootOnMdOverTwoDisks",
     [](FakeSys& s) {
       s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb1", {8, 17});
       s.disk("sda", kSata, 0, {8, 0}); s.partition("sda", "sda1", {8, 1});
       s.virtualDevice("md0", {"sdb1", "sda1"}, {9, 0});
     },
     {}, DeviceNumber{9, 0}, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    {"RootOnLvmOverMdOverTwoDisks",
     [](FakeSys& s) {
       s.disk("sda", kSata, 0, {8, 0}); s.partition("sda", "sda1", {8, 1});
       s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb1", {8, 17});
       s.virtualDevice("md0", {"sda1", "sdb1"}, {9, 0}); s.virtualDevice("dm-0", {"md0"}, {254, 0});
     },
     {}, DeviceNumber{254, 0}, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    // md over two partitions of the same disk still lies on one disk.
    {"RootOnMdOverTwoPartitionsOfOneDisk",
     [](FakeSys& s) {
       s.disk("sda", kSata, 0, {8, 0}); s.partition("sda", "sda1", {8, 1}); s.partition("sda", "sda2", {8, 2});
       s.disk("sdb", kSata2, 0, {8, 16});
       s.virtualDevice("md0", {"sda1", "sda2"}, {9, 0}); s.virtualDevice("dm-0", {"md0"}, {254, 0});
       s.virtualDevice("dm-1", {"dm-0"}, {254, 1});
     },
     {}, DeviceNumber{254, 1}, "/dev/sda", Drive0Rule::kRootFileSystem},
    // A volume over a disk and a loop device lies on more than disks.
    {"RootOnLvmOverDiskAndLoop",
     [](FakeSys& s) {
       s.disk("sda", kSata, 0, {8, 0}); s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb1", {8, 17});
       s.virtualDevice("loop0", {}, {7, 0}); s.virtualDevice("dm-0", {"sdb1", "loop0"}, {254, 0});
     },
     {}, DeviceNumber{254, 0}, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    // A live system: root on a loop device, booted from a USB stick.
    {"LiveSystemRootOnLoop",
     [](FakeSys& s) {
       s.virtualDevice("loop0", {}, {7, 0});
       s.disk("sda", kUsb, 1, {8, 0}); s.partition("sda", "sda1", {8, 1});
       s.disk("nvme0n1", kNvme, 0, {259, 0});
     },
     {}, DeviceNumber{7, 0}, "/dev/nvme0n1", Drive0Rule::kFirstFixedDisk},
    // A live CD with its root file system straight on the optical drive.
    {"RootOnOpticalDrive",
     [](FakeSys& s) { s.disk("sr0", kCdrom, 1, {11, 0}); s.disk("vda", kVirtio); },
     {}, DeviceNumber{11, 0}, "/dev/vda", Drive0Rule::kFirstFixedDisk},
    // btrfs and overlay roots have a device number sysfs does not know.
    {"RootDeviceUnknownToSysfs",
     [](FakeSys& s) { s.disk("sdb", kSata2, 0, {8, 16}); s.disk("sda", kSata, 0, {8, 0}); },
     {}, DeviceNumber{0, 27}, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    // An EDD machine: the BIOS's drive 0x80 is the second disk by name.
    {"EddSignatureOnOneDisk",
     [](FakeSys& s) {
       s.edd("0x1234abcd");
       s.disk("sda", kSata, 0, {8, 0}); s.partition("sda", "sda1", {8, 1});
       s.disk("sdb", kSata2);
       s.disk("sdc", kUsb, 1);
     },
     {{"/dev/sda", 0x0badf00d}, {"/dev/sdb", kSignature}, {"/dev/sdc", 0x11111111}},
     DeviceNumber{8, 1}, "/dev/sdb", Drive0Rule::kFirmware},
    // The BIOS booted from a USB stick: then that stick is its drive 0x80.
    {"EddSignatureOnUsbStick",
     [](FakeSys& s) { s.edd("0x1234abcd"); s.disk("nvme0n1", kNvme); s.disk("sda", kUsb, 1); },
     {{"/dev/nvme0n1", 0x0badf00d}, {"/dev/sda", kSignature}}, std::nullopt, "/dev/sda", Drive0Rule::kFirmware},
    // Two disks carry the signature (a cloned disk): the firmware cannot tell.
    {"EddSignatureOnTwoDisks",
     [](FakeSys& s) {
       s.edd("0x1234abcd");
       s.disk("sda", kSata, 0, {8, 0}); s.disk("sdb", kSata2, 0, {8, 16}); s.partition("sdb", "sdb1", {8, 17});
     },
     {{"/dev/sda", kSignature}, {"/dev/sdb", kSignature}}, DeviceNumber{8, 17}, "/dev/sdb",
     Drive0Rule::kRootFileSystem},
    {"EddSignatureOnNoDisk",
     [](FakeSys& s) { s.edd("0x1234abcd"); s.disk("sda", kSata); s.disk("sdb", kSata2); },
     {{"/dev/sda", 0x0badf00d}, {"/dev/sdb", 0x0badf00e}}, std::nullopt, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    // Every blank disk has signature 0: the firmware's 0 names none of them.
    {"EddSignatureZero",
     [](FakeSys& s) { s.edd("0x00000000"); s.disk("sda", kUsb, 1); s.disk("vda", kVirtio); },
     {{"/dev/sda", 0}, {"/dev/vda", 0x0badf00d}}, std::nullopt, "/dev/vda", Drive0Rule::kFirstFixedDisk},
    {"EddSignatureUnreadable",
     [](FakeSys& s) { s.edd("0x1234abcdjunk"); s.disk("sda", kSata); s.disk("sdb", kSata2); },
     {{"/dev/sdb", kSignature}}, std::nullopt, "/dev/sda", Drive0Rule::kFirstFixedDisk},
    // A disk whose sector 0 cannot be read is passed over, not counted.
    {"EddWithAnUnreadableDisk",
     [](FakeSys& s) { s.edd("0x1234abcd"); s.disk("sda", kSata); s.disk("sdb", kSata2); },
     {{"/dev/sdb", kSignature}}, std::nullopt, "/dev/sdb", Drive0Rule::kFirmware},
    // The name order of the last rule: byte-wise, virtual, optical and floppy
    // devices left out.
    {"ByteOrderNotNaturalOrder",
     [](FakeSys& s) { s.disk("sdb", kSata); s.disk("sdaa", kSata2); },
     {}, std::nullopt, "/dev/sdaa", Drive0Rule::kFirstFixedDisk},
    {"OnlyVirtualOpticalAndFloppyBeforeTheDisk",
     [](FakeSys& s) {
       s.virtualDevice("loop0", {}, {7, 0}); s.virtualDevice("dm-0", {"loop0"}, {254, 0});
       s.disk("fd0", "platform/floppy.0", 0); s.disk("sr0", kCdrom, 0); s.disk("vda", kVirtio);
     },
     {}, std::nullopt, "/dev/vda", Drive0Rule::kFirstFixedDisk},
    // sysfs writes a '/' of the device name as '!'.
    {"NameWithASlash",
     [](FakeSys& s) { s.disk("cciss!c0d0", "pci0000:00/0000:00:03.0/cciss0/c0d0"); },
     {}, std::nullopt, "/dev/cciss/c0d0", Drive0Rule::kFirstFixedDisk},
    {"OnlyRemovableAndUsbDisks",
     [](FakeSys& s) { s.disk("mmcblk0", kSdReader); s.disk("sda", kUsb, 0); s.disk("sdb", kSata, 1); },
     {}, std::nullopt, "", Drive0Rule::kNone},
    {"NoDisksAtAll", [](FakeSys&) {}, {}, std::nullopt, "", Drive0Rule::kNone},
};
// clang-format on

class FindDrive0Test : public ::testing::TestWithParam<Drive0Case> {};

TEST_P(FindDrive0Test, FirstRuleThatGivesADiskChoosesIt) {
  const Drive0Case& c = GetParam();
  testing::ScratchDir dir;
  FakeSys sys(dir.path() / "sys");
  c.build(sys);
  FakeSectors sectors{c.signatures, {}};
  const Drive0Choice choice = findDrive0({sys.root().string(), c.rootDevice, sectors.reader()});
  EXPECT_EQ(choice.path, c.path);
  EXPECT_EQ(choice.rule, c.rule);
  // Sector 0 is read only where the firmware names a signature, and only of
  // whole disks under /dev.
  if (!sys.hasEdd()) {
    EXPECT_TRUE(sectors.asked.empty());
  }
  for (const std::string& path : sectors.asked) {
    EXPECT_TRUE(path.starts_with("/dev/sd") || path.starts_with("/dev/nvme")) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, FindDrive0Test, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindDrive0Test, MissingSysfsGivesNoDisk) {
  testing::ScratchDir dir;
  FakeSectors sectors;
  const Drive0Choice choice = findDrive0({dir.file("no-such-sys"), DeviceNumber{8, 1}, sectors.reader()});
  EXPECT_EQ(choice.path, "");
  EXPECT_EQ(choice.rule, Drive0Rule::kNone);
  EXPECT_TRUE(sectors.asked.empty());
}

// A slaves link that leads back to the device itself ends the walk instead
// of looping.
TEST(FindDrive0Test, SlavesLoopGivesNothingFromTheRootRule) {
  testing::ScratchDir dir;
  FakeSys sys(dir.path() / "sys");
  sys.disk("vda", kVirtio);
  sys.virtualDevice("dm-0", {}, {254, 0});
  const fs::path slaves = dir.path() / "sys" / "devices" / "virtual" / "block" / "dm-0" / "slaves";
  fs::create_directory_symlink("..", slaves / "dm-0");
  FakeSectors sectors;
  const Drive0Choice choice = findDrive0({sys.root().string(), DeviceNumber{254, 0}, sectors.reader()});
  EXPECT_EQ(choice.path, "/dev/vda");
  EXPECT_EQ(choice.rule, Drive0Rule::kFirstFixedDisk);
}

// Without a `removable` attribute a disk is not taken for a fixed one.
TEST(FindDrive0Test, DiskWithoutRemovableAttributeIsPassedOver) {
  testing::ScratchDir dir;
  FakeSys sys(dir.path() / "sys");
  sys.disk("sda", kSata);
  sys.disk("sdb", kSata2);
  fs::remove(fs::canonical(sys.root() / "block" / "sda") / "removable");
  const Drive0Choice choice = findDrive0({sys.root().string(), std::nullopt, {}});
  EXPECT_EQ(choice.path, "/dev/sdb");
}

}  // namespace
}  // namespace vastrel
