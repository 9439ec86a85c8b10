// SPDX-License-Identifier: GPL-3.0-or-later
// Raw sector transfers on Linux: preads of whole sectors and pwrites of one
// logical sector at 64-bit byte offsets (past the page cache on a block device), through one
// descriptor open for reading for a whole hold (or one per call outside it)
// and one open for writing for the writes under a lock (or one per write);
// the identity and kind of what each open reaches checked on its descriptor;
// the whole-disk lock.
#include "platform/linux/linux_drives.h"

#include <blkid/blkid.h>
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
const std::string* pathFor(const std::vector<std::string>& paths, std::int32_t drive, std::int64_t byteOffset,
                           std::int64_t length) {
  if (drive < 0 || static_cast<std::size_t>(drive) >= paths.size()) return nullptr;
  if (byteOffset < 0 || byteOffset > std::numeric_limits<std::int64_t>::max() - length) return nullptr;
  return &paths[static_cast<std::size_t>(drive)];
}

// Reads open with O_NONBLOCK, so that the open of a FIFO put at the path
// returns at once (and its check refuses it); it does nothing to the reads of
// a regular file, and a block device loses it again with O_DIRECT.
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

// The error number of the call that just failed, as a failure takes it.
std::uint32_t lastError() { return static_cast<std::uint32_t>(errno); }

// Moves all `length` bytes, going on after partial transfers and interrupts;
// when the transfer fails or stops short (end of file or device), `what`
// (or kPastEnd when it stopped short) at the sector (of `sectorBytes`) it
// stopped in, with the failing call's error.
template <typename Transfer>
Result<void> transferAll(Transfer transfer, std::int64_t byteOffset, std::size_t length, Failed what,
                         std::int64_t sectorBytes) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t moved = transfer(done, static_cast<off_t>(byteOffset + static_cast<std::int64_t>(done)));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      const std::int64_t sector = (byteOffset + static_cast<std::int64_t>(done)) / sectorBytes;
      if (moved == 0) return Failure(Failed::kPastEnd, 0, sector);
      return Failure(what, lastError(), sector);
    }
    done += static_cast<std::size_t>(moved);
  }
  return {};
}

// True when a write at byteOffset changes bytes of sector 0, the MBR.
bool reachesSectorZero(std::int64_t byteOffset) { return byteOffset < kSectorBytes; }

bool isBlockDevice(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
}

// The logical sector size that a failure's sector counts: the device's
// (BLKSSZGET), 512 bytes for an image file or where it cannot be learnt.
std::int64_t sectorBytesOf(int fd) {
  int logical = 0;
  if (!isBlockDevice(fd) || ::ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0) return kSectorBytes;
  return logical;
}

// Every transfer goes through a buffer on a page boundary, which meets any
// alignment a device asks of unbuffered transfers.
constexpr std::size_t kBufferAlignment = 4096;
struct alignas(kBufferAlignment) AlignedPage {
  std::uint8_t bytes[kBufferAlignment];
};
// Room on a page boundary for `length` bytes.
std::unique_ptr<AlignedPage[]> alignedRoom(std::size_t length) {
  return std::make_unique_for_overwrite<AlignedPage[]>((length + kBufferAlignment - 1) / kBufferAlignment);
}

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
// beside it back to the disk. The transfers are whole logical sectors at
// multiples of the logical sector size (BLKSSZGET), on a page boundary in
// memory. False when the descriptor cannot be switched, or when the device
// asks for an alignment that such a transfer cannot meet: then the transfer
// is not made.
bool bypassPageCache(int fd) {
  const std::optional<DirectAlignment> alignment = directAlignment(fd);
  int logical = 0;
  if (::ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0) return false;
  if (!alignment || alignment->memory > kBufferAlignment || alignment->offset == 0 ||
      static_cast<std::uint32_t>(logical) % alignment->offset != 0) {
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | O_DIRECT) == 0;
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
      open_(devicePaths_.size()) {}

LinuxDrives::~LinuxDrives() {
  for (const Open& open : open_) {
    for (const int fd : {open.writer, open.lockOnReader ? -1 : open.lock, open.reader}) {
      if (fd >= 0) ::close(fd);
    }
  }
  for (const Noted& noted : noted_) {
    if (noted.anchor >= 0) ::close(noted.anchor);
  }
}

Result<int> LinuxDrives::openChecked(std::int32_t drive, int flags) const {
  if (!validDrive(devicePaths_, drive)) return Failure(Failed::kOpen, ENODEV);
  const auto at = static_cast<std::size_t>(drive);
  const Noted& noted = noted_[at];
  if (noted.taken && !noted.identity) return Failure(Failed::kUnidentified);
  const int fd = openPath(devicePaths_[at], flags);
  if (fd < 0) return Failure(Failed::kOpen, lastError());
  // The descriptor itself is checked, not the path before it was opened.
  struct stat info {};
  const auto refuse = [fd](Failure failure) {
    ::close(fd);
    return failure;
  };
  if (::fstat(fd, &info) != 0) return refuse(Failure(Failed::kOpen, lastError()));
  if (!S_ISBLK(info.st_mode) && !(accepts_ == Accepts::kDisksAndFiles && S_ISREG(info.st_mode))) {
    return refuse(Failure(Failed::kNotADisk));
  }
  if (noted.taken && identityOf(fd, info) != noted.identity) return refuse(Failure(Failed::kReplaced));
  return fd;
}

int LinuxDrives::heldDescriptor(std::int32_t drive) const {
  return validDrive(devicePaths_, drive) ? open_[static_cast<std::size_t>(drive)].reader : -1;
}

Result<void> LinuxDrives::beginReading(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return Failure(Failed::kOpen, ENODEV);
  Open& open = open_[static_cast<std::size_t>(drive)];
  if (open.holds++ > 0) {
    if (open.reader >= 0) return {};
    return Failure(Failed::kOpen);  // the outermost hold's open failed
  }
  const Result<int> reader = openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!reader) return reader.failure();
  open.reader = *reader;
  // Once for the whole hold: the disk's cached blocks written back and
  // dropped, and the page cache passed over from then on.
  open.device = isBlockDevice(open.reader);
  if (open.device) dropCachedBlocks(open.reader);
  open.readable = !open.device || bypassPageCache(open.reader);
  return {};
}

void LinuxDrives::endReading(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return;
  Open& open = open_[static_cast<std::size_t>(drive)];
  if (open.holds == 0 || --open.holds > 0) return;
  if (open.lockOnReader) {
    // A lock still held on it goes with it.
    open.lock = -1;
    open.lockOnReader = false;
  }
  if (open.reader >= 0) ::close(open.reader);  // Nothing was changed through it.
  open.reader = -1;
  open.device = false;
  open.readable = false;
}

Result<void> LinuxDrives::rememberIdentity(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return Failure(Failed::kOpen, ENODEV);
  Noted& noted = noted_[static_cast<std::size_t>(drive)];
  if (noted.anchor >= 0) ::close(noted.anchor);
  noted = Noted{};
  const int held = heldDescriptor(drive);
  const Result<int> opened = held >= 0 ? Result<int>(held) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  noted.taken = true;  // from here on every open checks what is noted, or fails
  if (!opened) return opened.failure();
  const int fd = *opened;
  std::optional<Identity> identity;
  bool file = false;
  Failure unidentified(Failed::kUnidentified);
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    identity = identityOf(fd, info);
    if (!identity) unidentified.systemError = lastError();
    file = S_ISREG(info.st_mode);
  } else {
    unidentified.systemError = lastError();
  }
  // A file's descriptor stays open for as long as the drives live, so
  // that no other file can be given its device and inode number.
  if (file && identity) {
    noted.anchor = held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, 0) : fd;
    if (noted.anchor < 0) {
      unidentified.systemError = lastError();
      identity.reset();
    }
  } else if (held < 0) {
    ::close(fd);
  }
  noted.identity = identity;
  if (!identity) return unidentified;
  return {};
}

Result<std::int64_t> LinuxDrives::logicalSectorSize(std::int32_t drive) {
  const int held = heldDescriptor(drive);
  const Result<int> opened = held >= 0 ? Result<int>(held) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return opened.failure();
  const int fd = *opened;
  Result<std::int64_t> size = kSectorBytes;  // an image file holds 512-byte sectors
  if (fd == held ? open_[static_cast<std::size_t>(drive)].device : isBlockDevice(fd)) {
    int bytes = 0;
    if (::ioctl(fd, BLKSSZGET, &bytes) != 0) {
      size = Failure(Failed::kSectorSize, lastError());
    } else if (bytes <= 0) {
      size = Failure(Failed::kSectorSize);
    } else {
      size = bytes;
    }
  }
  if (fd != held) ::close(fd);
  return size;
}

bool LinuxDrives::volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length) {
  const std::int64_t disk = sizeInBytes(drive);
  if (byteOffset < 0 || length <= 0 || disk < 0 || byteOffset >= disk) return false;
  // Through the page cache: libblkid reads what it looks at, at any offset.
  const Result<int> opened = openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return false;
  const int fd = *opened;
  bool found = false;
  if (const blkid_probe probe = ::blkid_new_probe()) {
    if (::blkid_probe_set_device(probe, fd, byteOffset, std::min(length, disk - byteOffset)) == 0) {
      ::blkid_probe_enable_superblocks(probe, 1);
      ::blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
      ::blkid_probe_enable_partitions(probe, 1);
      // 0: one found; -2: more than one (something is there all the same).
      const int result = ::blkid_do_safeprobe(probe);
      found = result == 0 || result == -2;
    }
    ::blkid_free_probe(probe);
  }
  ::close(fd);  // Nothing was changed through it.
  return found;
}

std::int64_t LinuxDrives::sizeInBytes(std::int32_t drive) {
  const int held = heldDescriptor(drive);
  const Result<int> opened = held >= 0 ? Result<int>(held) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return -1;
  const int fd = *opened;
  std::int64_t size = -1;
  struct stat info {};
  if (fd == held ? open_[static_cast<std::size_t>(drive)].device : isBlockDevice(fd)) {
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = static_cast<std::int64_t>(bytes);
  } else if (::fstat(fd, &info) == 0) {
    size = static_cast<std::int64_t>(info.st_size);
  }
  if (fd != held) ::close(fd);
  return size;
}

bool LinuxDrives::readOnly(std::int32_t drive) {
  const int held = heldDescriptor(drive);
  const Result<int> opened = held >= 0 ? Result<int>(held) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return false;
  const int fd = *opened;
  int deviceReadOnly = 0;
  const bool device = fd == held ? open_[static_cast<std::size_t>(drive)].device : isBlockDevice(fd);
  if (device && ::ioctl(fd, BLKROGET, &deviceReadOnly) != 0) deviceReadOnly = 0;
  if (fd != held) ::close(fd);
  if (deviceReadOnly != 0) return true;
  // The path was resolved once and names what the descriptor holds.
  const int mayWrite = ::faccessat(AT_FDCWD, devicePaths_[static_cast<std::size_t>(drive)].c_str(), W_OK, AT_EACCESS);
  return mayWrite != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

Result<void> LinuxDrives::lockDrive(std::int32_t drive, LockWait wait) {
  if (!validDrive(devicePaths_, drive)) return Failure(Failed::kOpen, ENODEV);
  Open& open = open_[static_cast<std::size_t>(drive)];
  if (open.lock >= 0) return Failure(Failed::kLock);  // one step at a time
  // Read-only: closing it must not look like a change of the disk to udev.
  // Within a hold, the lock goes on the hold's descriptor.
  const bool onReader = open.reader >= 0;
  const Result<int> opened = onReader ? Result<int>(open.reader) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return opened.failure();
  const int fd = *opened;
  const auto release = [&] {
    if (!onReader) ::close(fd);
  };
  const auto giveUpAt = std::chrono::steady_clock::now() + kLockWait;
  constexpr std::chrono::milliseconds kRetryPause{20};
  const int kind = access_ == Access::kReadOnly ? LOCK_SH : LOCK_EX;
  while (::flock(fd, kind | LOCK_NB) != 0) {
    const std::uint32_t code = lastError();
    if (code == EINTR) continue;
    if (code != EWOULDBLOCK) {
      release();
      return Failure(Failed::kLock, code);
    }
    if (wait == LockWait::kNoWait || std::chrono::steady_clock::now() >= giveUpAt) {
      release();
      return Failure(Failed::kBusy);
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  open.lock = fd;
  open.lockOnReader = onReader;
  return {};
}

void LinuxDrives::unlockDrive(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return;
  Open& open = open_[static_cast<std::size_t>(drive)];
  // The writes under the lock are on stable storage already (each was
  // flushed and read back), so the close of their descriptor loses nothing.
  if (open.writer >= 0) ::close(open.writer);
  open.writer = -1;
  open.writable = false;
  if (open.lock < 0) return;
  if (open.lockOnReader) {
    ::flock(open.lock, LOCK_UN);
  } else {
    ::close(open.lock);  // releases the lock
  }
  open.lock = -1;
  open.lockOnReader = false;
}

Result<void> LinuxDrives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  const Failure refused(Failed::kRead, EINVAL, byteOffset / kSectorBytes);
  if (into.empty() || into.size() % kSectorSize != 0) return refused;
  const std::string* path = pathFor(devicePaths_, drive, byteOffset, static_cast<std::int64_t>(into.size()));
  if (path == nullptr) return refused;
  const int held = heldDescriptor(drive);
  bool readable = held >= 0 && open_[static_cast<std::size_t>(drive)].readable;
  const Result<int> opened = held >= 0 ? Result<int>(held) : openChecked(drive, O_RDONLY | O_NONBLOCK);
  if (!opened) return opened.failure();
  const int fd = *opened;
  if (fd != held) {
    const bool device = isBlockDevice(fd);
    if (device) dropCachedBlocks(fd);
    readable = !device || bypassPageCache(fd);
  }
  // Straight into `into` where it lies on a page boundary, else through a
  // buffer that does.
  const bool aligned = reinterpret_cast<std::uintptr_t>(into.data()) % kBufferAlignment == 0;
  std::unique_ptr<AlignedPage[]> bounce;
  if (!aligned) bounce = alignedRoom(into.size());
  std::uint8_t* const buffer = aligned ? into.data() : bounce[0].bytes;
  // A device that cannot be read past its page cache is not read at all.
  const std::int64_t sectorBytes = sectorBytesOf(fd);
  Result<void> moved =
      readable
          ? transferAll([&](std::size_t done, off_t at) { return ::pread(fd, buffer + done, into.size() - done, at); },
                        byteOffset, into.size(), Failed::kRead, sectorBytes)
          : Result<void>(Failure(Failed::kRead, 0, byteOffset / sectorBytes));
  if (fd != held) ::close(fd);  // Nothing was changed, so a failed close loses nothing.
  if (moved && !aligned) std::copy_n(buffer, into.size(), into.begin());
  return moved;
}

Result<void> LinuxDrives::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  const auto length = static_cast<std::int64_t>(from.size());
  std::int64_t sector = byteOffset / kSectorBytes;
  if (from.empty() || from.size() % kSectorSize != 0) return Failure(Failed::kWrite, EINVAL, sector);
  const std::string* path = pathFor(devicePaths_, drive, byteOffset, length);
  if (path == nullptr) return Failure(Failed::kWrite, EINVAL, sector);
  if (access_ == Access::kReadOnly) return Failure(Failed::kReadOnly, 0, sector);
  Open& open = open_[static_cast<std::size_t>(drive)];
  // Under the lock the step's writes share one descriptor, closed with the lock.
  const bool underLock = open.lock >= 0;
  Result<int> opened = underLock && open.writer >= 0 ? Result<int>(open.writer) : openChecked(drive, O_RDWR);
  if (underLock && open.writer < 0 && opened) {
    open.writer = *opened;
    open.writable = !isBlockDevice(open.writer) || bypassPageCache(open.writer);
  }
  if (!opened) return opened.failure();
  const int fd = *opened;
  const bool device = isBlockDevice(fd);
  const std::unique_ptr<AlignedPage[]> room = alignedRoom(from.size());
  std::uint8_t* const buffer = room[0].bytes;
  std::copy(from.begin(), from.end(), buffer);
  // fsync after an unbuffered write still flushes the disk's own write cache.
  const bool writable = underLock ? open.writable : !device || bypassPageCache(fd);
  const std::int64_t sectorBytes = sectorBytesOf(fd);
  sector = byteOffset / sectorBytes;
  Result<void> durable =
      writable
          ? transferAll([&](std::size_t done, off_t at) { return ::pwrite(fd, buffer + done, from.size() - done, at); },
                        byteOffset, from.size(), Failed::kWrite, sectorBytes)
          : Result<void>(Failure(Failed::kWrite, 0, sector));
  if (durable && ::fsync(fd) != 0) durable = Failure(Failed::kWrite, lastError(), sector);
  // Only once the new sector 0 is on the disk; the outcome is not the write's.
  if (durable && reachesSectorZero(byteOffset) && reread_ && device) reread_(fd);
  // A failed close can be the first report of a failed write-back. It is not
  // retried after EINTR: on Linux the descriptor is gone either way.
  if (!underLock && ::close(fd) != 0 && durable) {
    durable = Failure(Failed::kWrite, lastError(), sector);
  }
  return durable;
}

}  // namespace vastrel
