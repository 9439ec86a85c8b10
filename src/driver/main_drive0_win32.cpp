// vastrel.exe: the MBR tool on physical drive 0 of this Windows machine.
#include <string>
#include <string_view>

#include "disk/win32_drives.h"
#include "driver/launch.h"
#include "driver/win32_messages.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel.exe\n"
    "Shows the partition table in the MBR of drive 0 (\\\\.\\PhysicalDrive0, the disk\n"
    "that Disk Management lists as Disk 0) and lets you toggle active and hidden\n"
    "entries, keep dated MBR backups on the disk and restore one.\n"
    "Every change is written to the disk at once; there is no undo.\n"
    "Needs administrator rights; Windows asks for them when the program starts.\n";

}  // namespace

int main(int argc, char** argv) {
  using vastrel::MessageStream;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    vastrel::tell(MessageStream::out, kUsage);
    return 0;
  }
  if (argc > 1) {
    vastrel::tell(MessageStream::error, "vastrel: takes no arguments (got '" + std::string(argv[1]) +
                                            "')\nTry 'vastrel.exe --help'; to work on an image file use "
                                            "vastrel-image.exe FILE.\n");
    return 2;
  }
  return vastrel::launch("vastrel", vastrel::physicalDrivePath(0), vastrel::Drive0Kind::kDisk);
}
