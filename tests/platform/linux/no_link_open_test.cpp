// SPDX-License-Identifier: GPL-3.0-or-later
// Paths opened with no symbolic link in any part: by openat2 and by the walk
// that stands in for it on older kernels, on a scratch tree with links as the
// last part, in a folder above it and to the root, "." and ".." parts, a
// trailing slash after a file, a missing part.
#include "platform/posix/no_link_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;

struct NoLinkCase {
  const char* name;
  std::string path;  // below the scratch folder
  int error;         // 0: opened, and it is what `opens` names
  std::string link;  // with ELOOP: the part that is a link, below the scratch folder
  std::string opens;
};

class NoLinkOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(dir_.path());  // no link above the tree itself
    fs::create_directories(base_ / "a" / "b");
    testing::writeWholeFile((base_ / "a" / "file").string(), {1});
    fs::create_symlink(base_ / "a", base_ / "link");
    fs::create_symlink("b", base_ / "a" / "relative");
    fs::create_symlink("/", base_ / "root");
    fs::create_symlink(base_ / "a" / "file", base_ / "a" / "b" / "to-file");
  }
  std::string at(const std::string& below) const { return below.empty() ? base_.string() : (base_ / below).string(); }

  testing::ScratchDir dir_;
  fs::path base_;
};

void expectOpening(const NoLinkOpening& got, const NoLinkCase& c, const std::string& link, const std::string& opens,
                   const char* how) {
  SCOPED_TRACE(std::string(c.name) + ", " + how);
  EXPECT_EQ(got.error, c.error) << std::strerror(got.error);
  if (c.error == ELOOP) {
    EXPECT_EQ(got.link, link);
  }
  if (c.error != 0) {
    EXPECT_EQ(got.descriptor, -1);
    return;
  }
  ASSERT_GE(got.descriptor, 0);
  struct stat held {
  }, named{};
  ASSERT_EQ(::fstat(got.descriptor, &held), 0);
  ASSERT_EQ(::lstat(opens.c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino);
  EXPECT_EQ(held.st_dev, named.st_dev);
  ::close(got.descriptor);
}

TEST_F(NoLinkOpenTest, FollowsNoLinkAnywhereInThePath) {
  const NoLinkCase cases[] = {
      {"a folder", "a/b", 0, "", "a/b"},
      {"a file", "a/file", 0, "", "a/file"},
      {"a folder with a trailing slash", "a/b/", 0, "", "a/b"},
      {"double slashes", "a//b", 0, "", "a/b"},
      {"dot and dot-dot parts", "a/./b/../b/.", 0, "", "a/b"},
      {"the link as the last part", "link", ELOOP, "link", ""},
      {"the link with a trailing slash", "link/", ELOOP, "link", ""},
      {"a link in the folder above", "link/b", ELOOP, "link", ""},
      {"a link further up", "link/b/../file", ELOOP, "link", ""},
      {"a relative link in the middle", "a/relative/..", ELOOP, "a/relative", ""},
      {"a link to the root", "root/etc", ELOOP, "root", ""},
      {"a link to a file as the last part", "a/b/to-file", ELOOP, "a/b/to-file", ""},
      {"a file with a trailing slash", "a/file/", ENOTDIR, "", ""},
      {"a file as a folder", "a/file/b", ENOTDIR, "", ""},
      {"a missing part", "a/missing/b", ENOENT, "", ""},
  };
  for (const NoLinkCase& c : cases) {
    const std::string link = c.link.empty() ? "" : at(c.link);
    expectOpening(openWithoutLinks(at(c.path)), c, link, at(c.opens), "openat2");
    expectOpening(walkWithoutLinks(at(c.path)), c, link, at(c.opens), "walk");
  }
}

TEST_F(NoLinkOpenTest, RelativePathsStartInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(base_);
  for (const auto open : {openWithoutLinks, walkWithoutLinks}) {
    NoLinkOpening got = open("a/b");
    EXPECT_GE(got.descriptor, 0);
    if (got.descriptor >= 0) ::close(got.descriptor);
    got = open("link/b");
    EXPECT_EQ(got.error, ELOOP);
    EXPECT_EQ(got.link, "link");
    got = open(".");
    EXPECT_GE(got.descriptor, 0);
    if (got.descriptor >= 0) ::close(got.descriptor);
    EXPECT_EQ(open("").error, ENOENT);
  }
  fs::current_path(before);
}

TEST_F(NoLinkOpenTest, TheRootOpens) {
  for (const auto open : {openWithoutLinks, walkWithoutLinks}) {
    const NoLinkOpening got = open("/");
    ASSERT_GE(got.descriptor, 0);
    struct stat held {
    }, root{};
    ASSERT_EQ(::fstat(got.descriptor, &held), 0);
    ASSERT_EQ(::stat("/", &root), 0);
    EXPECT_EQ(held.st_ino, root.st_ino);
    ::close(got.descriptor);
  }
}

}  // namespace
}  // namespace vastrel
