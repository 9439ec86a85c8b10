// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/no_link_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vastrel {

namespace {

NoLinkOpening failed(int error, std::string link = {}) {
  NoLinkOpening opening;
  opening.error = error;
  opening.link = std::move(link);
  return opening;
}

int openAt(int folder, const char* name, int flags) {
  int descriptor;
  do {
    descriptor = ::openat(folder, name, flags);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

NoLinkOpening walkWithoutLinks(const std::string& path) {
  if (path.empty()) return failed(ENOENT);
  constexpr int kFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  int folder = AT_FDCWD;
  if (path.front() == '/') {
    folder = openAt(AT_FDCWD, "/", kFlags);
    if (folder < 0) return failed(errno);
  }
  std::size_t at = 0;
  while (true) {
    while (at < path.size() && path[at] == '/') ++at;
    if (at == path.size()) {
      // Only slashes after the last part (or the root itself).
      if (folder == AT_FDCWD) return failed(ENOENT);
      NoLinkOpening opening;
      opening.descriptor = folder;
      return opening;
    }
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    const int next = openAt(folder, part.c_str(), kFlags);
    const int openError = errno;
    if (folder != AT_FDCWD) ::close(folder);
    if (next < 0) return failed(openError);
    struct stat info {};
    if (::fstat(next, &info) != 0) {
      const int statError = errno;
      ::close(next);
      return failed(statError);
    }
    if (S_ISLNK(info.st_mode)) {
      ::close(next);
      return failed(ELOOP, path.substr(0, end));
    }
    std::size_t after = end;
    while (after < path.size() && path[after] == '/') ++after;
    if (after < path.size() || end < path.size()) {
      // Parts follow, or a trailing slash asks for a folder.
      if (!S_ISDIR(info.st_mode)) {
        ::close(next);
        return failed(ENOTDIR);
      }
    }
    folder = next;
    at = end;
  }
}

NoLinkOpening openWithoutLinks(const std::string& path) {
  if (path.empty()) return failed(ENOENT);
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long descriptor;
  do {
    descriptor = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor >= 0) {
    NoLinkOpening opening;
    opening.descriptor = static_cast<int>(descriptor);
    return opening;
  }
  const int error = errno;
  // A kernel without openat2, or a sandbox that refuses it: the walk does
  // the same. After ELOOP the walk finds the part that is a link.
  if (error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG || error == ELOOP) {
    NoLinkOpening walked = walkWithoutLinks(path);
    if (error == ELOOP && walked.descriptor >= 0) {
      // The link went away between the two looks: refused all the same.
      ::close(walked.descriptor);
      return failed(ELOOP, path);
    }
    return walked;
  }
  return failed(error);
}

}  // namespace vastrel
