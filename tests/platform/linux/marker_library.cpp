// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library that nothing may load: the moment it is loaded, its
// constructor leaves an empty file beside it, named after the library with
// ".loaded" added. The environment tests name it where SDL would load a
// library from.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void markLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&markLoaded), &info) == 0 || info.dli_fname == nullptr) return;
  const std::string marker = std::string(info.dli_fname) + ".loaded";
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace
