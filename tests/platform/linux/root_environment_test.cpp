// SPDX-License-Identifier: GPL-3.0-or-later
// rebuiltEnvironment: what a program started as root keeps of its caller's
// environment, with files, folders and sockets made in a scratch directory
// (as root the test hands them to another user with chown) and a scratch
// folder standing in for /run/user.
#include "platform/posix/root_environment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch.h"

namespace vastrel {
namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::string>;

constexpr const char* kPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* kNoBus = "DBUS_SESSION_BUS_ADDRESS=disabled:";

// The user whose files the test makes: as root it gives them to nobody, so
// that root's own ownership never stands in for the user's.
unsigned testUser() { return ::geteuid() == 0 ? 65534u : static_cast<unsigned>(::geteuid()); }
// Neither root nor the test user.
unsigned otherUser() { return testUser() + 1; }

void giveToTestUser(const fs::path& path) {
  if (::geteuid() == 0 && ::lchown(path.c_str(), testUser(), testUser()) != 0)
    throw std::runtime_error("lchown " + path.string() + ": " + std::strerror(errno));
}

// A runtime folder as the system makes one: the test user's alone.
fs::path folderOfTestUser(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  giveToTestUser(path);
  return path;
}

std::string nameOfUser(unsigned id) {
  const passwd* entry = ::getpwuid(id);
  if (entry == nullptr) throw std::runtime_error("no user " + std::to_string(id));
  return entry->pw_name;
}

// A listening Unix socket at path (closed again: the socket file stays).
void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (fd < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("socket " + text);
  std::copy(text.begin(), text.end(), address.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind " + text + ": " + std::strerror(errno));
  ::close(fd);
}

std::string uid(unsigned value) { return std::to_string(value); }

TEST(RebuiltEnvironmentTest, KeepsOnlyTheAllowedVariablesAndReplacesPathAndBus) {
  const Environment caller = {
      "SDL_DYNAMIC_API=/tmp/evil.so",
      "DISPLAY=:1",
      "LD_PRELOAD=/tmp/evil.so",
      "LD_LIBRARY_PATH=/tmp",
      "SDL_OPENGL_LIBRARY=/tmp/evil.so",
      "SDL_RENDER_DRIVER=opengl",
      "SDL_VIDEODRIVER=kmsdrm",
      "PATH=/home/user/bin:/usr/bin",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
      "LC_CTYPE=nl_NL.UTF-8",
      "HOME=/home/user",
      "GCONV_PATH=/tmp",
      "TERM=xterm-256color",
      "WAYLAND_DISPLAY=wayland-1",
      "LANGUAGE=nl:en",
      "SUDO_UID=1000",
      "SUDO_COMMAND=/usr/sbin/vastrel",
      "LANG=nl_NL.UTF-8",
      "XDG_DATA_DIRS=/tmp",
      "LC_ALL=C.UTF-8",
      "LC_CTYPE=ignored, getenv finds the first",
      "NOT_LC_ALL=x",
      "LC_",  // no value: not a variable
  };
  const Environment expected = {
      "DISPLAY=:1",     "WAYLAND_DISPLAY=wayland-1", "TERM=xterm-256color", "LANG=nl_NL.UTF-8",
      "LANGUAGE=nl:en", "LC_CTYPE=nl_NL.UTF-8",      "LC_ALL=C.UTF-8",      kPath,
      kNoBus,
  };
  EXPECT_EQ(rebuiltEnvironment(caller, 0, "/nonexistent"), expected);
}

TEST(RebuiltEnvironmentTest, AnEmptyEnvironmentGetsPathAndBusOnly) {
  EXPECT_EQ(rebuiltEnvironment({}, 0, "/nonexistent"), (Environment{kPath, kNoBus}));
}

TEST(RebuiltEnvironmentTest, XauthorityOnlyARegularFileOfTheInvokingUser) {
  testing::ScratchDir dir;
  testing::writeWholeFile(dir.file("Xauthority"), {1, 2, 3});
  giveToTestUser(dir.file("Xauthority"));
  fs::create_symlink(dir.file("Xauthority"), dir.file("link"));
  giveToTestUser(dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  giveToTestUser(dir.file("fifo"));
  folderOfTestUser(dir.file("folder"));
  struct Case {
    std::string value;
    bool kept;
  };
  const Case cases[] = {
      {dir.file("Xauthority"), true},
      {dir.file("link"), false},  // a link is not the file itself
      {dir.file("fifo"), false},
      {dir.file("folder"), false},
      {dir.file("missing"), false},
      {"/dev/null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The invoking user as sudo names them, and as the real user.
    for (const Environment& caller :
         {Environment{"XAUTHORITY=" + c.value, "SUDO_UID=" + uid(testUser())}, Environment{"XAUTHORITY=" + c.value}}) {
      const Environment kept = rebuiltEnvironment(caller, testUser(), "/nonexistent");
      EXPECT_EQ(kept, c.kept ? (Environment{"XAUTHORITY=" + c.value, kPath, kNoBus}) : (Environment{kPath, kNoBus}))
          << c.value;
    }
  }
  // Another user's file, even a regular one, is not read for them.
  EXPECT_EQ(rebuiltEnvironment({"XAUTHORITY=" + dir.file("Xauthority"), "SUDO_UID=" + uid(otherUser())}, 0, "/x"),
            (Environment{kPath, kNoBus}));
}

// Root's own files are read for root only: XAUTHORITY=/etc/shadow from a
// caller would have the X library parse that file and send what it finds to
// the server that DISPLAY names.
TEST(RebuiltEnvironmentTest, XauthorityOfRootOnlyForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file owned by root: run as root";
  testing::ScratchDir dir;
  testing::writeWholeFile(dir.file("Xauthority"), {1, 2, 3});  // made by root
  const std::string given = "XAUTHORITY=" + dir.file("Xauthority");
  for (const std::string& invoking : {"SUDO_UID=" + uid(testUser()), "DOAS_USER=" + nameOfUser(testUser())})
    EXPECT_EQ(rebuiltEnvironment({given, invoking}, 0, "/x"), (Environment{kPath, kNoBus})) << invoking;
  EXPECT_EQ(rebuiltEnvironment({given}, 0, "/x"), (Environment{given, kPath, kNoBus}));
  EXPECT_EQ(rebuiltEnvironment({given, "SUDO_UID=0"}, 0, "/x"), (Environment{given, kPath, kNoBus}));
}

TEST(RebuiltEnvironmentTest, RuntimeFolderOnlyWhenTheInvokingUsersAlone) {
  testing::ScratchDir dir;
  const std::string users = folderOfTestUser(dir.path() / "users").string();
  testing::writeWholeFile(dir.file("file"), {});
  giveToTestUser(dir.file("file"));
  struct Case {
    const char* name;
    Environment caller;
    unsigned realUid;
    bool kept;
  };
  const Case cases[] = {
      {"SudoUser", {"SUDO_UID=" + uid(testUser())}, 0, true},
      {"PkexecUser", {"PKEXEC_UID=" + uid(testUser())}, 0, true},
      {"DoasUser", {"DOAS_USER=" + nameOfUser(testUser())}, 0, true},
      {"AnotherSudoUser", {"SUDO_UID=" + uid(otherUser())}, 0, false},
      {"AnotherPkexecUser", {"PKEXEC_UID=" + uid(otherUser())}, 0, false},
      // pkexec's word counts over a SUDO_UID left in the environment, and
      // sudo's over a DOAS_USER.
      {"PkexecBeforeSudo", {"SUDO_UID=" + uid(testUser()), "PKEXEC_UID=" + uid(otherUser())}, 0, false},
      {"SudoBeforeDoas", {"DOAS_USER=" + nameOfUser(testUser()), "SUDO_UID=" + uid(otherUser())}, 0, false},
      {"RealUser", {}, testUser(), true},
      {"AnotherRealUser", {}, otherUser(), false},
      {"SudoUidNotANumber", {"SUDO_UID=" + uid(testUser()) + "x"}, otherUser(), false},
      {"DoasUserUnknown", {"DOAS_USER=no such user"}, otherUser(), false},
  };
  for (const Case& c : cases) {
    Environment caller = c.caller;
    caller.push_back("XDG_RUNTIME_DIR=" + users);
    const Environment kept = rebuiltEnvironment(caller, c.realUid, "/nonexistent");
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "XDG_RUNTIME_DIR=" + users) != kept.end(), c.kept) << c.name;
    // Neither SUDO_UID, PKEXEC_UID nor DOAS_USER itself is kept.
    EXPECT_EQ(kept.size(), c.kept ? 3u : 2u) << c.name;
  }
  // A file, a link to the user's folder, or nothing, is no folder of theirs.
  fs::create_symlink(users, dir.file("link"));
  giveToTestUser(dir.file("link"));
  for (const std::string& notAFolder : {dir.file("file"), dir.file("link"), dir.file("missing")}) {
    const Environment kept =
        rebuiltEnvironment({"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + notAFolder}, 0, "/nonexistent");
    EXPECT_EQ(kept, (Environment{kPath, kNoBus})) << notAFolder;
  }
}

TEST(RebuiltEnvironmentTest, RuntimeFolderOfRootOnlyForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a folder owned by root: run as root";
  testing::ScratchDir dir;  // made by root, for root alone
  const std::string given = "XDG_RUNTIME_DIR=" + dir.path().string();
  for (const std::string& invoking : {"SUDO_UID=" + uid(otherUser()), "DOAS_USER=" + nameOfUser(testUser())})
    EXPECT_EQ(rebuiltEnvironment({invoking, given}, 0, "/x"), (Environment{kPath, kNoBus})) << invoking;
  EXPECT_EQ(rebuiltEnvironment({given}, 0, "/x"), (Environment{given, kPath, kNoBus}));
  EXPECT_EQ(rebuiltEnvironment({"SUDO_UID=0", given}, 0, "/x"), (Environment{given, kPath, kNoBus}));
}

// A runtime folder that others may enter or write to, such as the system's
// temporary folder, could hold anyone's socket: the Wayland display named in
// it goes with it.
TEST(RebuiltEnvironmentTest, RuntimeFolderOpenToOthersGoesWithItsWaylandDisplay) {
  testing::ScratchDir dir;
  const fs::path folder = folderOfTestUser(dir.path() / "runtime");
  const Environment caller = {"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + folder.string(),
                              "WAYLAND_DISPLAY=wayland-0"};
  EXPECT_EQ(rebuiltEnvironment(caller, 0, "/x"),
            (Environment{"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=" + folder.string(), kPath, kNoBus}));
  for (const fs::perms open : {fs::perms::group_read, fs::perms::group_exec, fs::perms::others_exec,
                               fs::perms::others_write, fs::perms::all | fs::perms::sticky_bit}) {
    fs::permissions(folder, fs::perms::owner_all | open, fs::perm_options::replace);
    EXPECT_EQ(rebuiltEnvironment(caller, 0, "/x"), (Environment{kPath, kNoBus})) << static_cast<int>(open);
  }
}

// A Wayland display is a socket's name in the runtime folder: a path would
// lead to a socket elsewhere, whoever made it.
TEST(RebuiltEnvironmentTest, WaylandDisplayOnlyAsANameInTheRuntimeFolder) {
  testing::ScratchDir dir;
  const fs::path folder = folderOfTestUser(dir.path() / "runtime");
  for (const std::string& display :
       {std::string("/tmp/wayland-0"), std::string("../../tmp/wayland-0"), (folder / "wayland-0").string()}) {
    EXPECT_EQ(rebuiltEnvironment(
                  {"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + folder.string(), "WAYLAND_DISPLAY=" + display},
                  0, "/x"),
              (Environment{"XDG_RUNTIME_DIR=" + folder.string(), kPath, kNoBus}))
        << display;
    EXPECT_EQ(rebuiltEnvironment({"WAYLAND_DISPLAY=" + display}, 0, "/x"), (Environment{kPath, kNoBus})) << display;
  }
}

// gettext builds a catalogue's path from LANGUAGE and the locale's name, the
// C library reads a locale that a path names, and terminfo looks TERM up in
// its folders: as root only names are kept, never a value that makes a path.
TEST(RebuiltEnvironmentTest, LocaleAndTerminalValuesThatMakePathsAreDropped) {
  struct Case {
    std::string entry;
    bool kept;
  };
  const Case cases[] = {
      {"LANGUAGE=nl:en", true},      {"LANG=nl_NL.UTF-8@euro", true},    {"LC_MESSAGES=C.UTF-8", true},
      {"TERM=xterm-256color", true}, {"LANGUAGE=../../../tmp/x", false}, {"LANGUAGE=nl:..", false},
      {"LANG=/tmp/locale", false},   {"LC_ALL=/tmp/locale", false},      {"LC_MESSAGES=nl_NL/../..", false},
      {"LC_CTYPE=C.%s", false},      {"TERM=../../tmp/terminfo", false}, {"TERM=/tmp/x", false},
      {"TERM=xterm%n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rebuiltEnvironment({c.entry}, 0, "/x"),
              c.kept ? (Environment{c.entry, kPath, kNoBus}) : (Environment{kPath, kNoBus}))
        << c.entry;
  }
  // The first entry of a name is the one the libraries see: when it is
  // dropped, a later one does not stand in for it.
  EXPECT_EQ(rebuiltEnvironment({"LC_ALL=/tmp/locale", "LC_ALL=C.UTF-8"}, 0, "/x"), (Environment{kPath, kNoBus}));
}

// pkexec drops WAYLAND_DISPLAY; the user's compositor socket in their own
// runtime folder is used instead, but only when it is a socket of theirs.
class PkexecWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runUser_ = dir_.path() / "run" / "user";
    fs::create_directories(runUser_);
    userDir_ = folderOfTestUser(runUser_ / uid(testUser()));
    socket_ = userDir_ / "wayland-0";
  }
  Environment rebuilt(const Environment& caller) { return rebuiltEnvironment(caller, 0, runUser_.string()); }

  testing::ScratchDir dir_;
  fs::path runUser_;
  fs::path userDir_;
  fs::path socket_;
};

TEST_F(PkexecWaylandTest, UsesTheUsersOwnSocket) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser()), "TERM=dumb"}),
            (Environment{"WAYLAND_DISPLAY=" + socket_.string(), "XDG_RUNTIME_DIR=" + userDir_.string(), "TERM=dumb",
                         kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, KeepsAValidRuntimeFolderItWasGiven) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  const fs::path given = folderOfTestUser(dir_.path() / "given");
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + given.string()}),
            (Environment{"WAYLAND_DISPLAY=" + socket_.string(), "XDG_RUNTIME_DIR=" + given.string(), kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotWithADisplayOrAWaylandDisplayGiven) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser()), "DISPLAY=:0"}), (Environment{"DISPLAY=:0", kPath, kNoBus}));
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser()), "WAYLAND_DISPLAY=wayland-1"}),
            (Environment{"WAYLAND_DISPLAY=wayland-1", kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotThroughSudoOrWithoutEither) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(rebuilt({"SUDO_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
  EXPECT_EQ(rebuiltEnvironment({}, testUser(), runUser_.string()), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotASocketOfAnotherUser) {
  // The socket sits in the folder named after the other user, but the test
  // user owns it.
  const fs::path otherDir = runUser_ / uid(otherUser());
  fs::create_directories(otherDir);
  makeSocket(otherDir / "wayland-0");
  giveToTestUser(otherDir / "wayland-0");
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(otherUser())}), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotInARuntimeFolderOpenToOthers) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  fs::permissions(userDir_, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotAFileALinkOrNothing) {
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));  // nothing there
  testing::writeWholeFile(socket_.string(), {});
  giveToTestUser(socket_);
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
  fs::remove(socket_);
  // A link to a socket of the user's is not the socket itself.
  makeSocket(dir_.path() / "elsewhere");
  giveToTestUser(dir_.path() / "elsewhere");
  fs::create_symlink(dir_.path() / "elsewhere", socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
}

TEST(StartedThroughSudoOrPkexecTest, EitherVariableCounts) {
  struct Case {
    Environment environment;
    bool started;
  };
  const Case cases[] = {
      {{}, false},
      {{"HOME=/root", "USER=root"}, false},
      {{"SUDO_UID=1000"}, true},
      {{"PKEXEC_UID=1000"}, true},
      {{"SUDO_UID="}, true},  // set, even empty: rebuilt all the same
      {{"SUDO_UIDX=1", "XPKEXEC_UID=1"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(startedThroughSudoOrPkexec(c.environment), c.started) << ::testing::PrintToString(c.environment);
}

}  // namespace
}  // namespace vastrel
