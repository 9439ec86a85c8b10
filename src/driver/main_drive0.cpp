// vastrel: the MBR tool on physical drive 0 of this machine.
#include <iostream>
#include <string_view>

#include "disk/linux_drive0.h"
#include "driver/launch.h"
#include "driver/root_environment.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel\n"
    "Shows the partition table in the MBR of drive 0 (the BIOS's first hard disk\n"
    "where the firmware names it, else the disk holding the root file system, else\n"
    "the first fixed disk that is not on USB or MMC) and lets you toggle active\n"
    "and hidden entries, keep dated MBR backups on the disk and restore one.\n"
    "Every change is written to the disk at once; there is no undo.\n"
    "Needs read and write access to the disk, normally root.\n";

}  // namespace

int main(int argc, char** argv) {
  vastrel::rebuildEnvironmentAtStart(vastrel::RebuildEnvironment::always);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc > 1) {
    std::cerr << "vastrel: takes no arguments (got '" << argv[1] << "')\n"
              << "Try 'vastrel --help'; to work on an image file use vastrel-image FILE.\n";
    return 2;
  }
  return vastrel::launch("vastrel", vastrel::findDrive0OfThisMachine().path);
}
