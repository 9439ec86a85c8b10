// SPDX-License-Identifier: GPL-3.0-or-later
// What LinuxDrives says when a call fails, on image files in a scratch
// folder: which part failed, the system's error of the call that failed and
// the sector a transfer stopped at, and the line the command line makes of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/linux/linux_drives.h"
#include "platform/linux/messages.h"
#include "program/failure_lines.h"
#include "scratch.h"

namespace vastrel {
namespace {

using testing::Bytes;
using testing::patternedImage;
using testing::ScratchDir;
using testing::sectorPattern;
using testing::writeWholeFile;

constexpr std::int64_t kSectorBytes = 512;

struct FailureCase {
  const char* what;
  // Makes what the drive's path names; returns the path.
  std::function<std::string(const ScratchDir&)> make;
  Accepts accepts;
  // The call that fails, after the identity was noted where `noteFirst`;
  // `between` runs after the note (another file put behind the path).
  bool noteFirst;
  std::function<void(const ScratchDir&)> between;
  bool otherHoldsLock;  // another descriptor holds flock(LOCK_EX) during the call
  std::function<Result<void>(LinuxDrives&)> call;
  Failure expected;
  OpenedFor openedFor;
  const char* line;  // the command line's line for it, with the path as "%s"
};

Result<void> readFirst(LinuxDrives& drives) {
  std::vector<std::uint8_t> into(512);
  return drives.readAt(0, 0, into);
}

std::string image(const ScratchDir& dir, std::size_t bytes) {
  Bytes contents = patternedImage((bytes + 511) / 512);
  contents.resize(bytes);
  writeWholeFile(dir.file("disk.img"), contents);
  return dir.file("disk.img");
}

Result<void> readSectors(LinuxDrives& drives, std::int64_t first, std::size_t count) {
  std::vector<std::uint8_t> into(count * 512);
  return drives.readAt(0, first * kSectorBytes, into);
}

TEST(DriveFailures, EachFailureSaysWhatFailedWithTheSystemsErrorAndTheSector) {
  const std::vector<FailureCase> cases = {
      {"a path where nothing is",
       [](const ScratchDir& dir) { return dir.file("missing.img"); },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       readFirst,
       Failure(Failed::kOpen, ENOENT),
       OpenedFor::kReadingAndWriting,
       "cannot open '%s' for reading and writing: No such file or directory"},
      {"a FIFO",
       [](const ScratchDir& dir) {
         const std::string path = dir.file("fifo");
         ::mkfifo(path.c_str(), 0600);
         return path;
       },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       readFirst,
       Failure(Failed::kNotADisk),
       OpenedFor::kReadingAndWriting,
       "cannot open '%s' for reading and writing: neither a regular file nor a block device"},
      {"a file where only disks count",
       [](const ScratchDir& dir) { return image(dir, 4 * 512); },
       Accepts::kDisks,
       false,
       {},
       false,
       readFirst,
       Failure(Failed::kNotADisk),
       OpenedFor::kReadingAndWriting,
       "cannot open '%s' for reading and writing: not a block device"},
      {"a file shorter than one sector",
       [](const ScratchDir& dir) { return image(dir, 100); },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       readFirst,
       Failure(Failed::kPastEnd, 0, 0),
       OpenedFor::kLooking,
       "cannot read sector 0 of '%s': it is shorter than one sector"},
      // This process's memory, a regular file of size 0 that is read at
      // address 0, which is never mapped: the read fails with EIO.
      {"a read the system fails",
       [](const ScratchDir&) { return std::string("/proc/self/mem"); },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       readFirst,
       Failure(Failed::kRead, EIO, 0),
       OpenedFor::kLooking,
       "cannot read sector 0 of '%s': Input/output error"},
      // Four sectors asked for, three and a half there: it stops in sector 3.
      {"a read that runs past the end",
       [](const ScratchDir& dir) { return image(dir, 3 * 512 + 256); },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       [](LinuxDrives& d) { return readSectors(d, 0, 4); },
       Failure(Failed::kPastEnd, 0, 3),
       OpenedFor::kLooking,
       "cannot read sector 3 of '%s': it ends before that sector"},
      {"a read beyond the end",
       [](const ScratchDir& dir) { return image(dir, 4 * 512); },
       Accepts::kDisksAndFiles,
       false,
       {},
       false,
       [](LinuxDrives& d) { return readSectors(d, 10, 2); },
       Failure(Failed::kPastEnd, 0, 10),
       OpenedFor::kLooking,
       "cannot read sector 10 of '%s': it ends before that sector"},
      {"another file behind the path since the note", [](const ScratchDir& dir) { return image(dir, 4 * 512); },
       Accepts::kDisksAndFiles, true,
       [](const ScratchDir& dir) {
         writeWholeFile(dir.file("other.img"), patternedImage(4));
         std::rename(dir.file("other.img").c_str(), dir.file("disk.img").c_str());
       },
       false, readFirst, Failure(Failed::kReplaced), OpenedFor::kReadingAndWriting,
       "cannot open '%s' for reading and writing: another disk or file stands at its path than at the start"},
      {"a lock another program holds",
       [](const ScratchDir& dir) { return image(dir, 4 * 512); },
       Accepts::kDisksAndFiles,
       false,
       {},
       true,
       [](LinuxDrives& d) { return d.lockDrive(0, LockWait::kNoWait); },
       Failure(Failed::kBusy),
       OpenedFor::kLooking,
       "cannot open '%s': another program keeps it locked for writing"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    const std::string path = c.make(dir);
    LinuxDrives drives({path}, nullptr, c.accepts);
    if (c.noteFirst) {
      ASSERT_TRUE(drives.rememberIdentity(0));
    }
    if (c.between) c.between(dir);
    int holder = -1;
    if (c.otherHoldsLock) {
      holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    const Result<void> result = c.call(drives);
    if (holder >= 0) ::close(holder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure(), c.expected);
    EXPECT_EQ(failureLine(result.failure(), path, c.accepts, c.openedFor, systemWords), fill(c.line, {path}));
  }
}

// Every write of the drives of the modes that only look is refused, and
// says so, at its sector; nothing reaches the file.
TEST(DriveFailures, AWriteOfReadOnlyDrivesIsRefusedAtItsSector) {
  const ScratchDir dir;
  const std::string path = image(dir, 4 * 512);
  LinuxDrives drives({path}, nullptr, Accepts::kDisksAndFiles, LinuxDrives::Access::kReadOnly);
  const Result<void> written = drives.writeAt(0, 3 * kSectorBytes, sectorPattern(7));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure(), Failure(Failed::kReadOnly, 0, 3));
  EXPECT_EQ(failureLine(written.failure(), path, Accepts::kDisksAndFiles, OpenedFor::kLooking, systemWords),
            "cannot write sector 3 of '" + path + "': it is open for reading only");
}

}  // namespace
}  // namespace vastrel
