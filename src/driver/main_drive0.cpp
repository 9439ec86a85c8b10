// vastrel: the MBR tool on physical drive 0 of this machine.
#include <iostream>
#include <string_view>

#include "disk/linux_drives.h"
#include "driver/launch.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel\n"
    "Shows the partition table in the MBR of drive 0 (the first whole disk under\n"
    "/sys/block in name order, leaving out loop, ram, zram, device-mapper, md,\n"
    "nbd, optical and floppy devices) and lets you toggle active and hidden\n"
    "entries, keep dated MBR backups on the disk and restore one.\n"
    "Every change is written to the disk at once; there is no undo.\n"
    "Needs read and write access to the disk, normally root.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc > 1) {
    std::cerr << "vastrel: takes no arguments (got '" << argv[1] << "')\n"
              << "Try 'vastrel --help'; to work on an image file use vastrel-image FILE.\n";
    return 2;
  }
  return vastrel::launch("vastrel", vastrel::physicalDrivePath("/sys/block", 0), vastrel::Drive0Kind::kDisk);
}
