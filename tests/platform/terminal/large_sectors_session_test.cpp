// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-image in a pseudo-terminal on loop devices of 4096-byte sectors
// (attached and detached by the tests themselves, as root), under strace:
// every sector it writes is one whole logical sector at a multiple of 4096
// bytes, and the bytes of sector 0 after the MBR stay as they were. And a
// table that sfdisk made for the other sector size, an ext4 file system at
// its entry's start, on loop devices of 4096 and of 512-byte sectors: the
// screen says so and nothing is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/loop_attach.h"
#include "platform/terminal/session_support.h"
#include "support/screen_texts.h"

namespace vastrel {
namespace {

using namespace terminal_testing;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLarge = 4096;

std::string click(int row, int column) {
  const std::string at = std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

void runShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The path of a program on PATH; empty when there is none.
std::string programPath(const std::string& name) {
  std::string path;
  if (FILE* found = ::popen(("command -v " + name + " 2>/dev/null").c_str(), "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, found) != nullptr) path = line;
    ::pclose(found);
  }
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  return path;
}

Bytes bytesAt(const std::string& path, std::size_t at, std::size_t count) {
  Bytes bytes(count);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(at));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  return bytes;
}

class LargeSectorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "NOTE: not root, so no loop device can be attached; skipped";
    if (!haveProgram("sfdisk") || !haveProgram("losetup")) GTEST_SKIP() << "NOTE: sfdisk or losetup missing";
  }
  TempDir dir_;
  const std::string image_ = dir_ / "large.img";
};

// A toggle, a backup and its restore, each sector written seen by strace:
// pwrite64 of 4096 bytes at a multiple of 4096, and no pread64 of a part of
// a sector.
TEST_F(LargeSectorSession, EveryWriteIsOneWholeLogicalSector) {
  const std::string strace = programPath("strace");
  if (strace.empty()) GTEST_SKIP() << "NOTE: strace is missing; skipped";
  runShell("truncate -s 1G " + shellQuoted(image_));
  std::string why;
  {
    const auto loop = testing::LoopDevice::attach(image_, false, why, static_cast<int>(kLarge));
    if (!loop) GTEST_SKIP() << "NOTE: " << why;
    runShell("printf 'label: dos\\nstart=256,size=65536,type=7\\nstart=65792,size=65536,type=83\\n' | sfdisk -q " +
             shellQuoted(loop->path()) + " >/dev/null 2>&1");
    ASSERT_TRUE(loop->detach(why)) << why;
  }
  // Bytes 512..4095 of sector 0: a pattern every write of sector 0 keeps.
  Bytes rest(kLarge - kSectorSize);
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = static_cast<std::uint8_t>(1 + i % 199);
  {
    std::fstream file(image_, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(kSectorSize));
    file.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
  }
  const auto loop = testing::LoopDevice::attach(image_, false, why, static_cast<int>(kLarge));
  if (!loop) GTEST_SKIP() << "NOTE: " << why;
  const std::string log = dir_ / "strace.log";
  {
    // LeakSanitizer cannot run under ptrace: in a sanitizer build it is left out.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer =
        "ASAN_OPTIONS=" + (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
        "detect_leaks=0";
    PtyProgram program(loop->path(), 25, 80, dir_, "xterm", std::nullopt,
                       {strace, "-f", "-qq", "-E", sanitizer, "-e", "trace=openat,pwrite64,pread64", "-o", log, "--"});
    ASSERT_TRUE(program.readUntilContains(std::string(texts::kNoBackups))) << program.stderrText();
    program.send(click(4, 35));  // entry 1 active
    ASSERT_TRUE(program.readUntilContains("Aktief")) << program.stderrText();
    const std::size_t beforeBackup = program.output().size();
    program.send(click(13, 6));  // a backup: its date, dd-mm-yyyy, on row 13
    ASSERT_TRUE(program.readUntil([&](const std::string& out) {
      return std::regex_search(out.substr(beforeBackup), std::regex("[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}"));
    })) << program.stderrText();
    program.send(click(13, 60));  // put it back
    ASSERT_TRUE(program.readUntilContains("Zeker weten?")) << program.stderrText();
    program.send("J");
    // The screen is redrawn cell by cell where it changed: the blank between the words may be skipped.
    ASSERT_TRUE(program.readUntilContains("teruggezet.")) << program.stderrText();
    program.send("\x1b");
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
  ASSERT_TRUE(loop->detach(why)) << why;

  // The calls on the device: on a descriptor that the last openat giving it
  // opened the device by (others read files).
  struct Call {
    bool write = false;
    std::uint64_t count = 0, offset = 0;
    std::string result, line;
  };
  std::vector<Call> calls;
  std::map<std::string, std::string> opened;  // descriptor -> path
  std::ifstream trace(log);
  const std::regex open(R"re(openat\([^,]+, "([^"]*)", [^)]*\) += (\d+))re");
  const std::regex call(R"((pwrite64|pread64)\((\d+), .*, (\d+), (\d+)\) += (-?\d+))");
  for (std::string line; std::getline(trace, line);) {
    std::smatch match;
    if (std::regex_search(line, match, open)) {
      opened[match[2].str()] = match[1].str();
    } else if (std::regex_search(line, match, call) && opened[match[2].str()] == loop->path()) {
      calls.push_back(Call{match[1].str() == "pwrite64", std::stoull(match[3].str()), std::stoull(match[4].str()),
                           match[5].str(), line});
    }
  }
  int writes = 0;
  int reads = 0;
  for (const Call& c : calls) {
    if (c.write) {
      ++writes;
      EXPECT_EQ(c.count, kLarge) << c.line;
      EXPECT_EQ(c.result, std::to_string(kLarge)) << c.line;
    } else {
      ++reads;
    }
    EXPECT_EQ(c.count % kLarge, 0u) << c.line;
    EXPECT_EQ(c.offset % kLarge, 0u) << c.line;
  }
  EXPECT_GT(reads, 0);
  // The claim of the empty area, the toggle, the slot and the index, the restore.
  EXPECT_EQ(writes, 5);
  EXPECT_EQ(bytesAt(image_, kSectorSize, rest.size()), rest) << "the rest of sector 0 kept";
  const Bytes index = bytesAt(image_, 253 * kLarge, kLarge);
  EXPECT_EQ(std::string(index.begin(), index.begin() + 14), "Vastrel-2010 1");
}

// Both ways: a table made through a loop device of `table`-byte sectors (an
// ext4 file system made at entry 1's first byte), seen through one of
// `drive`-byte sectors. The rows as read, "Andere sectorgrootte." on the
// message place, no button of the panel, and the image unchanged byte for
// byte once a key has ended the program with status 0.
TEST_F(LargeSectorSession, ATableForTheOtherSectorSizeIsShownAndRefused) {
  if (!haveProgram("mkfs.ext4")) GTEST_SKIP() << "NOTE: mkfs.ext4 missing";
  for (const auto& [table, drive] : {std::pair{512, 4096}, std::pair{4096, 512}}) {
    SCOPED_TRACE(std::to_string(table) + "-byte table on " + std::to_string(drive) + "-byte sectors");
    runShell("rm -f " + shellQuoted(image_) + " && truncate -s 64M " + shellQuoted(image_));
    const std::string layout = table == 512 ? "label: dos\\nstart=2048,size=32768,type=83,bootable\\n"
                                            : "label: dos\\nstart=256,size=4096,type=83,bootable\\n";
    std::string why;
    {
      const auto made = testing::LoopDevice::attach(image_, false, why, table);
      if (!made) GTEST_SKIP() << "NOTE: " << why;
      runShell("printf '" + layout + "' | sfdisk -q " + shellQuoted(made->path()) + " >/dev/null 2>&1");
      ASSERT_TRUE(made->detach(why)) << why;
    }
    runShell("mkfs.ext4 -q -F -E offset=1048576 " + shellQuoted(image_) + " 16M >/dev/null 2>&1");
    const Bytes before = readBytes(image_);
    const auto loop = testing::LoopDevice::attach(image_, false, why, drive);
    if (!loop) GTEST_SKIP() << "NOTE: " << why;
    {
      PtyProgram program(loop->path(), 25, 80, dir_);
      ASSERT_TRUE(program.readUntilContains("sectorgrootte.")) << program.stderrText();
      EXPECT_NE(program.output().find("Aktief"), std::string::npos) << "entry 1's row, as read";
      EXPECT_EQ(program.output().find("Nieuwe backup"), std::string::npos) << "no panel";
      EXPECT_EQ(program.output().find(std::string(texts::kNoRoom)), std::string::npos) << "no panel";
      program.send(click(4, 35));  // no toggle
      program.send("x");           // a key ends it
      const auto status = program.waitForExit();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    ASSERT_TRUE(loop->detach(why)) << why;
    EXPECT_TRUE(readBytes(image_) == before) << "nothing written";
  }
}

}  // namespace
}  // namespace vastrel
