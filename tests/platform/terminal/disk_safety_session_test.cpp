// SPDX-License-Identifier: GPL-3.0-or-later
// The built vastrel-image in a pseudo-terminal on disks unlike the usual
// ones, each time with the image checked byte for byte and the screen for the
// message: a backup area inside another partition, a GPT disk, a disk changed
// by sfdisk while the tool shows it, two instances on one image, a disk
// locked by another program, a file replaced by mv or removed and made again;
// as root also a loop device
// with 2048-byte sectors and one re-bound to another image (loop devices
// these tests attach and detach themselves).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/loop_attach.h"
#include "platform/terminal/session_support.h"
#include "support/screen_texts.h"

namespace vastrel {
namespace {

using namespace terminal_testing;
using Bytes = std::vector<std::uint8_t>;

const std::string kFooter(texts::kFooter);
const std::string kNoRoom(texts::kNoRoom);
const std::string kNoBackups(texts::kNoBackups);
constexpr std::size_t kIndexByte = 2045 * 512;  // the index sector of a first partition at 2048

std::string click(int row, int column) {
  const std::string at = std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}
const std::string kStateButtonRow4 = click(4, 35);
const std::string kVisibilityButtonRow4 = click(4, 43);
const std::string kNewBackupButton = click(13, 6);

void runShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// An image of `size` laid out by sfdisk from `script`.
void makeImage(const std::string& path, const std::string& size, const std::string& script) {
  runShell("truncate -s " + size + " " + shellQuoted(path) + " && printf " + shellQuoted(script) + " | sfdisk -q " +
           shellQuoted(path) + " >/dev/null");
}

// Waits for `text` in what the program wrote after position `from`.
bool showsAfter(PtyProgram& program, const std::string& text, std::size_t from) {
  return program.readUntil([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
}

// Waits until the file's byte at `at` holds `value`.
bool byteBecomes(const std::string& path, std::size_t at, std::uint8_t value) {
  for (int i = 0; i < kPatience / 20; ++i) {
    if (readByteAt(path, at) == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void endWithEsc(PtyProgram& program) {
  program.send("\x1b");
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

class DiskSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("sfdisk")) GTEST_SKIP() << "sfdisk (Debian package fdisk) is needed";
  }
  TempDir dir_;
  std::string image_ = dir_ / "disk.img";
};

// The area that entry 1's start places lies inside partition 2, or the disk
// is a GPT: no backups offered, nothing written, not even the area's claim.
TEST_F(DiskSafetyTest, AnAreaOfAnotherPartitionOrOfAGptIsNeitherOfferedNorWritten) {
  const struct {
    const char* name;
    std::string size;
    std::string layout;
    std::string clicks;
    std::string message;  // shown after the clicks
  } cases[] = {
      {"swap below partition 1", "64M", "label: dos\nstart=2048,size=40000,type=83\nstart=63,size=1985,type=82\n",
       kNewBackupButton + kVisibilityButtonRow4, ""},
      {"GPT", "16M", "label: gpt\nstart=2048,size=20000,type=L\n", kNewBackupButton + kVisibilityButtonRow4,
       "GPT: niet mogelijk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(image_.c_str());
    makeImage(image_, c.size, c.layout);
    const Bytes before = readBytes(image_);
    PtyProgram program(image_, 25, 80, dir_);
    ASSERT_TRUE(program.readUntilContains(kNoRoom)) << program.stderrText();
    const std::size_t shown = program.output().size();
    program.send(c.clicks);
    if (!c.message.empty()) {
      EXPECT_TRUE(showsAfter(program, c.message, shown));
    } else {
      // The visibility toggle of row 4 is written; wait for it.
      EXPECT_TRUE(byteBecomes(image_, 450, 0x93));
    }
    endWithEsc(program);
    Bytes expected = before;
    if (c.message.empty()) expected[450] = 0x93;  // Linux 0x83 hidden, nothing else
    EXPECT_TRUE(readBytes(image_) == expected) << "the image changed elsewhere";
  }
}

// sfdisk adds partition 2 while the tool shows the disk: the toggle writes
// nothing, says so, and the tool then shows partition 2.
TEST_F(DiskSafetyTest, AToggleAfterSfdiskChangedTheDiskWritesNothing) {
  makeImage(image_, "16M", "label: dos\nstart=2048,size=8192,type=83\n");
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kNoBackups)) << program.stderrText();
  runShell("printf 'start=10240,size=8192,type=7\\n' | sfdisk -q --append " + shellQuoted(image_) + " >/dev/null");
  const Bytes changed = readBytes(image_);
  const std::size_t shown = program.output().size();

  program.send(kStateButtonRow4);

  EXPECT_TRUE(showsAfter(program, "Schijf gewijzigd.", shown));
  EXPECT_TRUE(showsAfter(program, "Primaire", shown)) << "row 6 shows the new partition";
  endWithEsc(program);
  EXPECT_TRUE(readBytes(image_) == changed);
}

// B makes a backup while A shows the area as it was: A's backup is refused,
// and A then lists B's backup. One backup on the disk, in the right slot.
TEST_F(DiskSafetyTest, TwoInstancesOnOneImageDoNotOverwriteEachOthersBackups) {
  makePartitionedImage(image_);
  TempDir dirB;
  PtyProgram a(image_, 25, 80, dir_);
  ASSERT_TRUE(a.readUntilContains(kNoBackups)) << a.stderrText();
  PtyProgram b(image_, 25, 80, dirB);
  ASSERT_TRUE(b.readUntilContains(kNoBackups)) << b.stderrText();

  b.send(kNewBackupButton);
  ASSERT_TRUE(byteBecomes(image_, kIndexByte + 13, '1'));
  const Bytes afterB = readBytes(image_);
  const std::string description(afterB.begin() + kIndexByte + 16, afterB.begin() + kIndexByte + 32);
  const std::size_t shown = a.output().size();
  a.send(kNewBackupButton);

  EXPECT_TRUE(showsAfter(a, "Schijf gewijzigd.", shown));
  EXPECT_TRUE(showsAfter(a, description, shown)) << "A lists B's backup";
  endWithEsc(a);
  endWithEsc(b);
  const Bytes after = readBytes(image_);
  EXPECT_TRUE(after == afterB);
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 512, after.begin() + 2044 * 512)) << "slot 1 holds sector 0";
}

// Another program holds the image's lock: nothing is written until it lets go.
TEST_F(DiskSafetyTest, ALockedDiskIsNotWrittenUntilTheLockIsLetGo) {
  makePartitionedImage(image_);
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kNoBackups)) << program.stderrText();
  const Bytes before = readBytes(image_);
  const int holder = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::size_t shown = program.output().size();

  program.send(kStateButtonRow4);

  EXPECT_TRUE(showsAfter(program, "Schijf is bezet.", shown));
  EXPECT_TRUE(readBytes(image_) == before);
  ::close(holder);
  shown = program.output().size();
  program.send(kStateButtonRow4);  // entry 1 was active: now inactive
  EXPECT_TRUE(byteBecomes(image_, 446, 0x00));
  endWithEsc(program);
  Bytes expected = before;
  expected[446] = 0x00;
  EXPECT_TRUE(readBytes(image_) == expected);
}

// Another program holds the image's lock when the tool starts, and lets go
// two seconds later: "Schijf is bezet." on a blank panel, and then, with no
// key pressed, the panel once the tool has looked again (about once a
// second), the empty area claimed and the message gone.
TEST_F(DiskSafetyTest, ABusyLockAtStartIsTriedAgainUntilItIsFree) {
  makePartitionedImage(image_);
  const int holder = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains("Schijf is bezet.")) << program.stderrText();
  EXPECT_EQ(program.output().find(" Nieuwe backup maken"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(readByteAt(image_, 2045 * 512 + 13), std::optional<std::uint8_t>(0)) << "claimed while locked";
  const std::size_t shown = program.output().size();
  ::close(holder);

  // The terminal is sent the cells that change, the blanks between words left
  // out: the button is one run of them.
  EXPECT_TRUE(showsAfter(program, " Nieuwe backup maken", shown)) << "the panel once the lock is free";
  EXPECT_TRUE(byteBecomes(image_, 2045 * 512 + 13, '0')) << "the area claimed";
  EXPECT_EQ(program.output().find("Schijf is bezet.", shown), std::string::npos) << "said busy again";
  endWithEsc(program);
}

// The four entries of sector 0 wiped over six backups (a table put back
// each, its entry 1 at 2048): the terminal shows the message and under it
// the six backups found by their signature; by the keys alone the oldest is
// put back, which writes sector 0 and nothing else, and the screen is then
// the usual one.
TEST_F(DiskSafetyTest, AWipedTableShowsTheBackupsFoundAndOneIsPutBackByTheKeys) {
  makePartitionedImage(image_);
  Bytes disk = readBytes(image_);
  std::string index = "Vastrel-2010 6";
  index.resize(512, '\0');
  for (int slot = 1; slot <= 6; ++slot) {
    const std::string date = "0" + std::to_string(slot) + "-02-2024 1" + std::to_string(slot) + ":00";
    std::copy(date.begin(), date.end(), index.begin() + 16 * slot);
    std::copy_n(disk.begin(), 512, disk.begin() + (2045 - slot) * 512);
    disk[(2045 - slot) * 512 + 100] = static_cast<std::uint8_t>(slot);  // each table its own
  }
  std::copy(index.begin(), index.end(), disk.begin() + 2045 * 512);
  const Bytes slotOne(disk.begin() + 2044 * 512, disk.begin() + 2045 * 512);
  std::fill(disk.begin() + 446, disk.begin() + 510, 0);
  {
    std::ofstream out(image_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
  }
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains("Geen partitievermelding in het MBR aanwezig.")) << program.stderrText();
  ASSERT_TRUE(program.readUntilContains("01-02-2024 11:00")) << "the oldest backup, on row 23";
  EXPECT_EQ(program.output().find(" Nieuwe backup maken"), std::string::npos) << "no new backup offered";
  std::size_t shown = program.output().size();

  for (int i = 0; i < 5; ++i) program.send("\x1b[B");
  program.send("\r");
  ASSERT_TRUE(showsAfter(program, "BackUp terugzetten. Zeker weten?", shown));
  shown = program.output().size();
  program.send("\x1b[D\r");  // Ja

  EXPECT_TRUE(showsAfter(program, " Nieuwe backup maken", shown)) << "the usual screen";
  EXPECT_TRUE(byteBecomes(image_, 446, 0x80)) << "entry 1 back";
  endWithEsc(program);
  Bytes expected = disk;
  std::copy(slotOne.begin(), slotOne.end(), expected.begin());
  EXPECT_TRUE(readBytes(image_) == expected) << "sector 0 alone written, with slot 1's table";
}

// mv other.img disk.img while the tool runs: the toggle reaches neither file.
TEST_F(DiskSafetyTest, AFileReplacedByMvIsNotWritten) {
  makePartitionedImage(image_);
  const std::string other = dir_ / "other.img";
  makeImage(other, "16M", "label: dos\nstart=4096,size=8192,type=7\nstart=12288,size=8192,type=83\n");
  const std::string kept = dir_ / "disk.kept";
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kNoBackups)) << program.stderrText();
  const Bytes before = readBytes(image_);
  const Bytes otherBefore = readBytes(other);
  ASSERT_EQ(::link(image_.c_str(), kept.c_str()), 0);
  ASSERT_EQ(std::rename(other.c_str(), image_.c_str()), 0);
  const std::size_t shown = program.output().size();

  program.send(kStateButtonRow4);

  EXPECT_TRUE(showsAfter(program, "Lezen mislukt.", shown));
  endWithEsc(program);
  EXPECT_TRUE(readBytes(image_) == otherBefore);
  EXPECT_TRUE(readBytes(kept) == before);
}

// rm disk.img and a new image made at disk.img while the tool runs (ext4
// hands the freed inode number to the new file): the new file is neither
// claimed nor toggled.
TEST_F(DiskSafetyTest, AFileRemovedAndMadeAgainIsNotWritten) {
  makePartitionedImage(image_);
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kNoBackups)) << program.stderrText();
  // At once after the rm, as a user would: ext4 hands out a number freed in an
  // earlier second only after a while. (Whether it is handed out at all
  // depends on the other free numbers; drive_checks_test makes sure.)
  runShell("rm " + shellQuoted(image_) + " && truncate -s 16M " + shellQuoted(image_) +
           " && printf 'start=2048,size=8192,type=7\\nstart=12288,size=8192,type=83\\n' | sfdisk -q " +
           shellQuoted(image_) + " >/dev/null");
  const Bytes made = readBytes(image_);
  const std::size_t shown = program.output().size();

  program.send(kStateButtonRow4);

  EXPECT_TRUE(showsAfter(program, "Lezen mislukt.", shown));
  endWithEsc(program);
  EXPECT_TRUE(readBytes(image_) == made) << "the new file is untouched";
}

class LoopDiskSafetyTest : public DiskSafetyTest {
 protected:
  void SetUp() override {
    DiskSafetyTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; skipped";
  }
};

// 2048-byte sectors (neither 512 nor 4096): nothing read or written, the
// partition rows stay blank, row 12 says why, and a key ends the program
// with status 0.
TEST_F(LoopDiskSafetyTest, ADiskWith2048ByteSectorsIsRefused) {
  makeImage(image_, "16M", "label: dos\nstart=256,size=2048,type=83\nstart=2304,size=1024,type=7\n");
  const Bytes before = readBytes(image_);
  std::string why;
  const auto loop = testing::LoopDevice::attach(image_, false, why, 2048);
  if (!loop) GTEST_SKIP() << "NOTE: " << why;
  {
    PtyProgram program(loop->path(), 25, 80, dir_);
    ASSERT_TRUE(program.readUntilContains(std::string(texts::kSectorSize2048))) << program.stderrText();
    EXPECT_EQ(program.output().find("InAkt."), std::string::npos) << "no partition row";
    EXPECT_EQ(program.output().find(" GB "), std::string::npos) << "no partition row";
    program.send("x");
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_TRUE(readBytes(image_) == before);
}

// The loop device the tool opened is re-bound to image B: B is not written.
TEST_F(LoopDiskSafetyTest, ALoopDeviceReboundToAnotherImageIsNotWritten) {
  makePartitionedImage(image_);
  const std::string imageB = dir_ / "b.img";
  makeImage(imageB, "16M", "label: dos\nstart=4096,size=8192,type=7\nstart=12288,size=8192,type=83\n");
  const Bytes bBefore = readBytes(imageB);
  std::string why;
  auto loop = testing::LoopDevice::attach(image_, false, why);
  if (!loop) GTEST_SKIP() << "NOTE: " << why;
  const std::string device = loop->path();
  PtyProgram program(device, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kNoBackups)) << program.stderrText();
  const Bytes aBefore = readBytes(image_);

  ASSERT_TRUE(loop->detach(why)) << why;
  loop = testing::LoopDevice::attachAgain(device, imageB, why);
  if (!loop) {
    endWithEsc(program);
    GTEST_SKIP() << "NOTE: " << device << " could not be attached again: " << why;
  }
  const std::size_t shown = program.output().size();
  program.send(kStateButtonRow4);

  EXPECT_TRUE(showsAfter(program, "Lezen mislukt.", shown));
  endWithEsc(program);
  ASSERT_TRUE(loop->detach(why)) << why;
  EXPECT_TRUE(readBytes(imageB) == bBefore) << "B's partitions stay";
  EXPECT_TRUE(readBytes(image_) == aBefore);
}

}  // namespace
}  // namespace vastrel
