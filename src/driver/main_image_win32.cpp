// vastrel-image.exe FILE: the MBR tool with a disk image file (or a device
// such as \\.\PhysicalDrive1) standing in for drive 0.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/launch.h"
#include "driver/listing_mode.h"
#include "driver/win32_messages.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel-image FILE\n"
    "       vastrel-image --list [--json] FILE\n"
    "       vastrel-image --export DIR FILE\n"
    "Runs the MBR tool with FILE (a raw disk image, or a device such as\n"
    "\\\\.\\PhysicalDrive1) in place of drive 0. Every change is written to FILE at\n"
    "once; there is no undo.\n"
    "--list shows the partition table, the backup area and what each backup\n"
    "would change, as text or (with --json) as JSON; --export writes sector 0\n"
    "and each backup to new files in DIR. Both only read FILE.\n";

int badUse(const std::string& message) {
  vastrel::tell(vastrel::MessageStream::error, "vastrel-image: " + message + "\n" + std::string(kUsage));
  return 2;
}

// The system's text for an error code, without the line break at its end.
std::string describe(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description = length == 0 ? "error " + std::to_string(code) : std::string(text, length);
  if (text != nullptr) ::LocalFree(text);
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                  description.back() == ' ' || description.back() == '.')) {
    description.pop_back();
  }
  return description;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    vastrel::tell(vastrel::MessageStream::out, kUsage);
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
  if (file.size() > 1 && file.front() == '-') {
    return badUse("unknown option '" + file + "' (write .\\" + file + " for a file of that name)");
  }
  // A device path (\\.\NAME) is opened as it stands; anything else must be a file.
  if (!file.starts_with("\\\\.\\")) {
    const DWORD attributes = ::GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return badUse("cannot use '" + file + "': " + describe(::GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return badUse("'" + file + "' is a directory, not a disk image");
  }
  if (listing) {
    vastrel::ListingRequest request = *listing;
    request.path = file;
    return vastrel::runListing("vastrel-image", request,
                               {[](std::string_view text) { vastrel::tell(vastrel::MessageStream::out, text); },
                                [](std::string_view text) { vastrel::tell(vastrel::MessageStream::error, text); }});
  }
  return vastrel::launch("vastrel-image", file);
}
