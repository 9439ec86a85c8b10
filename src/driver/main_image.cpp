// vastrel-image FILE: the MBR tool with a disk image or a block device standing
// in for drive 0.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/launch.h"
#include "driver/listing_mode.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel-image FILE\n"
    "       vastrel-image --list [--json] FILE\n"
    "       vastrel-image --export DIR FILE\n"
    "Runs the MBR tool with FILE (a raw disk image or a block device) in place\n"
    "of drive 0. Every change is written to FILE at once; there is no undo.\n"
    "--list shows the partition table, the backup area and what each backup\n"
    "would change, as text or (with --json) as JSON; --export writes sector 0\n"
    "and each backup to new files in DIR. Both only read FILE.\n";

int badUse(std::string_view message) {
  std::cerr << "vastrel-image: " << message << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string listingError;
  const std::optional<vastrel::ListingRequest> listing = vastrel::takeListingOptions(arguments, listingError);
  if (!listingError.empty()) return badUse(listingError);
  if (arguments.empty()) return badUse("missing FILE");
  if (arguments.size() > 1)
    return badUse("expects exactly one FILE, got " + std::to_string(arguments.size()) + " arguments");
  const std::string file = arguments[0];
  if (file.size() > 1 && file.front() == '-')
    return badUse("unknown option '" + file + "' (write ./" + file + " for a file of that name)");
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return badUse("cannot use '" + file + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return badUse("'" + file + "' is a directory, not a disk image");
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
    return badUse("'" + file + "' is neither a regular file nor a block device");
  if (listing) {
    vastrel::ListingRequest request = *listing;
    request.path = file;
    return vastrel::runListing("vastrel-image", request,
                               {[](std::string_view text) { std::cout << text << std::flush; },
                                [](std::string_view text) { std::cerr << text; }});
  }
  return vastrel::launch("vastrel-image", file);
}
