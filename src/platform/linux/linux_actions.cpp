// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "platform/common/system_clock.h"
#include "platform/linux/disk_path.h"
#include "platform/linux/linux_drives.h"
#include "platform/posix/no_link_open.h"
#include "platform/posix/standard_streams.h"

namespace vastrel {

namespace {

class LinuxActionDisk : public ActionDisk {
 public:
  LinuxActionDisk(const ResolvedDiskPath& resolved, Accepts accepts)
      : drives_({resolved.path}, rereadPartitionTable, accepts),
        linkTarget_(resolved.throughLink ? resolved.path : std::string()) {}

  RawDrives& drives() override { return drives_; }
  Clock& clock() override { return clock_; }
  std::string linkTarget() const override { return linkTarget_; }

 private:
  LinuxDrives drives_;
  SystemClock clock_;
  std::string linkTarget_;
};

// Reads all of a sector, and finds out whether there is more.
bool readWhole(int fd, Sector& into, bool& more) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t moved = ::read(fd, into.data() + done, into.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  std::uint8_t extra = 0;
  ssize_t moved;
  do {
    moved = ::read(fd, &extra, 1);
  } while (moved < 0 && errno == EINTR);
  more = moved > 0;
  return true;
}

// The file opened for reading, or -1 with errno.
int openFile(const std::string& path, std::string& link) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (::geteuid() != 0) return ::open(path.c_str(), (kFlags & ~O_NOFOLLOW));
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const NoLinkOpening opened = openWithoutLinks(folder);
  if (opened.descriptor < 0) {
    link = opened.link;
    errno = opened.error;
    return -1;
  }
  const int fd = ::openat(opened.descriptor, name.c_str(), kFlags);
  const int code = errno;
  ::close(opened.descriptor);
  if (fd < 0 && code == ELOOP) link = path;
  errno = code;
  return fd;
}

}  // namespace

std::unique_ptr<ActionDisk> openLinuxActionDisk(const std::string& path, Accepts accepts) {
  return std::make_unique<LinuxActionDisk>(resolveDiskPath(path), accepts);
}

std::optional<Sector> readLinuxSectorFile(const std::string& path, std::string& error) {
  const std::string shown = escapeControls(path);
  std::string link;
  const int fd = openFile(path, link);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP) {
      error = fill(tr("cannot use '%s': it leads through the symbolic link '%s'"), {shown, escapeControls(link)});
    } else {
      error = fill(tr("cannot open '%s': %s"), {shown, std::strerror(code)});
    }
    return std::nullopt;
  }
  struct stat info {};
  Sector sector{};
  bool more = false;
  std::optional<Sector> result;
  if (::fstat(fd, &info) != 0) {
    error = fill(tr("cannot open '%s': %s"), {shown, std::strerror(errno)});
  } else if (!S_ISREG(info.st_mode)) {
    error = fill(tr("'%s' is not a regular file"), {shown});
  } else if (info.st_size != static_cast<off_t>(kSectorSize)) {
    error = fill(tr("'%s' holds %s bytes, not the 512 of one sector"), {shown, std::to_string(info.st_size)});
  } else if (!readWhole(fd, sector, more) || more) {
    error = fill(tr("cannot read the 512 bytes of '%s'"), {shown});
  } else {
    result = sector;
  }
  ::close(fd);
  return result;
}

bool linuxInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

int askLinuxKey(std::string_view prompt) {
  printErr(prompt);
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char key = 0;
  ssize_t moved;
  do {
    moved = ::read(STDIN_FILENO, &key, 1);
  } while (moved < 0 && errno == EINTR);
  if (terminal) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of an escape sequence
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  return moved == 1 ? key : -1;
}

}  // namespace vastrel
