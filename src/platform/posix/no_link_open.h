// SPDX-License-Identifier: GPL-3.0-or-later
// A path opened with no symbolic link in any part of it: what root opens for
// another user (the X authority file, the runtime folder, the folder that
// --export writes to) must be where the path says, not where a link that user
// made leads.
#pragma once

#include <string>

namespace vastrel {

struct NoLinkOpening {
  // An O_PATH descriptor (close-on-exec) of what the path names, or -1.
  int descriptor = -1;
  // Otherwise errno of the failure; ELOOP when a part is a symbolic link.
  int error = 0;
  // With ELOOP: the path as given up to and including the first part that is
  // a link (the whole path when it is the last part).
  std::string link;
};

// Opens path (absolute, or relative to the working folder) following no
// link, neither in a folder above it nor in its last part: openat2 with
// RESOLVE_NO_SYMLINKS where the kernel has it (Linux 5.6 and later), else
// walkWithoutLinks. "." and ".." are taken as the folder names they are.
NoLinkOpening openWithoutLinks(const std::string& path);

// The same by a walk: each part opened in the one before it with O_NOFOLLOW,
// and refused when that descriptor is a link or, with parts after it, not a
// folder.
NoLinkOpening walkWithoutLinks(const std::string& path);

}  // namespace vastrel
