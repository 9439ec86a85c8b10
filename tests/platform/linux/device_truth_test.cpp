// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on a loop device (attached by the test to an image of its
// own and always detached again), where what the disk says and does is seen
// through the device: a write the device does not keep, the closes that udev
// takes for changes of the disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loop_attach.h"
#include "platform/linux/linux_drives.h"
#include "program/program.h"
#include "scratch.h"
#include "support/memory_drive.h"
#include "support/program_fixture.h"
#include "support/script.h"

namespace vastrel {
namespace {

using testing::Entry;
using testing::LoopDevice;
using testing::makeMbr;
using testing::RecordingDisplay;
using testing::runProgramOn;
using testing::ScratchDir;
using testing::Script;
using testing::textOf;

constexpr std::int64_t kImageSectors = 32768;  // 16 MiB
constexpr std::int64_t kIndex = 2045;

bool isRoot() { return ::geteuid() == 0; }
#define SKIP_UNLESS_ROOT() \
  if (!isRoot()) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; block device test skipped"

Sector tableOf(int slot) {
  Sector table = makeMbr(Entry{0x80, 0x83, 2048, 4096}, Entry{0x00, 0x07, 6144, 8192});
  table[100] = static_cast<std::uint8_t>(slot);
  return table;
}

std::string dateOf(int slot) {
  return "0" + std::to_string(slot) + "-0" + std::to_string(slot) + "-2020 10:0" + std::to_string(slot);
}

// A sparse image: the typical table at sector 0 and `count` backups below 2048.
std::string makeImage(const ScratchDir& dir, int count) {
  const std::string image = dir.file("disk.img");
  testing::writeWholeFile(image, {});
  std::filesystem::resize_file(image, static_cast<std::uintmax_t>(kImageSectors * 512));
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const auto put = [fd](std::int64_t sector, const Sector& bytes) {
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), sector * 512), 512);
  };
  put(0, tableOf(0));
  if (count >= 0) {
    Sector index{};
    const std::string head = "Vastrel-2010 " + std::to_string(count);
    std::copy(head.begin(), head.end(), index.begin());
    for (int slot = 1; slot <= count; ++slot) {
      const std::string date = dateOf(slot);
      std::copy(date.begin(), date.end(), index.begin() + 16 * slot);
      put(kIndex - slot, tableOf(slot));
    }
    put(kIndex, index);
  }
  ::close(fd);
  return image;
}

Sector sectorOfImage(const std::string& image, std::int64_t sector) {
  const testing::Bytes bytes = testing::readWholeFile(image);
  Sector copy{};
  std::copy_n(bytes.begin() + sector * 512, 512, copy.begin());
  return copy;
}

// The drives of the device, but the write of one sector is acknowledged and
// never made, as a failing stick or a fake-capacity card does.
class DroppingOneSector : public testing::ForwardingRawDrives {
 public:
  DroppingOneSector(RawDrives& drives, std::int64_t sector) : ForwardingRawDrives(drives), sector_(sector) {}
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override {
    if (byteOffset == sector_ * 512) return {};
    return ForwardingRawDrives::writeAt(drive, byteOffset, from);
  }

 private:
  std::int64_t sector_;
};

// Six backups; a new one, whose second write (slot 1 taking slot 2's table)
// the device acknowledges and does not keep. The read-back through the
// device sees slot 1 as it was, so the rotation stops there: "Schrijven
// mislukt.", the index as its first write left it (slot 1 in transit, every
// other date over its table), and the next cycle shows that: row 23 blank.
TEST(DeviceTruth, AWriteTheDeviceDoesNotKeepStopsTheBackupThere) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  const std::string image = makeImage(dir, 6);
  std::string why;
  const auto loop = LoopDevice::attach(image, false, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";

  LinuxDrives device{{loop->path()}, nullptr};
  DroppingOneSector drives(device, kIndex - 1);
  RecordingDisplay display;
  Script script(display);
  script.click(13, 5);
  const std::int64_t after = script.now() + 40;
  script.wait(80).key('\x1b');
  ASSERT_EQ(runProgramOn(drives, display), 0);

  EXPECT_EQ(textOf(display.frameAt(after), 19, 18, 35), "Schrijven mislukt.");
  EXPECT_EQ(textOf(display.frameAt(after), 23, 54, 69), std::string(16, ' ')) << "slot 1 in transit";
  EXPECT_EQ(textOf(display.frameAt(after), 21, 54, 69), dateOf(2));
  ASSERT_TRUE(loop->detach(why)) << why;
  const Sector index = sectorOfImage(image, kIndex);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data()) + 16, 16), std::string(16, ' '));
  for (int slot = 1; slot <= 6; ++slot) {
    EXPECT_EQ(sectorOfImage(image, kIndex - slot), tableOf(slot)) << "slot " << slot << " as it was";
    if (slot > 1) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data()) + 16 * slot, 16), dateOf(slot));
    }
  }
}

// Counts the closes of the device's node that follow an open for writing
// (IN_CLOSE_WRITE): on each of them udev reads the partition table again and
// probes the disk. The opens are watched too, so that no two closes in a row
// are alike, which inotify would report as one.
class CloseWrites {
 public:
  explicit CloseWrites(const std::string& node) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, node.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  }
  ~CloseWrites() {
    if (fd_ >= 0) ::close(fd_);
  }
  CloseWrites(const CloseWrites&) = delete;
  CloseWrites& operator=(const CloseWrites&) = delete;
  bool watching() const { return fd_ >= 0; }
  int taken() {
    int events = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_CLOSE_WRITE) != 0) ++events;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int fd_;
};

// Reading looks like reading to udev: a start-up and a cycle that write
// nothing close no descriptor open for writing; a start-up on an empty area
// closes one (its claim), and a toggle one, its step's.
TEST(DeviceTruth, OnlyAStepThatWritesClosesADescriptorOpenForWriting) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* name;
    int backups;  // -1: an empty area
    std::function<void(Script&)> script;
    int closeWrites;
  } cases[] = {
      {"start-up on an area in use", 1, [](Script&) {}, 0},
      {"a cycle that writes nothing (a restore answered Nee)", 1, [](Script& s) { s.click(13, 60).key('N'); }, 0},
      {"start-up on an empty area, which it claims", -1, [](Script&) {}, 1},
      {"a toggle", 1, [](Script& s) { s.click(4, 45); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string image = makeImage(dir, c.backups);
    std::string why;
    const auto loop = LoopDevice::attach(image, false, why);
    if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";
    LoopDevice::settle();
    CloseWrites closes(loop->path());
    ASSERT_TRUE(closes.watching());
    {
      LinuxDrives drives{{loop->path()}, nullptr};
      RecordingDisplay display;
      Script script(display);
      c.script(script);
      script.wait(40).key('\x1b');
      ASSERT_EQ(runProgramOn(drives, display), 0);
    }
    EXPECT_EQ(closes.taken(), c.closeWrites);
  }
}

// Runs the program on `path` with the script; the frame at `at`.
struct ProgramRun {
  Grid at;
  std::vector<std::string> messages;  // row 19, columns 18..35, of every frame
};
ProgramRun runOn(const std::string& path, const std::function<void(Script&)>& steps, std::int64_t& at) {
  LinuxDrives drives{{path}, nullptr};
  RecordingDisplay display;
  Script script(display);
  steps(script);
  at = script.now() - 1;
  script.wait(40).key('\x1b');
  EXPECT_EQ(runProgramOn(drives, display), 0);
  ProgramRun run;
  run.at = display.frameAt(at);
  for (const auto& frame : display.frames()) run.messages.push_back(textOf(frame.grid, 19, 18, 35));
  return run;
}

// A loop device attached read-only (losetup -r): "Alleen-lezen." from the
// first screen on, and a toggle and a new backup try nothing: the image is
// as it was (where the tool wrote the device, the open for writing would
// succeed and every write fail with EPERM).
TEST(DeviceTruth, ALoopDeviceAttachedReadOnlyIsSaidSoAndNothingIsTried) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  const std::string image = makeImage(dir, -1);
  const testing::Bytes before = testing::readWholeFile(image);
  std::string why;
  const auto loop = LoopDevice::attach(image, false, why, 0, true);
  if (!loop) GTEST_SKIP() << "NOTE: " << why << "; block device test skipped";
  CloseWrites closes(loop->path());
  std::int64_t at = 0;
  const ProgramRun run = runOn(
      loop->path(), [](Script& s) { s.wait(30).click(4, 45).wait(30).click(13, 5).wait(30); }, at);
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.messages.front(), "Alleen-lezen.     ") << "the first screen";
  EXPECT_EQ(textOf(run.at, 19, 18, 35), "Alleen-lezen.     ");
  EXPECT_EQ(textOf(run.at, 13, 54, 69), "< Geen backups >");
  EXPECT_EQ(closes.taken(), 0) << "nothing opened for writing";
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_TRUE(testing::readWholeFile(image) == before) << "the image was written";
}

// An image of mode 0444 for a user who is not root (root may write it): the
// same, in a child that has become the user "nobody" (65534).
TEST(DeviceTruth, AnImageTheUserMayNotWriteIsSaidSoAndNothingIsTried) {
  ScratchDir dir;
  const std::string image = makeImage(dir, 1);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  const testing::Bytes before = testing::readWholeFile(image);
  const auto checks = [&image]() -> int {
    std::int64_t at = 0;
    const ProgramRun run = runOn(
        image, [](Script& s) { s.wait(30).click(4, 45).wait(30); }, at);
    int failed = 0;
    if (run.messages.empty() || run.messages.front() != "Alleen-lezen.     ") failed |= 1;
    if (textOf(run.at, 19, 18, 35) != "Alleen-lezen.     ") failed |= 2;
    if (textOf(run.at, 13, 54, 69) != dateOf(1)) failed |= 4;
    return failed;
  };
  int failed = 0;
  if (::geteuid() != 0) {
    failed = checks();
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(64);
      ::_exit(checks());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    failed = WEXITSTATUS(status);
    ASSERT_NE(failed, 64) << "could not drop root rights to test file permissions";
  }
  EXPECT_EQ(failed & 1, 0) << "the first screen does not say Alleen-lezen.";
  EXPECT_EQ(failed & 2, 0) << "the toggle does not say Alleen-lezen.";
  EXPECT_EQ(failed & 4, 0) << "the backup is not listed";
  EXPECT_TRUE(testing::readWholeFile(image) == before) << "the image was written";
}

}  // namespace
}  // namespace vastrel
