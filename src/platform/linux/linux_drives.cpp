// SPDX-License-Identifier: GPL-3.0-or-later
// Raw sector transfers on Linux: one open, one 512-byte pread or pwrite at a
// 64-bit byte offset (past the page cache on a block device), and one close
// per call; the identity and kind of what each open reaches checked on its
// descriptor; the whole-disk lock.
#include "platform/linux/linux_drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Linux 5.15 and later; older headers lack it, and older kernels answer ENOTTY.
#ifndef BLKGETDISKSEQ
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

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

int openPath(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<LinuxDrives::Identity> identityOf(int fd, const struct stat& info) {
  LinuxDrives::Identity identity;
  if (S_ISREG(info.st_mode)) {
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.number = static_cast<std::uint64_t>(info.st_ino);
    return identity;
  }
  identity.blockDevice = true;
  identity.device = static_cast<std::uint64_t>(info.st_rdev);
  std::uint64_t sequence = 0;
  if (::ioctl(fd, BLKGETDISKSEQ, &sequence) == 0) {
    identity.number = sequence;
    return identity;
  }
  // No sequence numbers: the size is what tells another disk here.
  std::uint64_t size = 0;
  if (::ioctl(fd, BLKGETSIZE64, &size) != 0) return std::nullopt;
  identity.number = size;
  return identity;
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

// Every transfer goes through a buffer of its own on a page boundary, which
// meets any alignment a device asks of unbuffered transfers.
constexpr std::size_t kBufferAlignment = 4096;
struct alignas(kBufferAlignment) AlignedSector {
  std::uint8_t bytes[kSectorSize];
};

// What the device asks of a transfer past the page cache: the alignment of the
// buffer in memory and of the offset and length on the device; the kernel
// tells it (statx, Linux 6.11 and later for block devices) or else it is the
// logical block size for both. None when neither can be learnt.
struct DirectAlignment {
  std::uint32_t memory = 0;
  std::uint32_t offset = 0;
};
std::optional<DirectAlignment> directAlignment(int fd) {
#ifdef STATX_DIOALIGN
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 && (info.stx_mask & STATX_DIOALIGN) != 0 &&
      info.stx_dio_offset_align != 0) {
    return DirectAlignment{info.stx_dio_mem_align, info.stx_dio_offset_align};
  }
#endif
  int logical = 0;
  if (::ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0) return std::nullopt;
  return DirectAlignment{static_cast<std::uint32_t>(logical), static_cast<std::uint32_t>(logical)};
}

// A block device is read and written past its page cache (O_DIRECT). That
// cache belongs to the whole disk: it does not see what is written through a
// partition's own device, it lasts as long as any partition is open (a mounted
// one is enough), and a 512-byte buffered transfer moves the whole cached
// block around it (4096 bytes). So a buffered read could return an old copy
// of a sector, and a buffered write could carry old copies of the sectors
// beside it back to the disk. False when the descriptor cannot be switched,
// or when the device asks for an alignment that one 512-byte sector at a
// multiple of 512 bytes cannot meet: then the transfer is not made.
bool bypassPageCache(int fd) {
  const std::optional<DirectAlignment> alignment = directAlignment(fd);
  if (!alignment || alignment->memory > kBufferAlignment || kSectorSize % alignment->offset != 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

// Before a read of a block device: the whole disk's cached blocks are written
// back and dropped (BLKFLSBUF), so that none of them outlives this step for
// another reader. It needs CAP_SYS_ADMIN; refused, the read goes on all the
// same, as it bypasses the cache anyway.
void dropCachedBlocks(int fd) { static_cast<void>(::ioctl(fd, BLKFLSBUF, 0)); }

bool validDrive(const std::vector<std::string>& paths, std::int32_t drive) {
  return drive >= 0 && static_cast<std::size_t>(drive) < paths.size();
}

}  // namespace

std::string resolvedPath(const std::string& path) {
  if (path.empty()) return "";
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result = resolved;
  std::free(resolved);
  return result;
}

int rereadPartitionTable(int fd) { return ::ioctl(fd, BLKRRPART) == 0 ? 0 : errno; }

LinuxDrives::LinuxDrives(std::vector<std::string> devicePaths, PartitionReread reread, Accepts accepts, Access access)
    : devicePaths_(std::move(devicePaths)),
      reread_(std::move(reread)),
      accepts_(accepts),
      access_(access),
      noted_(devicePaths_.size()),
      lockDescriptors_(devicePaths_.size(), -1) {}

LinuxDrives::~LinuxDrives() {
  for (const int fd : lockDescriptors_) {
    if (fd >= 0) ::close(fd);
  }
  for (const Noted& noted : noted_) {
    if (noted.anchor >= 0) ::close(noted.anchor);
  }
}

int LinuxDrives::openChecked(std::int32_t drive, int flags) const {
  if (!validDrive(devicePaths_, drive)) return -1;
  const auto at = static_cast<std::size_t>(drive);
  const Noted& noted = noted_[at];
  if (noted.taken && !noted.identity) return -1;
  const int fd = openPath(devicePaths_[at], flags);
  if (fd < 0) {
    const int code = errno;
    lastFailure_ = Failure{true, code};
    errno = code;
    return -1;
  }
  // The descriptor itself is checked, not the path before it was opened.
  struct stat info {};
  bool accepted = ::fstat(fd, &info) == 0 &&
                  (S_ISBLK(info.st_mode) || (accepts_ == Accepts::kBlockDevicesAndFiles && S_ISREG(info.st_mode)));
  if (accepted && noted.taken) accepted = identityOf(fd, info) == noted.identity;
  if (!accepted) {
    ::close(fd);
    lastFailure_ = Failure{true, 0};
    return -1;
  }
  return fd;
}

bool LinuxDrives::rememberIdentity(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return false;
  Noted& noted = noted_[static_cast<std::size_t>(drive)];
  if (noted.anchor >= 0) ::close(noted.anchor);
  noted = Noted{};
  const int fd = openChecked(drive, O_RDONLY | O_NONBLOCK);
  std::optional<Identity> identity;
  bool file = false;
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      identity = identityOf(fd, info);
      file = S_ISREG(info.st_mode);
    }
    // A file's descriptor stays open for as long as the drives live, so
    // that no other file can be given its device and inode number.
    if (file && identity) {
      noted.anchor = fd;
    } else {
      ::close(fd);
    }
  }
  noted.taken = true;
  noted.identity = identity;
  return identity.has_value();
}

std::int64_t LinuxDrives::logicalSectorSize(std::int32_t drive) {
  const int fd = openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  std::int64_t size = 0;
  if (isBlockDevice(fd)) {
    int bytes = 0;
    if (::ioctl(fd, BLKSSZGET, &bytes) == 0 && bytes > 0) size = bytes;
  } else {
    size = kSectorBytes;  // an image file holds 512-byte sectors
  }
  ::close(fd);
  return size;
}

LockResult LinuxDrives::lockDrive(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return LockResult::kFailed;
  int& held = lockDescriptors_[static_cast<std::size_t>(drive)];
  if (held >= 0) return LockResult::kFailed;  // one step at a time
  // Read-only: closing it must not look like a change of the disk to udev.
  const int fd = openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return LockResult::kFailed;
  const auto giveUpAt = std::chrono::steady_clock::now() + kLockWait;
  constexpr std::chrono::milliseconds kRetryPause{20};
  const int kind = access_ == Access::kReadOnly ? LOCK_SH : LOCK_EX;
  while (::flock(fd, kind | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    if (errno == EINTR) continue;
    if (!taken) {
      ::close(fd);
      return LockResult::kFailed;
    }
    if (std::chrono::steady_clock::now() >= giveUpAt) {
      ::close(fd);
      return LockResult::kBusy;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  held = fd;
  return LockResult::kLocked;
}

void LinuxDrives::unlockDrive(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return;
  int& held = lockDescriptors_[static_cast<std::size_t>(drive)];
  if (held < 0) return;
  ::close(held);  // releases the lock
  held = -1;
}

std::int64_t LinuxDrives::sizeInBytes(std::int32_t drive) const {
  const int fd = openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  std::int64_t size = -1;
  struct stat info {};
  if (isBlockDevice(fd)) {
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = static_cast<std::int64_t>(bytes);
  } else if (::fstat(fd, &info) == 0) {
    size = static_cast<std::int64_t>(info.st_size);
  }
  ::close(fd);
  return size;
}

bool LinuxDrives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr) return false;
  const int fd = openChecked(drive, access_ == Access::kReadOnly ? O_RDONLY : O_RDWR);
  if (fd < 0) return false;
  const bool device = isBlockDevice(fd);
  if (device) dropCachedBlocks(fd);
  const auto buffer = std::make_unique<AlignedSector>();
  errno = 0;  // a read that ends early sets none
  const bool moved =
      (!device || bypassPageCache(fd)) &&
      transferAll([&](std::size_t done, off_t at) { return ::pread(fd, buffer->bytes + done, kSectorSize - done, at); },
                  byteOffset);
  if (!moved) lastFailure_ = Failure{false, errno};
  ::close(fd);  // Nothing was changed, so a failed close loses nothing.
  if (moved) std::copy(std::begin(buffer->bytes), std::end(buffer->bytes), into.begin());
  return moved;
}

bool LinuxDrives::writeAt(std::int32_t drive, std::int64_t byteOffset,
                          std::span<const std::uint8_t, kSectorSize> from) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr || access_ == Access::kReadOnly) return false;
  const int fd = openChecked(drive, O_RDWR);
  if (fd < 0) return false;
  const bool device = isBlockDevice(fd);
  const auto buffer = std::make_unique<AlignedSector>();
  std::copy(from.begin(), from.end(), buffer->bytes);
  // fsync after an unbuffered write still flushes the disk's own write cache.
  bool durable = (!device || bypassPageCache(fd)) &&
                 transferAll([&](std::size_t done,
                                 off_t at) { return ::pwrite(fd, buffer->bytes + done, kSectorSize - done, at); },
                             byteOffset);
  if (durable && ::fsync(fd) != 0) durable = false;
  // Only once the new sector 0 is on the disk; the outcome is not the write's.
  if (durable && reachesSectorZero(byteOffset) && reread_ && device) reread_(fd);
  // A failed close can be the first report of a failed write-back. It is not
  // retried after EINTR: on Linux the descriptor is gone either way.
  if (::close(fd) != 0) durable = false;
  return durable;
}

}  // namespace vastrel
