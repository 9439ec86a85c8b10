// vastrel: the MBR tool on physical drive 0 of this machine.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "disk/linux_drives.h"
#include "driver/launch.h"
#include "driver/listing_mode.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel\n"
    "       vastrel --list [--json]\n"
    "       vastrel --export DIR\n"
    "Shows the partition table in the MBR of drive 0 (the first whole disk under\n"
    "/sys/block in name order, leaving out loop, ram, zram, device-mapper, md,\n"
    "nbd, optical and floppy devices) and lets you toggle active and hidden\n"
    "entries, keep dated MBR backups on the disk and restore one.\n"
    "Every change is written to the disk at once; there is no undo.\n"
    "Needs read and write access to the disk, normally root.\n"
    "--list shows the partition table, the backup area and what each backup\n"
    "would change, as text or (with --json) as JSON; --export writes sector 0\n"
    "and each backup to new files in DIR. Both only read the disk.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string listingError;
  const std::optional<vastrel::ListingRequest> listing = vastrel::takeListingOptions(arguments, listingError);
  if (!listingError.empty()) {
    std::cerr << "vastrel: " << listingError << "\nTry 'vastrel --help'.\n";
    return 2;
  }
  if (!arguments.empty()) {
    std::cerr << "vastrel: takes no arguments (got '" << arguments[0] << "')\n"
              << "Try 'vastrel --help'; to work on an image file use vastrel-image FILE.\n";
    return 2;
  }
  const std::string drive0 = vastrel::physicalDrivePath("/sys/block", 0);
  if (listing) {
    vastrel::ListingRequest request = *listing;
    request.path = drive0;
    return vastrel::runListing("vastrel", request,
                               {[](std::string_view text) { std::cout << text << std::flush; },
                                [](std::string_view text) { std::cerr << text; }});
  }
  return vastrel::launch("vastrel", drive0);
}
