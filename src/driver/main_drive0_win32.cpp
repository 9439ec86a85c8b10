// vastrel.exe: the MBR tool on physical drive 0 of this Windows machine.
#include <string>
#include <string_view>
#include <vector>

#include "disk/win32_drives.h"
#include "driver/launch.h"
#include "driver/listing_mode.h"
#include "driver/win32_messages.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel.exe\n"
    "       vastrel.exe --list [--json]\n"
    "       vastrel.exe --export DIR\n"
    "Shows the partition table in the MBR of drive 0 (\\\\.\\PhysicalDrive0, the disk\n"
    "that Disk Management lists as Disk 0) and lets you toggle active and hidden\n"
    "entries, keep dated MBR backups on the disk and restore one.\n"
    "Every change is written to the disk at once; there is no undo.\n"
    "Needs administrator rights; Windows asks for them when the program starts.\n"
    "--list shows the partition table, the backup area and what each backup\n"
    "would change, as text or (with --json) as JSON; --export writes sector 0\n"
    "and each backup to new files in DIR. Both only read the disk.\n";

}  // namespace

int main(int argc, char** argv) {
  using vastrel::MessageStream;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    vastrel::tell(MessageStream::out, kUsage);
    return 0;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string listingError;
  const std::optional<vastrel::ListingRequest> listing = vastrel::takeListingOptions(arguments, listingError);
  if (!listingError.empty()) {
    vastrel::tell(MessageStream::error, "vastrel: " + listingError + "\nTry 'vastrel.exe --help'.\n");
    return 2;
  }
  if (!arguments.empty()) {
    vastrel::tell(MessageStream::error, "vastrel: takes no arguments (got '" + arguments[0] +
                                            "')\nTry 'vastrel.exe --help'; to work on an image file use "
                                            "vastrel-image.exe FILE.\n");
    return 2;
  }
  if (listing) {
    vastrel::ListingRequest request = *listing;
    request.path = vastrel::physicalDrivePath(0);
    return vastrel::runListing("vastrel", request,
                               {[](std::string_view text) { vastrel::tell(MessageStream::out, text); },
                                [](std::string_view text) { vastrel::tell(MessageStream::error, text); }});
  }
  return vastrel::launch("vastrel", vastrel::physicalDrivePath(0));
}
