// vastrel-image.exe FILE: the MBR tool with a disk image file (or a device
// such as \\.\PhysicalDrive1) standing in for drive 0.
#include <windows.h>

#include <string>
#include <string_view>

#include "driver/launch.h"
#include "driver/win32_messages.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel-image FILE\n"
    "Runs the MBR tool with FILE (a raw disk image, or a device such as\n"
    "\\\\.\\PhysicalDrive1) in place of drive 0. Every change is written to FILE at\n"
    "once; there is no undo.\n";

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
  if (argc < 2) return badUse("missing FILE");
  if (argc > 2) return badUse("expects exactly one FILE, got " + std::to_string(argc - 1) + " arguments");
  const std::string file = argv[1];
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
  return vastrel::launch("vastrel-image", file, vastrel::Drive0Kind::kDiskOrImage);
}
