// SPDX-License-Identifier: GPL-3.0-or-later
// Sector transfers through the Windows calls, on image files in a scratch
// directory. The files are checked and prepared with other calls than the
// back end's own (SetFilePointerEx with one 64-bit offset).
#include "platform/win32/win32_drives.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_drive.h"
#include "support/program_fixture.h"
#include "support/script.h"

namespace vastrel {
namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

Sector filled(std::uint8_t seed) {
  Sector sector{};
  for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(seed + i * 7);
  return sector;
}

// An independent look at a file: whole-file reads and writes at one 64-bit offset.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  void create(std::uint64_t size, bool sparse = false) const {
    const HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path_;
    if (sparse) {
      DWORD unused = 0;
      // Where the file system has sparse files, a big file costs no space.
      ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_NE(::SetFilePointerEx(file, end, nullptr, FILE_BEGIN), 0);
    ASSERT_NE(::SetEndOfFile(file), 0);
    ::CloseHandle(file);
  }

  void put(std::uint64_t offset, const void* bytes, DWORD count) const {
    const HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    ASSERT_NE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN), 0);
    DWORD written = 0;
    ASSERT_NE(::WriteFile(file, bytes, count, &written, nullptr), 0);
    ASSERT_EQ(written, count);
    ::CloseHandle(file);
  }

  std::vector<std::uint8_t> get(std::uint64_t offset, DWORD count) const {
    std::vector<std::uint8_t> bytes(count);
    const HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == 0 ||
        ::ReadFile(file, bytes.data(), count, &read, nullptr) == 0) {
      read = 0;
    }
    ::CloseHandle(file);
    bytes.resize(read);
    return bytes;
  }

  std::vector<std::uint8_t> sector(std::uint64_t number) const { return get(number * kSectorSize, kSectorSize); }

 private:
  std::string path_;
};

std::vector<std::uint8_t> bytesOf(const Sector& sector) { return {sector.begin(), sector.end()}; }

class Win32DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, base), 0u);
    dir_ = std::string(base) + "vastrel-drives-" + std::to_string(::GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_NE(::CreateDirectoryA(dir_.c_str(), nullptr), 0) << dir_;
  }
  void TearDown() override {
    for (const std::string& file : files_) {
      ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileA(file.c_str());
    }
    ::RemoveDirectoryA(dir_.c_str());
  }
  ScratchFile file(const std::string& name) {
    files_.push_back(dir_ + "\\" + name);
    return ScratchFile(files_.back());
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST(PhysicalDrivePath, IsTheDevicePrefixAndTheDriveNumber) {
  const struct {
    int drive;
    const char* path;
  } cases[] = {
      {0, "\\\\.\\PhysicalDrive0"},
      {1, "\\\\.\\PhysicalDrive1"},
      {10, "\\\\.\\PhysicalDrive10"},
  };
  for (const auto& c : cases) EXPECT_EQ(physicalDrivePath(c.drive), c.path);
  EXPECT_EQ(std::string("\\\\.\\PhysicalDrive").size(), 17u);
}

TEST(SplitOffset, GivesTheLowAndHigh32Bits) {
  const struct {
    std::int64_t offset;
    OffsetHalves halves;
  } cases[] = {
      {0, {0, 0}},
      {2045 * 512, {2045 * 512, 0}},
      {(std::int64_t{1} << 32) - 512, {0xFFFFFE00u, 0}},
      {std::int64_t{1} << 32, {0, 1}},  // sector 2^23
      {(std::int64_t{1} << 32) + 512, {512, 1}},
      {std::int64_t{1} << 40, {0, 256}},
      {(std::int64_t{1} << 20) * 4096, {0, 1}},  // sector 2^20 of 4096 bytes
      {((std::int64_t{1} << 20) + 253) * 4096, {253 * 4096, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitOffset(c.offset), c.halves) << c.offset;
}

// The drives of an image file, but with the logical sector size a disk of
// 4096-byte sectors gives in its geometry (IOCTL_DISK_GET_DRIVE_GEOMETRY_EX's
// BytesPerSector): Wine's drives are all of 512 bytes.
class GeometryOf4096 : public testing::ForwardingRawDrives {
 public:
  using ForwardingRawDrives::ForwardingRawDrives;
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override {
    Result<std::int64_t> size = ForwardingRawDrives::logicalSectorSize(drive);
    if (!size) return size;
    return std::int64_t{4096};
  }
};

// The program through the Windows calls in 4096-byte sectors: the empty
// area below entry 1 (at 256, 1 MiB in) claimed at sector 253, a backup of
// the whole sector 0 into sector 252, and the bytes of sector 0 after the MBR
// kept by a toggle: every one at sector x 4096 bytes.
TEST_F(Win32DrivesTest, TheProgramWorksInSectorsOf4096BytesThroughTheWindowsCalls) {
  const ScratchFile image = file("large.img");
  image.create(4096 * 4096);
  const Sector mbr = testing::makeMbr({0x00, 0x07, 256, 2048});
  image.put(0, mbr.data(), kSectorSize);
  std::vector<std::uint8_t> rest(4096 - kSectorSize);
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = static_cast<std::uint8_t>(1 + i % 251);
  image.put(kSectorSize, rest.data(), static_cast<DWORD>(rest.size()));

  Win32Drives files({image.path()});
  GeometryOf4096 drives(files);
  testing::RecordingDisplay display;
  testing::Script script(display);
  script.wait(30).click(13, 5).wait(30).click(4, 36).wait(30).key('\x1b');
  ASSERT_EQ(testing::runProgramOn(drives, display), 0);

  const std::vector<std::uint8_t> index = image.get(253 * 4096, 4096);
  ASSERT_EQ(index.size(), 4096u);
  EXPECT_EQ(std::string(index.begin(), index.begin() + 14), "Vastrel-2010 1");
  EXPECT_TRUE(std::all_of(index.begin() + kSectorSize, index.end(), [](std::uint8_t b) { return b == 0; }));
  std::vector<std::uint8_t> before(mbr.begin(), mbr.end());
  before.insert(before.end(), rest.begin(), rest.end());
  EXPECT_EQ(image.get(252 * 4096, 4096), before) << "slot 1: the whole sector 0 as it was";
  std::vector<std::uint8_t> after = before;
  after[446] = 0x80;  // entry 1 active
  EXPECT_EQ(image.get(0, 4096), after) << "the toggle kept the rest of sector 0";
  EXPECT_EQ(image.get(2045 * 512, 512), std::vector<std::uint8_t>(512, 0)) << "nothing at the 512-byte place";
}

TEST_F(Win32DrivesTest, ReadsTheSectorAtItsByteOffset) {
  const ScratchFile image = file("disk.img");
  image.create(2048 * kSectorSize);
  for (const std::uint64_t sector : {0u, 1u, 7u, 2045u, 2047u}) {
    const Sector contents = filled(static_cast<std::uint8_t>(sector));
    image.put(sector * kSectorSize, contents.data(), kSectorSize);
  }
  Win32Drives drives({image.path()});
  for (const std::int64_t sector : {0, 1, 7, 2045, 2047}) {
    Sector into{};
    ASSERT_TRUE(drives.readAt(0, sector * 512, into)) << sector;
    EXPECT_EQ(into, filled(static_cast<std::uint8_t>(sector))) << sector;
  }
}

TEST_F(Win32DrivesTest, WritesOnlyTheSectorAtItsByteOffset) {
  const ScratchFile image = file("disk.img");
  image.create(16 * kSectorSize);
  for (std::uint64_t sector = 0; sector < 16; ++sector) {
    const Sector before = filled(static_cast<std::uint8_t>(100 + sector));
    image.put(sector * kSectorSize, before.data(), kSectorSize);
  }
  Win32Drives drives({image.path()});
  ASSERT_TRUE(drives.writeAt(0, 3 * 512, filled(42)));
  for (std::uint64_t sector = 0; sector < 16; ++sector) {
    const Sector expected = sector == 3 ? filled(42) : filled(static_cast<std::uint8_t>(100 + sector));
    EXPECT_EQ(image.sector(sector), bytesOf(expected)) << "sector " << sector;
  }
}

// Sector 2^23 lies at byte 2^32: a positioning that dropped the high half
// would land on sector 0.
TEST_F(Win32DrivesTest, ReachesOffsetsBeyond4GiB) {
  const ScratchFile image = file("big.img");
  constexpr std::uint64_t kFar = std::uint64_t{1} << 32;
  image.create(kFar + 4 * kSectorSize, true);
  const Sector distant = filled(9);
  image.put(kFar + kSectorSize, distant.data(), kSectorSize);
  Win32Drives drives({image.path()});

  Sector into{};
  ASSERT_TRUE(drives.readAt(0, static_cast<std::int64_t>(kFar + kSectorSize), into));
  EXPECT_EQ(into, distant);

  ASSERT_TRUE(drives.writeAt(0, static_cast<std::int64_t>(kFar), filled(77)));
  EXPECT_EQ(image.sector(kFar / kSectorSize), bytesOf(filled(77)));
  EXPECT_EQ(image.sector(0), bytesOf(Sector{})) << "the write landed below 4 GiB";
}

TEST_F(Win32DrivesTest, AShortReadAtTheEndOfTheFileFails) {
  const ScratchFile image = file("short.img");
  image.create(kSectorSize + 100);
  Win32Drives drives({image.path()});
  Sector into = filled(5);
  EXPECT_FALSE(drives.readAt(0, 512, into)) << "only 100 bytes are there";
  EXPECT_FALSE(drives.readAt(0, 4096, into)) << "past the end";
  EXPECT_EQ(into, filled(5)) << "the buffer is left as it was";
  EXPECT_TRUE(drives.readAt(0, 0, into));
}

TEST_F(Win32DrivesTest, NothingHappensWhenTheFileIsMissing) {
  const ScratchFile missing = file("missing.img");
  Win32Drives drives({missing.path()});
  Sector into = filled(1);
  EXPECT_FALSE(drives.readAt(0, 0, into));
  EXPECT_EQ(into, filled(1));
  EXPECT_FALSE(drives.writeAt(0, 0, filled(2)));
  EXPECT_EQ(::GetFileAttributesA(missing.path().c_str()), INVALID_FILE_ATTRIBUTES) << "the write made a file";
}

// Why an open failed, for the message after the screen: the system's code,
// carried by the failure of the call whose open it was.
TEST_F(Win32DrivesTest, AFailedOpenKeepsTheSystemsReason) {
  const ScratchFile missing = file("missing.img");
  Sector into{};
  Win32Drives drives({missing.path()});
  const Result<void> read = drives.readAt(0, 0, into);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().what, Failed::kOpen);
  EXPECT_EQ(read.failure().systemError, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  const Result<std::int64_t> size = drives.logicalSectorSize(0);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.failure().systemError, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

// A read that runs past the end of the file stops in the sector where the
// file ends, and says so; one of the modes that only look writes nothing and
// says why, at its sector.
TEST_F(Win32DrivesTest, AReadPastTheEndStopsAtItsSectorAndAReadOnlyWriteIsRefused) {
  const ScratchFile image = file("short.img");
  image.create(3 * kSectorSize + kSectorSize / 2);
  Win32Drives drives({image.path()});
  std::vector<std::uint8_t> into(4 * kSectorSize);
  const Result<void> read = drives.readAt(0, 0, into);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().what, Failed::kPastEnd);
  EXPECT_EQ(read.failure().sector, std::optional<std::int64_t>(3));
  Win32Drives looking({image.path()}, Win32Drives::Access::kReadOnly);
  const Result<void> written = looking.writeAt(0, 2 * kSectorSize, filled(5));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().what, Failed::kReadOnly);
  EXPECT_EQ(written.failure().sector, std::optional<std::int64_t>(2));
}

TEST_F(Win32DrivesTest, ADirectoryIsNoDrive) {
  Win32Drives drives({dir_});
  Sector into{};
  EXPECT_FALSE(drives.readAt(0, 0, into));
  EXPECT_FALSE(drives.writeAt(0, 0, filled(2)));
}

// The identity noted at start: the file written in place stays the same one;
// another file moved over its name is neither read nor written, and neither
// is the first file, wherever it went.
TEST_F(Win32DrivesTest, AFileReplacedBehindThePathIsNeitherReadNorWritten) {
  const ScratchFile image = file("disk.img");
  const ScratchFile other = file("other.img");
  const ScratchFile moved = file("disk.moved");
  image.create(64 * kSectorSize);
  other.create(64 * kSectorSize);
  const Sector mark = filled(90);
  other.put(0, mark.data(), kSectorSize);
  Win32Drives drives({image.path()});
  ASSERT_TRUE(drives.rememberIdentity(0));
  EXPECT_EQ(*drives.logicalSectorSize(0), 512) << "an image file counts as 512-byte sectors";
  ASSERT_TRUE(drives.writeAt(0, 3 * kSectorSize, filled(3)));
  image.put(4 * kSectorSize, mark.data(), kSectorSize);  // written in place by another program
  Sector into{};
  ASSERT_TRUE(drives.readAt(0, 4 * kSectorSize, into));
  EXPECT_EQ(into, mark);
  EXPECT_TRUE(drives.lockDrive(0, LockWait::kAboutASecond));
  drives.unlockDrive(0);

  ASSERT_NE(::MoveFileExA(image.path().c_str(), moved.path().c_str(), 0), 0);
  ASSERT_NE(::MoveFileExA(other.path().c_str(), image.path().c_str(), MOVEFILE_REPLACE_EXISTING), 0);

  const Result<void> read = drives.readAt(0, 0, into);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().what, Failed::kReplaced);
  EXPECT_FALSE(drives.writeAt(0, 0, filled(4)));
  EXPECT_FALSE(drives.logicalSectorSize(0));
  EXPECT_EQ(image.sector(0), bytesOf(mark)) << "the file now behind the path is untouched";
  EXPECT_EQ(image.sector(3), bytesOf(Sector{}));
  EXPECT_EQ(moved.sector(0), bytesOf(Sector{})) << "the file noted at start is untouched";
  EXPECT_EQ(moved.sector(3), bytesOf(filled(3)));
}

TEST_F(Win32DrivesTest, ADriveWhoseIdentityCouldNotBeNotedIsNeverOpened) {
  const ScratchFile late = file("late.img");
  Win32Drives drives({late.path()});
  EXPECT_FALSE(drives.rememberIdentity(0));
  late.create(64 * kSectorSize);
  Sector into{};
  EXPECT_FALSE(drives.readAt(0, 0, into));
  EXPECT_FALSE(drives.writeAt(0, 0, filled(5)));
  EXPECT_EQ(late.sector(0), bytesOf(Sector{}));
}

TEST_F(Win32DrivesTest, UnknownDriveNumbersAndNegativeOffsetsTransferNothing) {
  const ScratchFile image = file("disk.img");
  image.create(4 * kSectorSize);
  const Sector original = filled(3);
  image.put(0, original.data(), kSectorSize);
  Win32Drives drives({image.path()});
  Sector into{};
  EXPECT_FALSE(drives.readAt(1, 0, into));
  EXPECT_FALSE(drives.readAt(-1, 0, into));
  EXPECT_FALSE(drives.readAt(0, -512, into));
  EXPECT_EQ(into, Sector{});
  EXPECT_FALSE(drives.writeAt(1, 0, filled(8)));
  EXPECT_FALSE(drives.writeAt(0, -512, filled(8)));
  EXPECT_EQ(image.sector(0), bytesOf(original));
}

// A read asks for reading only and a write for reading and writing, and both
// let other programs read and write: a read opens where the other program's
// open admits reading, a write only where it admits both.
TEST_F(Win32DrivesTest, OpensBesideOtherProgramsThatShareReadingAndWriting) {
  const ScratchFile image = file("shared.img");
  image.create(4 * kSectorSize);
  const struct {
    DWORD otherShare;
    bool reads;
    bool writes;
    const char* what;
  } cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_WRITE, true, true, "the other program shares reading and writing"},
      {FILE_SHARE_READ, true, false, "the other program shares reading only"},
      {FILE_SHARE_WRITE, false, false, "the other program shares writing only"},
      {0, false, false, "the other program shares nothing"},
  };
  Win32Drives drives({image.path()});
  for (const auto& c : cases) {
    // The other program itself reads and writes the file.
    const HANDLE other = ::CreateFileA(image.path().c_str(), GENERIC_READ | GENERIC_WRITE, c.otherShare, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.what;
    Sector into{};
    EXPECT_EQ(static_cast<bool>(drives.readAt(0, 0, into)), c.reads) << c.what;
    EXPECT_EQ(static_cast<bool>(drives.writeAt(0, 512, filled(6))), c.writes) << c.what;
    ::CloseHandle(other);
  }
}

TEST_F(Win32DrivesTest, AReadOnlyFileIsReadAndToldReadOnlyButNeverWritten) {
  const ScratchFile image = file("readonly.img");
  image.create(4 * kSectorSize);
  const Sector original = filled(4);
  image.put(0, original.data(), kSectorSize);
  ASSERT_NE(::SetFileAttributesA(image.path().c_str(), FILE_ATTRIBUTE_READONLY), 0);
  // Wine run by root opens read-only files for writing all the same.
  const HANDLE probe = ::CreateFileA(image.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    GTEST_SKIP() << "this system lets anyone write a read-only file (Wine run by root)";
  }
  Win32Drives drives({image.path()});
  Sector into{};
  EXPECT_TRUE(drives.readAt(0, 0, into)) << "a read asks for reading only";
  EXPECT_EQ(into, original);
  EXPECT_TRUE(drives.readOnly(0));
  EXPECT_FALSE(drives.writeAt(0, 0, filled(8)));
  EXPECT_EQ(image.sector(0), bytesOf(original));
}

}  // namespace
}  // namespace vastrel
