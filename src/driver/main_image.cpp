// vastrel-image FILE: the MBR tool with a disk image or a block device standing
// in for drive 0.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "driver/launch.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: vastrel-image FILE\n"
    "Runs the MBR tool with FILE (a raw disk image or a block device) in place\n"
    "of drive 0. Every change is written to FILE at once; there is no undo.\n";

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
  if (argc < 2) return badUse("missing FILE");
  if (argc > 2) return badUse("expects exactly one FILE, got " + std::to_string(argc - 1) + " arguments");
  const std::string file = argv[1];
  if (file.size() > 1 && file.front() == '-')
    return badUse("unknown option '" + file + "' (write ./" + file + " for a file of that name)");
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return badUse("cannot use '" + file + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return badUse("'" + file + "' is a directory, not a disk image");
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
    return badUse("'" + file + "' is neither a regular file nor a block device");
  return vastrel::launch("vastrel-image", file, vastrel::Drive0Kind::kDiskOrImage);
}
