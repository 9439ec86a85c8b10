// Raw sector transfers on Linux: one open, one 512-byte pread or pwrite at a
// 64-bit byte offset, and one close per call.
#include "disk/linux_drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace vastrel {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "byte offsets must not be truncated to 32 bits");

namespace {

constexpr auto kSectorBytes = static_cast<std::int64_t>(kSectorSize);

// The path of `drive` when the drive number and the offset can name a sector
// at all; null otherwise, and then nothing is opened.
const std::string* pathFor(const std::vector<std::string>& paths, std::int32_t drive, std::int64_t byteOffset) {
  if (drive < 0 || static_cast<std::size_t>(drive) >= paths.size()) return nullptr;
  if (byteOffset < 0 || byteOffset > std::numeric_limits<std::int64_t>::max() - kSectorBytes) return nullptr;
  return &paths[static_cast<std::size_t>(drive)];
}

int openForReadAndWrite(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Moves the whole sector, going on after partial transfers and interrupts;
// false when the transfer fails or stops short (end of file or device).
template <typename Transfer>
bool transferAll(Transfer transfer, std::int64_t byteOffset) {
  std::size_t done = 0;
  while (done < kSectorSize) {
    const ssize_t moved = transfer(done, static_cast<off_t>(byteOffset + static_cast<std::int64_t>(done)));
    if (moved < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (moved == 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// True when a write at byteOffset changes bytes of sector 0, the MBR.
bool reachesSectorZero(std::int64_t byteOffset) { return byteOffset < kSectorBytes; }

bool isBlockDevice(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
}

}  // namespace

int rereadPartitionTable(int fd) { return ::ioctl(fd, BLKRRPART) == 0 ? 0 : errno; }

LinuxDrives::LinuxDrives(std::vector<std::string> devicePaths, PartitionReread reread)
    : devicePaths_(std::move(devicePaths)), reread_(std::move(reread)) {}

bool LinuxDrives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr) return false;
  const int fd = openForReadAndWrite(*path);
  if (fd < 0) return false;
  const bool moved = transferAll(
      [&](std::size_t done, off_t at) { return ::pread(fd, into.data() + done, kSectorSize - done, at); }, byteOffset);
  ::close(fd);  // Nothing was changed, so a failed close loses nothing.
  return moved;
}

bool LinuxDrives::writeAt(std::int32_t drive, std::int64_t byteOffset,
                          std::span<const std::uint8_t, kSectorSize> from) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr) return false;
  const int fd = openForReadAndWrite(*path);
  if (fd < 0) return false;
  bool durable = transferAll(
      [&](std::size_t done, off_t at) { return ::pwrite(fd, from.data() + done, kSectorSize - done, at); }, byteOffset);
  if (durable && ::fsync(fd) != 0) durable = false;
  // Only once the new sector 0 is on the disk; the outcome is not the write's.
  if (durable && reachesSectorZero(byteOffset) && reread_ && isBlockDevice(fd)) reread_(fd);
  // A failed close can be the first report of a failed write-back. It is not
  // retried after EINTR: on Linux the descriptor is gone either way.
  if (::close(fd) != 0) durable = false;
  return durable;
}

}  // namespace vastrel
