// SPDX-License-Identifier: GPL-3.0-or-later
// The window's title: the program's name, and for an image file its base
// name as the system gives it, with control characters shown as '?'.
#include "program/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace vastrel {
namespace {

TEST(WindowTitle, NamesTheProgramAndTheImageFile) {
  const struct {
    std::string file;
    std::string title;
  } cases[] = {
      {"", "Vastrel MBR-Tool"},
      {"disk.img", "Vastrel MBR-Tool: disk.img"},
      {"/srv/images/disk.img", "Vastrel MBR-Tool: disk.img"},
      {"../a b/schijf ëén.img", "Vastrel MBR-Tool: schijf ëén.img"},
      {"dir/a\tb\nc\x1b[2J\x7f.img", "Vastrel MBR-Tool: a?b?c?[2J?.img"},
      {"/dev/loop7", "Vastrel MBR-Tool: loop7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowTitle("/", c.file), c.title) << c.file;
    EXPECT_EQ(windowTitle("/\\:", c.file), c.title) << c.file << " with Windows' separators";
  }
}

// Where a folder's name ends is the platform's: a backslash and a drive
// letter's colon end one on Windows, and are part of a name elsewhere.
TEST(WindowTitle, TheBaseNameEndsWhereThePlatformsSeparatorsSay) {
  EXPECT_EQ(windowTitle("/\\:", "C:\\images\\disk.img"), "Vastrel MBR-Tool: disk.img");
  EXPECT_EQ(windowTitle("/\\:", "D:disk.img"), "Vastrel MBR-Tool: disk.img");
  EXPECT_EQ(windowTitle("/", "C:\\images\\disk.img"), "Vastrel MBR-Tool: C:\\images\\disk.img");
}

// Through a symbolic link both are named, the one read first, each by its
// base name with control characters as '?'.
TEST(WindowTitle, ThroughALinkNamesTheFileReadAndTheLink) {
  EXPECT_EQ(windowTitle("/", "/home/u/myimage.img", "/dev/sdb"), "Vastrel MBR-Tool: sdb (through myimage.img)");
  EXPECT_EQ(windowTitle("/", "link\x1b.img", "/srv/a\tb.img"), "Vastrel MBR-Tool: a?b.img (through link?.img)");
  EXPECT_EQ(windowTitle("/", "disk.img", ""), "Vastrel MBR-Tool: disk.img");
}

}  // namespace
}  // namespace vastrel
