// SPDX-License-Identifier: GPL-3.0-or-later
// rebuiltEnvironment: what a program started as root keeps of its caller's
// environment, and how it uses what it keeps: the invoking user from the one
// launcher that names one, files and folders opened once and handed on as
// their descriptors, the Wayland socket connected through its folder and
// its peer asked who it is. Files, folders and sockets are made in a scratch
// directory (as root the test hands them to another user with chown) and a
// scratch folder stands in for /run/user.
#include "platform/posix/root_environment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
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

// A Unix socket bound at path; listening (its descriptor returned) or closed
// again (-1: the socket file stays).
int makeSocket(const fs::path& path, bool listening = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (fd < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("socket " + text);
  std::copy(text.begin(), text.end(), address.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind " + text + ": " + std::strerror(errno));
  if (listening && ::listen(fd, 4) == 0) return fd;
  ::close(fd);
  return -1;
}

std::string uid(unsigned value) { return std::to_string(value); }

// What a descriptor the kept environment names is: a folder's path, or
// "copy:" and the bytes of the X authority file's copy.
std::string whatIsBehind(const RebuiltEnvironment& rebuilt, int descriptor) {
  if (descriptor == rebuilt.xauthorityCopy) {
    std::string bytes(kLargestXauthority + 1, '\0');
    const ssize_t got = ::pread(descriptor, bytes.data(), bytes.size(), 0);
    return "copy:" + bytes.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor)).string();
}

// The kept entries, each /proc/self/fd/N in them read as what it names.
Environment shown(const RebuiltEnvironment& rebuilt) {
  constexpr std::string_view kProc = "/proc/self/fd/";
  Environment entries;
  for (std::string entry : rebuilt.entries) {
    if (const std::size_t at = entry.find(kProc); at != std::string::npos) {
      const std::size_t digits = at + kProc.size();
      const std::size_t end = entry.find('/', digits);
      const int descriptor = std::stoi(entry.substr(digits, end - digits));
      entry = entry.substr(0, at) + whatIsBehind(rebuilt, descriptor) +
              (end == std::string::npos ? std::string() : entry.substr(end));
    }
    entries.push_back(entry);
  }
  return entries;
}

// The environment kept of caller, as shown.
Environment rebuilt(const Environment& caller, unsigned realUid, const std::string& runUserDir = "/nonexistent",
                    std::optional<unsigned> loginUid = std::nullopt) {
  return shown(rebuiltEnvironment(caller, realUid, loginUid, runUserDir));
}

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
      "TZ=Asia/Tokyo",
      "LC_",  // no value: not a variable
  };
  // WAYLAND_DISPLAY goes: no runtime folder was given to find it in.
  const Environment expected = {
      "DISPLAY=:1",
      "TERM=xterm-256color",
      "LANG=nl_NL.UTF-8",
      "LANGUAGE=nl:en",
      "LC_CTYPE=nl_NL.UTF-8",
      "LC_ALL=C.UTF-8",
      "TZ=Asia/Tokyo",
      kPath,
      kNoBus,
  };
  EXPECT_EQ(rebuilt(caller, 0, "/nonexistent"), expected);
}

TEST(RebuiltEnvironmentTest, AnEmptyEnvironmentGetsPathAndBusOnly) {
  EXPECT_EQ(rebuilt({}, 0, "/nonexistent"), (Environment{kPath, kNoBus}));
}

// The X authority is kept as a copy of the file that only the program holds:
// the libraries never see the caller's path.
const std::string kCopy = "XAUTHORITY=copy:\x01\x02\x03";

TEST(RebuiltEnvironmentTest, XauthorityOnlyARegularFileOfTheInvokingUser) {
  testing::ScratchDir dir;
  testing::writeWholeFile(dir.file("Xauthority"), {1, 2, 3});
  giveToTestUser(dir.file("Xauthority"));
  fs::create_symlink(dir.file("Xauthority"), dir.file("link"));
  giveToTestUser(dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  giveToTestUser(dir.file("fifo"));
  folderOfTestUser(dir.file("folder"));
  testing::writeWholeFile(dir.file("folder/Xauthority"), {1, 2, 3});
  giveToTestUser(dir.file("folder/Xauthority"));
  fs::create_symlink(dir.file("folder"), dir.file("folder-link"));
  giveToTestUser(dir.file("folder-link"));
  testing::writeWholeFile(dir.file("large"), testing::Bytes(kLargestXauthority + 1, 1));
  giveToTestUser(dir.file("large"));
  struct Case {
    std::string value;
    bool kept;
  };
  const Case cases[] = {
      {dir.file("Xauthority"), true},
      {dir.file("folder/Xauthority"), true},
      {dir.file("link"), false},                    // a link is not the file itself
      {dir.file("folder-link/Xauthority"), false},  // nor is a link in a folder above it
      {dir.file("folder/../Xauthority"), true},
      {dir.file("fifo"), false},
      {dir.file("folder"), false},
      {dir.file("large"), false},  // larger than any X authority file
      {dir.file("missing"), false},
      {"/dev/null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The invoking user as sudo names them, and as the real user.
    for (const Environment& caller :
         {Environment{"XAUTHORITY=" + c.value, "SUDO_UID=" + uid(testUser())}, Environment{"XAUTHORITY=" + c.value}}) {
      const Environment kept = rebuilt(caller, testUser(), "/nonexistent");
      EXPECT_EQ(kept, c.kept ? (Environment{kCopy, kPath, kNoBus}) : (Environment{kPath, kNoBus})) << c.value;
    }
  }
  // Another user's file, even a regular one, is not read for them.
  EXPECT_EQ(rebuilt({"XAUTHORITY=" + dir.file("Xauthority"), "SUDO_UID=" + uid(otherUser())}, 0, "/x"),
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
    EXPECT_EQ(rebuilt({given, invoking}, 0, "/x"), (Environment{kPath, kNoBus})) << invoking;
  EXPECT_EQ(rebuilt({given}, 0, "/x"), (Environment{kCopy, kPath, kNoBus}));
  EXPECT_EQ(rebuilt({given, "SUDO_UID=0"}, 0, "/x"), (Environment{kCopy, kPath, kNoBus}));
}

// The file is opened once, at the start: what the X library reads later is
// the copy made then, whatever the path leads to by then, and no one can
// change that copy.
TEST(RebuiltEnvironmentTest, XauthorityIsReadOnceAndTheCopyCannotChange) {
  testing::ScratchDir dir;
  testing::writeWholeFile(dir.file("Xauthority"), {1, 2, 3});
  giveToTestUser(dir.file("Xauthority"));
  testing::writeWholeFile(dir.file("theirs"), {7, 7, 7, 7});
  const RebuiltEnvironment kept =
      rebuiltEnvironment({"XAUTHORITY=" + dir.file("Xauthority"), "SUDO_UID=" + uid(testUser())}, 0, std::nullopt);
  ASSERT_EQ(kept.entries.front(), "XAUTHORITY=/proc/self/fd/" + std::to_string(kept.xauthorityCopy));
  // The file swapped for a link to another user's file, as the X library
  // would then find it by the path.
  fs::remove(dir.file("Xauthority"));
  fs::create_symlink(dir.file("theirs"), dir.file("Xauthority"));
  const std::string named = kept.entries.front().substr(std::string("XAUTHORITY=").size());
  const int reopened = ::open(named.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reopened, 0) << std::strerror(errno);
  char bytes[8] = {};
  EXPECT_EQ(::read(reopened, bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes, 3), "\x01\x02\x03");
  ::close(reopened);
  EXPECT_EQ(::pwrite(kept.xauthorityCopy, "x", 1, 0), -1) << "the copy can be written to";
  EXPECT_NE(::ftruncate(kept.xauthorityCopy, 0), 0) << "the copy can be cut";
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
    std::optional<unsigned> loginUid = std::nullopt;
  };
  const Case cases[] = {
      {"SudoUser", {"SUDO_UID=" + uid(testUser())}, 0, true},
      {"PkexecUser", {"PKEXEC_UID=" + uid(testUser())}, 0, true},
      {"DoasUser", {"DOAS_USER=" + nameOfUser(testUser())}, 0, true},
      {"AnotherSudoUser", {"SUDO_UID=" + uid(otherUser())}, 0, false},
      {"AnotherPkexecUser", {"PKEXEC_UID=" + uid(otherUser())}, 0, false},
      // A launcher passes on the others' variables as the caller set them:
      // with two of them, neither counts, even when both name the user.
      {"PkexecAndSudo", {"SUDO_UID=" + uid(testUser()), "PKEXEC_UID=" + uid(testUser())}, 0, false},
      {"SudoAndDoas", {"DOAS_USER=" + nameOfUser(testUser()), "SUDO_UID=" + uid(testUser())}, 0, false},
      {"PkexecAndDoas", {"DOAS_USER=" + nameOfUser(testUser()), "PKEXEC_UID=" + uid(testUser())}, 0, false},
      // The user of the login session, where there is one, must be the same.
      {"SudoUserLoggedIn", {"SUDO_UID=" + uid(testUser())}, 0, true, testUser()},
      {"SudoUserNotTheOneLoggedIn", {"SUDO_UID=" + uid(testUser())}, 0, false, otherUser()},
      {"DoasUserNotTheOneLoggedIn", {"DOAS_USER=" + nameOfUser(testUser())}, 0, false, 0},
      {"RealUser", {}, testUser(), true},
      {"AnotherRealUser", {}, otherUser(), false},
      {"SudoUidNotANumber", {"SUDO_UID=" + uid(testUser()) + "x"}, otherUser(), false},
      {"DoasUserUnknown", {"DOAS_USER=no such user"}, otherUser(), false},
  };
  for (const Case& c : cases) {
    Environment caller = c.caller;
    caller.push_back("XDG_RUNTIME_DIR=" + users);
    const Environment kept = rebuilt(caller, c.realUid, "/nonexistent", c.loginUid);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "XDG_RUNTIME_DIR=" + users) != kept.end(), c.kept) << c.name;
    // Neither SUDO_UID, PKEXEC_UID nor DOAS_USER itself is kept.
    EXPECT_EQ(kept.size(), c.kept ? 3u : 2u) << c.name;
  }
  // A file, a link to the user's folder or to a folder above it, or nothing,
  // is no folder of theirs.
  fs::create_symlink(users, dir.file("link"));
  giveToTestUser(dir.file("link"));
  fs::create_symlink(dir.path(), dir.file("link-above"));
  giveToTestUser(dir.file("link-above"));
  for (const std::string& notAFolder :
       {dir.file("file"), dir.file("link"), dir.file("link-above/users"), dir.file("missing")}) {
    const Environment kept =
        rebuilt({"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + notAFolder}, 0, "/nonexistent");
    EXPECT_EQ(kept, (Environment{kPath, kNoBus})) << notAFolder;
  }
}

TEST(RebuiltEnvironmentTest, RuntimeFolderOfRootOnlyForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a folder owned by root: run as root";
  testing::ScratchDir dir;  // made by root, for root alone
  const std::string given = "XDG_RUNTIME_DIR=" + dir.path().string();
  for (const std::string& invoking : {"SUDO_UID=" + uid(otherUser()), "DOAS_USER=" + nameOfUser(testUser())})
    EXPECT_EQ(rebuilt({invoking, given}, 0, "/x"), (Environment{kPath, kNoBus})) << invoking;
  EXPECT_EQ(rebuilt({given}, 0, "/x"), (Environment{given, kPath, kNoBus}));
  EXPECT_EQ(rebuilt({"SUDO_UID=0", given}, 0, "/x"), (Environment{given, kPath, kNoBus}));
}

// A runtime folder that others may enter or write to, such as the system's
// temporary folder, could hold anyone's socket: the Wayland display named in
// it goes with it.
TEST(RebuiltEnvironmentTest, RuntimeFolderOpenToOthersGoesWithItsWaylandDisplay) {
  testing::ScratchDir dir;
  const fs::path folder = folderOfTestUser(dir.path() / "runtime");
  const Environment caller = {"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + folder.string(),
                              "WAYLAND_DISPLAY=wayland-0"};
  EXPECT_EQ(rebuilt(caller, 0, "/x"), (Environment{"WAYLAND_DISPLAY=" + (folder / "wayland-0").string(),
                                                   "XDG_RUNTIME_DIR=" + folder.string(), kPath, kNoBus}));
  for (const fs::perms open : {fs::perms::group_read, fs::perms::group_exec, fs::perms::others_exec,
                               fs::perms::others_write, fs::perms::all | fs::perms::sticky_bit}) {
    fs::permissions(folder, fs::perms::owner_all | open, fs::perm_options::replace);
    EXPECT_EQ(rebuilt(caller, 0, "/x"), (Environment{kPath, kNoBus})) << static_cast<int>(open);
  }
}

// A Wayland display is a socket's name in the runtime folder: a path would
// lead to a socket elsewhere, whoever made it.
TEST(RebuiltEnvironmentTest, WaylandDisplayOnlyAsANameInTheRuntimeFolder) {
  testing::ScratchDir dir;
  const fs::path folder = folderOfTestUser(dir.path() / "runtime");
  for (const std::string& display :
       {std::string("/tmp/wayland-0"), std::string("../../tmp/wayland-0"), (folder / "wayland-0").string()}) {
    EXPECT_EQ(
        rebuilt({"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + folder.string(), "WAYLAND_DISPLAY=" + display}, 0,
                "/x"),
        (Environment{"XDG_RUNTIME_DIR=" + folder.string(), kPath, kNoBus}))
        << display;
    EXPECT_EQ(rebuilt({"WAYLAND_DISPLAY=" + display}, 0, "/x"), (Environment{kPath, kNoBus})) << display;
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
    EXPECT_EQ(rebuilt({c.entry}, 0, "/x"),
              c.kept ? (Environment{c.entry, kPath, kNoBus}) : (Environment{kPath, kNoBus}))
        << c.entry;
  }
  // The first entry of a name is the one the libraries see: when it is
  // dropped, a later one does not stand in for it.
  EXPECT_EQ(rebuilt({"LC_ALL=/tmp/locale", "LC_ALL=C.UTF-8"}, 0, "/x"), (Environment{kPath, kNoBus}));
}

// The runtime folder and the Wayland display are handed on as the folder
// opened here (/proc/self/fd/N), never as the caller's path, so that a
// folder renamed and replaced meanwhile changes nothing.
TEST(RebuiltEnvironmentTest, KeptFoldersAreTheDescriptorsOpenedHere) {
  testing::ScratchDir dir;
  const fs::path folder = folderOfTestUser(dir.path() / "runtime");
  const RebuiltEnvironment kept = rebuiltEnvironment(
      {"SUDO_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + folder.string(), "WAYLAND_DISPLAY=wayland-1"}, 0,
      std::nullopt);
  const std::string opened = "/proc/self/fd/" + std::to_string(kept.runtimeFolder);
  EXPECT_EQ(kept.entries,
            (Environment{"WAYLAND_DISPLAY=" + opened + "/wayland-1", "XDG_RUNTIME_DIR=" + opened, kPath, kNoBus}));
  EXPECT_EQ(kept.waylandFolder, kept.runtimeFolder);
  EXPECT_EQ(kept.waylandSocket, "wayland-1");
  fs::rename(folder, dir.path() / "moved");
  fs::create_directory(folder);
  EXPECT_EQ(fs::read_symlink(opened), dir.path() / "moved");
}

// TZ as sudo keeps it: the user's zone dates the backups, but no value that
// leads the C library to a file outside the system's zone files.
TEST(RebuiltEnvironmentTest, TimeZoneKeptAsSudoKeepsIt) {
  struct Case {
    std::string value;
    bool kept;
  };
  const Case cases[] = {
      {"Asia/Tokyo", true},
      {"Europe/Amsterdam", true},
      {"UTC", true},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true},
      {"<+0545>-5:45", true},
      {":Asia/Tokyo", true},
      {"/usr/share/zoneinfo/Asia/Tokyo", true},
      {":/usr/share/zoneinfo/Europe/Amsterdam", true},
      {"/etc/shadow", false},
      {":/etc/shadow", false},
      {"/usr/share/zoneinfo/../../../etc/shadow", false},
      {"../../../../etc/shadow", false},
      {"Asia/../../x", false},
      {"/usr/share/zoneinfoX/Asia/Tokyo", false},
      {"/usr/share/zoneinfo/", false},
      {"Asia/Tokyo extra", false},
      {"Asia/Tokyo\t", false},
      {"Asia/Tokyo\n", false},
      {"Asia/T\xC3\xB6kyo", false},
      {"", false},
      {":", false},
      {std::string(255, 'A'), true},
      {std::string(256, 'A'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSafeTimeZone(c.value), c.kept) << c.value;
    EXPECT_EQ(rebuilt({"TZ=" + c.value}, 0, "/x"),
              c.kept ? (Environment{"TZ=" + c.value, kPath, kNoBus}) : (Environment{kPath, kNoBus}))
        << c.value;
  }
}

// The invoking user and, when no launcher's word counts, why not.
TEST(InvokingUserTest, OnlyTheOneLauncherThatNamesTheLoggedInUser) {
  const std::string test = uid(testUser()), other = uid(otherUser()), name = nameOfUser(testUser());
  struct Case {
    const char* name;
    Environment environment;
    std::optional<unsigned> loginUid;
    unsigned uid;
    InvokingUserDoubt doubt;
    std::string variable;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt, 42, InvokingUserDoubt::kNone, ""},
      {"none in a login session", {}, 1000, 42, InvokingUserDoubt::kNone, ""},
      {"sudo", {"SUDO_UID=" + test}, std::nullopt, testUser(), InvokingUserDoubt::kNone, "SUDO_UID=" + test},
      {"pkexec", {"PKEXEC_UID=" + test}, std::nullopt, testUser(), InvokingUserDoubt::kNone, "PKEXEC_UID=" + test},
      {"doas", {"DOAS_USER=" + name}, std::nullopt, testUser(), InvokingUserDoubt::kNone, "DOAS_USER=" + name},
      {"sudo, logged in", {"SUDO_UID=" + test}, testUser(), testUser(), InvokingUserDoubt::kNone, "SUDO_UID=" + test},
      {"sudo and pkexec",
       {"SUDO_UID=" + test, "PKEXEC_UID=" + other},
       std::nullopt,
       42,
       InvokingUserDoubt::kSeveralLaunchers,
       ""},
      {"doas with SUDO_UID kept",
       {"DOAS_USER=" + name, "SUDO_UID=" + other},
       std::nullopt,
       42,
       InvokingUserDoubt::kSeveralLaunchers,
       ""},
      {"all three",
       {"DOAS_USER=" + name, "SUDO_UID=" + test, "PKEXEC_UID=" + test},
       std::nullopt,
       42,
       InvokingUserDoubt::kSeveralLaunchers,
       ""},
      {"set but empty", {"SUDO_UID="}, std::nullopt, 42, InvokingUserDoubt::kNotAUser, "SUDO_UID="},
      {"not a number", {"PKEXEC_UID=1000x"}, std::nullopt, 42, InvokingUserDoubt::kNotAUser, "PKEXEC_UID=1000x"},
      {"no such user",
       {"DOAS_USER=no such user"},
       std::nullopt,
       42,
       InvokingUserDoubt::kNotAUser,
       "DOAS_USER=no such user"},
      {"another than the one logged in",
       {"SUDO_UID=" + other},
       testUser(),
       42,
       InvokingUserDoubt::kNotTheLoggedInUser,
       "SUDO_UID=" + other},
  };
  for (const Case& c : cases) {
    const InvokingUser user = invokingUserOf(c.environment, 42, c.loginUid);
    EXPECT_EQ(user.uid, c.uid) << c.name;
    EXPECT_EQ(user.doubt, c.doubt) << c.name;
    EXPECT_EQ(user.variable, c.variable) << c.name;
  }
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
  Environment keptOf(const Environment& caller) { return rebuilt(caller, 0, runUser_.string()); }

  testing::ScratchDir dir_;
  fs::path runUser_;
  fs::path userDir_;
  fs::path socket_;
};

TEST_F(PkexecWaylandTest, UsesTheUsersOwnSocket) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser()), "TERM=dumb"}),
            (Environment{"WAYLAND_DISPLAY=" + socket_.string(), "XDG_RUNTIME_DIR=" + userDir_.string(), "TERM=dumb",
                         kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, KeepsAValidRuntimeFolderItWasGiven) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  const fs::path given = folderOfTestUser(dir_.path() / "given");
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser()), "XDG_RUNTIME_DIR=" + given.string()}),
            (Environment{"WAYLAND_DISPLAY=" + socket_.string(), "XDG_RUNTIME_DIR=" + given.string(), kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotWithADisplayOrAWaylandDisplayGiven) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser()), "DISPLAY=:0"}), (Environment{"DISPLAY=:0", kPath, kNoBus}));
  // A Wayland display given without a runtime folder has nowhere to be found.
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser()), "WAYLAND_DISPLAY=wayland-1"}), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, AnEmptyDisplayNamesNone) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(
      keptOf({"PKEXEC_UID=" + uid(testUser()), "DISPLAY=", "WAYLAND_DISPLAY="}),
      (Environment{"WAYLAND_DISPLAY=" + socket_.string(), "XDG_RUNTIME_DIR=" + userDir_.string(), kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotWhenTheInvokingUserIsInDoubt) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser()), "SUDO_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
  EXPECT_EQ(rebuilt({"PKEXEC_UID=" + uid(testUser())}, 0, runUser_.string(), otherUser()),
            (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotThroughSudoOrWithoutEither) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"SUDO_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
  EXPECT_EQ(rebuilt({}, testUser(), runUser_.string()), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotASocketOfAnotherUser) {
  // The socket sits in the folder named after the other user, but the test
  // user owns it.
  const fs::path otherDir = runUser_ / uid(otherUser());
  fs::create_directories(otherDir);
  makeSocket(otherDir / "wayland-0");
  giveToTestUser(otherDir / "wayland-0");
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(otherUser())}), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotInARuntimeFolderOpenToOthers) {
  makeSocket(socket_);
  giveToTestUser(socket_);
  fs::permissions(userDir_, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
}

TEST_F(PkexecWaylandTest, NotAFileALinkOrNothing) {
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));  // nothing there
  testing::writeWholeFile(socket_.string(), {});
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
  fs::remove(socket_);
  // A link to a socket of the user's is not the socket itself.
  makeSocket(dir_.path() / "elsewhere");
  giveToTestUser(dir_.path() / "elsewhere");
  fs::create_symlink(dir_.path() / "elsewhere", socket_);
  giveToTestUser(socket_);
  EXPECT_EQ(keptOf({"PKEXEC_UID=" + uid(testUser())}), (Environment{kPath, kNoBus}));
}

// A socket listened on by the test user (a child process, when the test runs
// as root): its peer credentials are that user's.
class UsersListener {
 public:
  explicit UsersListener(const fs::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the test may go on in here.
      try {
        ::close(ready[0]);
        if (::geteuid() == 0 && (::setresgid(testUser(), testUser(), testUser()) != 0 ||
                                 ::setresuid(testUser(), testUser(), testUser()) != 0))
          ::_exit(1);
        makeSocket(path, true);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        while (true) ::pause();
      } catch (...) {
        ::_exit(1);
      }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) throw std::runtime_error("the listener did not start");
  }
  ~UsersListener() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  UsersListener(const UsersListener&) = delete;
  UsersListener& operator=(const UsersListener&) = delete;

 private:
  pid_t pid_ = -1;
};

class WaylandConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test user's listener reaches its folder.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    folderPath_ = folderOfTestUser(dir_.path() / "runtime");
    folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
  }
  void TearDown() override { ::close(folder_); }
  WaylandConnection connect(const std::string& name) { return connectToWaylandSocket(folder_, name, testUser()); }

  testing::ScratchDir dir_;
  fs::path folderPath_;
  int folder_ = -1;
};

TEST_F(WaylandConnectionTest, ConnectsToTheUsersOwnSocketThroughTheFolder) {
  const UsersListener listener(folderPath_ / "wayland-0");
  const WaylandConnection connection = connect("wayland-0");
  EXPECT_EQ(connection.problem, WaylandSocketProblem::kNone);
  ASSERT_GE(connection.socket, 0);
  EXPECT_EQ(::fcntl(connection.socket, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ::close(connection.socket);
}

// A link in the user's folder to a socket that root listens on (or any
// other socket) is not followed: no connection reaches it.
TEST_F(WaylandConnectionTest, NeverFollowsALinkInTheFolder) {
  const int root = makeSocket(dir_.path() / "roots", true);
  ASSERT_GE(::fcntl(root, F_SETFL, O_NONBLOCK), 0);
  fs::create_symlink(dir_.path() / "roots", folderPath_ / "wayland-0");
  giveToTestUser(folderPath_ / "wayland-0");
  EXPECT_EQ(connect("wayland-0").problem, WaylandSocketProblem::kNotTheUsersSocket);
  EXPECT_LT(::accept(root, nullptr, nullptr), 0) << "a connection reached the socket behind the link";
  ::close(root);
}

TEST_F(WaylandConnectionTest, NotAnotherUsersSocketAFileOrNothing) {
  EXPECT_EQ(connect("wayland-0").problem, WaylandSocketProblem::kNotTheUsersSocket);
  testing::writeWholeFile((folderPath_ / "file").string(), {});
  giveToTestUser(folderPath_ / "file");
  EXPECT_EQ(connect("file").problem, WaylandSocketProblem::kNotTheUsersSocket);
  if (::geteuid() == 0) {
    makeSocket(folderPath_ / "theirs");
    ASSERT_EQ(::lchown((folderPath_ / "theirs").c_str(), otherUser(), otherUser()), 0);
    EXPECT_EQ(connect("theirs").problem, WaylandSocketProblem::kNotTheUsersSocket);
  }
  makeSocket(folderPath_ / "nobody-listens");
  giveToTestUser(folderPath_ / "nobody-listens");
  EXPECT_EQ(connect("nobody-listens").problem, WaylandSocketProblem::kCannotConnect);
}

// The entry can still be swapped between the look and the connect: a peer
// that is not the invoking user (here root behind a socket file given to the
// user) is hung up on before a byte is sent.
TEST_F(WaylandConnectionTest, HangsUpOnAPeerThatIsNotTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a listener of another user: run as root";
  const int root = makeSocket(folderPath_ / "wayland-0", true);
  giveToTestUser(folderPath_ / "wayland-0");
  EXPECT_EQ(connect("wayland-0").problem, WaylandSocketProblem::kPeerNotTheUser);
  const int accepted = ::accept(root, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  char byte = 0;
  EXPECT_EQ(::read(accepted, &byte, 1), 0) << "bytes were sent to the peer";
  ::close(accepted);
  ::close(root);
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
