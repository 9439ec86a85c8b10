// SPDX-License-Identifier: GPL-3.0-or-later
// A whole buffer written to a descriptor, however the system splits the
// write and whatever signal interrupts it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vastrel {

// True once every byte is written; false at the first failure (errno says
// why) or when nothing more can be written.
inline bool writeAll(int descriptor, const void* bytes, std::size_t size) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = ::write(descriptor, from + done, size - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

}  // namespace vastrel
