// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only disk on Linux: open(O_RDONLY), a shared flock held while the
// disk is read, pread of whole sectors; the logical sector size of a block
// device from BLKSSZGET and its size from BLKGETSIZE64.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "disk/read_only_disk.h"

namespace vastrel {

namespace {

constexpr int kLockAttempts = 100;  // 10 ms apart: about a second
constexpr std::chrono::milliseconds kLockPause{10};

class LinuxReadOnlyDisk : public ReadOnlyDisk {
 public:
  LinuxReadOnlyDisk(int fd, std::uint32_t sectorSize, std::int64_t bytes)
      : fd_(fd), sectorSize_(sectorSize), bytes_(bytes) {}
  ~LinuxReadOnlyDisk() override { ::close(fd_); }  // the lock goes with the descriptor
  LinuxReadOnlyDisk(const LinuxReadOnlyDisk&) = delete;
  LinuxReadOnlyDisk& operator=(const LinuxReadOnlyDisk&) = delete;

  std::uint32_t logicalSectorSize() const override { return sectorSize_; }
  std::int64_t sizeInBytes() const override { return bytes_; }
  std::string lastError() const override { return error_; }

  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override {
    if (drive != 0 || byteOffset < 0) {
      error_ = std::strerror(EINVAL);
      return false;
    }
    std::size_t done = 0;
    while (done < kSectorSize) {
      const ssize_t moved = ::pread(fd_, into.data() + done, kSectorSize - done,
                                    static_cast<off_t>(byteOffset + static_cast<std::int64_t>(done)));
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) {
        error_ = std::strerror(errno);
        return false;
      }
      if (moved == 0) {
        error_ = "it ends before that sector";
        return false;
      }
      done += static_cast<std::size_t>(moved);
    }
    return true;
  }

 private:
  int fd_;
  std::uint32_t sectorSize_;
  std::int64_t bytes_;
  std::string error_;
};

bool lockShared(int fd) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(kLockPause);
  }
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

std::unique_ptr<ReadOnlyDisk> openReadOnlyDisk(const std::string& path, std::string& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  const auto fail = [&](std::string why) -> std::unique_ptr<ReadOnlyDisk> {
    error = std::move(why);
    ::close(fd);
    return nullptr;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
  std::uint32_t sectorSize = kSectorSize;
  std::int64_t bytes = 0;
  if (S_ISBLK(info.st_mode)) {
    int logical = 0;
    std::uint64_t size = 0;
    if (::ioctl(fd, BLKSSZGET, &logical) != 0) return fail(std::strerror(errno));
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) return fail(std::strerror(errno));
    sectorSize = static_cast<std::uint32_t>(logical);
    bytes = static_cast<std::int64_t>(size);
  } else if (S_ISREG(info.st_mode)) {
    bytes = static_cast<std::int64_t>(info.st_size);  // an image file has 512-byte sectors
  } else {
    return fail("neither a regular file nor a block device");
  }
  if (!lockShared(fd)) {
    return fail(errno == EWOULDBLOCK ? "another program holds it locked for writing" : std::strerror(errno));
  }
  return std::make_unique<LinuxReadOnlyDisk>(fd, sectorSize, bytes);
}

}  // namespace vastrel
