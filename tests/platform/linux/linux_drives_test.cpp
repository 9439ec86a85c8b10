// SPDX-License-Identifier: GPL-3.0-or-later
// LinuxDrives on image files in a scratch directory: the sector moved is the
// one at the byte offset, 64-bit offsets stay 64-bit, and every way a
// transfer cannot happen is reported as a failure without side effects.
#include "platform/linux/linux_drives.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "scratch.h"

namespace vastrel {
namespace {

using testing::Bytes;
using testing::patternedImage;
using testing::readWholeFile;
using testing::ScratchDir;
using testing::SectorBytes;
using testing::sectorOf;
using testing::sectorPattern;
using testing::writeWholeFile;

constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;  // sector 2^23

SectorBytes rawRead(const std::string& path, std::int64_t offset) {
  SectorBytes sector{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::pread(fd, sector.data(), sector.size(), offset), static_cast<ssize_t>(sector.size()));
  ::close(fd);
  return sector;
}

void rawWrite(const std::string& path, std::int64_t offset, const SectorBytes& sector) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, sector.data(), sector.size(), offset), static_cast<ssize_t>(sector.size()));
  ::close(fd);
}

TEST(LinuxDrivesTest, ReadsTheSectorAtTheByteOffset) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  const Bytes content = patternedImage(8);
  writeWholeFile(image, content);
  LinuxDrives drives{{image}};

  for (std::size_t k : {0u, 1u, 5u, 7u}) {
    SectorBytes sector{};
    ASSERT_TRUE(drives.readAt(0, static_cast<std::int64_t>(k * kSectorSize), sector)) << "sector " << k;
    EXPECT_EQ(sector, sectorPattern(static_cast<std::uint32_t>(k))) << "sector " << k;
  }
  // The offset is a byte offset: nothing rounds it to a sector boundary.
  SectorBytes unaligned{};
  ASSERT_TRUE(drives.readAt(0, 700, unaligned));
  EXPECT_TRUE(std::equal(unaligned.begin(), unaligned.end(), content.begin() + 700));
  EXPECT_EQ(readWholeFile(image), content);
}

TEST(LinuxDrivesTest, WriteChangesExactlyThatSectorAndReadsBack) {
  ScratchDir dir;
  const std::string image = dir.file("disk.img");
  const Bytes before = patternedImage(8);
  writeWholeFile(image, before);
  LinuxDrives drives{{image}};

  const SectorBytes written = sectorPattern(1000);
  ASSERT_TRUE(drives.writeAt(0, 3 * 512, written));
  Bytes expected = before;
  std::copy(written.begin(), written.end(), expected.begin() + 3 * 512);
  EXPECT_EQ(readWholeFile(image), expected);

  SectorBytes back{};
  ASSERT_TRUE(drives.readAt(0, 3 * 512, back));
  EXPECT_EQ(back, written);
}

TEST(LinuxDrivesTest, DriveNumberPicksThePath) {
  ScratchDir dir;
  writeWholeFile(dir.file("zero.img"), patternedImage(1));
  writeWholeFile(dir.file("one.img"), patternedImage(2));
  LinuxDrives drives{{dir.file("zero.img"), dir.file("one.img")}};
  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(1, 512, sector));
  EXPECT_EQ(sector, sectorPattern(1));
  ASSERT_TRUE(drives.writeAt(1, 0, sectorPattern(77)));
  EXPECT_EQ(sectorOf(readWholeFile(dir.file("one.img")), 0), sectorPattern(77));
  EXPECT_EQ(readWholeFile(dir.file("zero.img")), patternedImage(1));
}

// Sector 2^23 lies at byte 2^32: an offset cut to 32 bits would land on byte 0.
TEST(LinuxDrivesTest, SectorTwoToTheTwentyThirdIsAtByteTwoToTheThirtySecond) {
  ScratchDir dir;
  const std::string image = dir.file("sparse.img");
  writeWholeFile(image, {});
  std::filesystem::resize_file(image, kFourGiB + 512);
  rawWrite(image, 0, sectorPattern(1));
  rawWrite(image, kFourGiB, sectorPattern(2));
  LinuxDrives drives{{image}};

  SectorBytes sector{};
  ASSERT_TRUE(drives.readAt(0, kFourGiB, sector));
  EXPECT_EQ(sector, sectorPattern(2));

  ASSERT_TRUE(drives.writeAt(0, kFourGiB, sectorPattern(3)));
  EXPECT_EQ(rawRead(image, kFourGiB), sectorPattern(3));
  EXPECT_EQ(rawRead(image, 0), sectorPattern(1));
  EXPECT_EQ(std::filesystem::file_size(image), static_cast<std::uintmax_t>(kFourGiB + 512));
}

// Every way a transfer cannot happen. `fileBytes` < 0: no file at the path;
// `directory`: the path is a directory. The file must be unchanged (or still
// absent) afterwards.
struct FailureCase {
  const char* name;
  long fileBytes;
  bool directory;
  std::int32_t drive;
  std::int64_t offset;
  bool writeFails;  // reads fail in every case; a regular file grows on writes past its end
  bool opensPath;   // false: the drive number or offset is refused before any open
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FailureCase kFailureCases[] = {
    // name                        bytes  dir   drive offset                               write fails opens
    {"ShortSector",                  700, false,  0, 512,                                      false, true},
    {"AtEndOfFile",                 1024, false,  0, 1024,                                     false, true},
    {"PastEndOfFile",               1024, false,  0, 8192,                                     false, true},
    {"EmptyFile",                      0, false,  0, 0,                                        false, true},
    {"MissingFile",                   -1, false,  0, 0,                                        true,  true},
    {"PathIsADirectory",              -1, true,   0, 0,                                        true,  true},
    {"UnknownDriveNumber",          1024, false,  1, 0,                                        true,  false},
    {"NegativeDriveNumber",         1024, false, -1, 0,                                        true,  false},
    {"NegativeOffset",              1024, false,  0, -512,                                     true,  false},
    {"LargestNegativeOffset",       1024, false,  0, std::numeric_limits<std::int64_t>::min(), true,  false},
    {"OffsetWithNoRoomForASector",  1024, false,  0, std::numeric_limits<std::int64_t>::max() - 100, true, false},
};
// clang-format on

int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Notes every open of the scratch directory's target (or of the directory itself).
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0);
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool opened() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(fd_, events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  int fd_;
};

class LinuxDrivesFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    const FailureCase& c = GetParam();
    if (c.directory) std::filesystem::create_directory(path_);
    if (c.fileBytes >= 0) {
      const Bytes content = patternedImage(3);
      initial_.assign(content.begin(), content.begin() + c.fileBytes);
      writeWholeFile(path_, initial_);
    }
  }

  // The target is as it was: same bytes, still no file, still an empty directory.
  void expectUnchanged() const {
    const FailureCase& c = GetParam();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore_) << "a descriptor was left open";
    if (c.fileBytes >= 0) {
      EXPECT_EQ(readWholeFile(path_), initial_);
    } else if (c.directory) {
      EXPECT_TRUE(std::filesystem::is_empty(path_));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path_)) << "the file was created";
    }
  }

  ScratchDir dir_;
  const std::string path_ = dir_.file("target");
  OpenWatch watch_{dir_.path().string()};
  Bytes initial_;
  const int descriptorsBefore_ = openDescriptorCount();
};

TEST_P(LinuxDrivesFailureTest, ReadReportsFailure) {
  const FailureCase& c = GetParam();
  LinuxDrives drives{{path_}};
  SectorBytes sector{};
  watch_.opened();  // forget the opens of the set-up
  EXPECT_FALSE(drives.readAt(c.drive, c.offset, sector));
  if (!c.opensPath) {
    EXPECT_FALSE(watch_.opened()) << "opened although the call cannot name a sector";
  }
  expectUnchanged();
}

TEST_P(LinuxDrivesFailureTest, WriteReportsFailureAndChangesNothing) {
  const FailureCase& c = GetParam();
  LinuxDrives drives{{path_}};
  if (!c.writeFails) {
    // A regular file grows when a sector is written past its end.
    ASSERT_TRUE(drives.writeAt(c.drive, c.offset, sectorPattern(9)));
    EXPECT_EQ(rawRead(path_, c.offset), sectorPattern(9));
    return;
  }
  watch_.opened();  // forget the opens of the set-up
  EXPECT_FALSE(drives.writeAt(c.drive, c.offset, sectorPattern(9)));
  if (!c.opensPath) {
    EXPECT_FALSE(watch_.opened()) << "opened although the call cannot name a sector";
  }
  expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxDrivesFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinuxDrivesTest, EmptyPathFails) {
  // What drive 0 is when /sys/block lists no disk.
  LinuxDrives drives{{""}};
  SectorBytes sector{};
  EXPECT_FALSE(drives.readAt(0, 0, sector));
  EXPECT_FALSE(drives.writeAt(0, 0, sector));
}

// Exit code of the permission checks, one bit per check that failed.
int readOnlyFileChecks(const std::string& readOnly, const std::string& writable) {
  int failed = 0;
  LinuxDrives drives{{readOnly, writable}};
  SectorBytes sector{};
  // Reads ask for nothing but reading; the drive says it may not be written.
  if (!drives.readAt(0, 0, sector) || sector != sectorPattern(0)) failed |= 1;
  if (drives.writeAt(0, 0, sectorPattern(5))) failed |= 2;
  if (!drives.readOnly(0)) failed |= 16;
  if (drives.readOnly(1)) failed |= 32;
  // Controls: the same user can read the file without asking to write, and
  // can use a file it may write.
  const int fd = ::open(readOnly.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failed |= 4;
  } else {
    ::close(fd);
  }
  if (!drives.readAt(1, 0, sector) || sector != sectorPattern(0)) failed |= 8;
  return failed;
}

TEST(LinuxDrivesTest, AFileThatMayNotBeWrittenIsReadAndToldReadOnly) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string readOnly = dir.file("read-only.img");
  const std::string writable = dir.file("writable.img");
  writeWholeFile(readOnly, patternedImage(1));
  writeWholeFile(writable, patternedImage(1));
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);

  int failed = 0;
  if (::geteuid() != 0) {
    failed = readOnlyFileChecks(readOnly, writable);
  } else {
    // Root ignores file modes, so the checks run in a child that has become
    // the unprivileged user "nobody" (65534).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(64);
      ::_exit(readOnlyFileChecks(readOnly, writable));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    failed = WEXITSTATUS(status);
    ASSERT_NE(failed, 64) << "could not drop root rights to test file permissions";
  }
  EXPECT_EQ(failed & 1, 0) << "a file that may be read but not written could not be read";
  EXPECT_EQ(failed & 2, 0) << "a write succeeded on a read-only file";
  EXPECT_EQ(failed & 16, 0) << "a file that may not be written is not told read-only";
  EXPECT_EQ(failed & 32, 0) << "a file that may be written is told read-only";
  EXPECT_EQ(failed & 4, 0) << "control: the read-only file could not be opened for reading";
  EXPECT_EQ(failed & 8, 0) << "control: a writable file could not be read";
  EXPECT_EQ(readWholeFile(readOnly), patternedImage(1));
}

}  // namespace
}  // namespace vastrel
