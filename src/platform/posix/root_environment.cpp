// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilding the environment from an allow list. SDL and the libraries under
// it read the environment for libraries to load (SDL_DYNAMIC_API,
// SDL_OPENGL_LIBRARY, LD_* for programs they start), for programs to start
// (dbus-launch through PATH) and for files, folders and sockets to use; as
// root none of that may come from the caller unchecked, and what is checked
// must be what is used: a path looked at now and opened later by a library
// could lead elsewhere by then. So each file or folder is opened here once,
// with no link in its path, checked on the descriptor, and the libraries are
// handed that descriptor (/proc/self/fd/N), never the caller's path.
#include "platform/posix/root_environment.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/posix/no_link_open.h"
#include "platform/posix/write_all.h"

extern char** environ;

namespace vastrel {

namespace {

// The system's own program folders, in Debian's order for root.
constexpr std::string_view kRootPath = "/usr/sbin:/usr/bin:/sbin:/bin";
// An address libdbus and GDBus cannot connect to, so that nothing is
// autolaunched for a missing session bus.
constexpr std::string_view kNoSessionBus = "disabled:";
constexpr std::string_view kWaylandSocketName = "wayland-0";
// The launchers' names for the invoking user, each a user id but doas's.
constexpr std::string_view kPkexecUid = "PKEXEC_UID";
constexpr std::string_view kSudoUid = "SUDO_UID";
constexpr std::string_view kDoasUser = "DOAS_USER";
// The value of /proc/self/loginuid outside any login session.
constexpr unsigned kNoLoginUser = std::numeric_limits<unsigned>::max();
constexpr std::size_t kLongestTimeZone = 255;

// What the rebuilt environment left for the window to use later.
struct Kept {
  bool rebuilt = false;
  unsigned invokingUid = 0;
  int waylandFolder = -1;
  std::string waylandSocket;
};
Kept kept;

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The value of the first entry called name (as getenv finds it).
std::optional<std::string> lookUp(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos && std::string_view(entry).substr(0, equals) == name)
      return entry.substr(equals + 1);
  }
  return std::nullopt;
}

// A user id written in decimal, as sudo and pkexec write it; not (uid_t)-1.
std::optional<unsigned> userIdFrom(const std::string& text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value == std::numeric_limits<unsigned>::max()) return std::nullopt;
  return value;
}

// The user id of the user called name, as doas names the invoking user.
std::optional<unsigned> userIdOfName(const std::string& name) {
  if (name.empty()) return std::nullopt;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return static_cast<unsigned>(found->pw_uid);
}

std::string procPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

void closeIfOpen(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

// A runtime folder as the system makes one for a user: theirs alone, so that
// no one else can put a socket in it. Its descriptor (O_PATH), or -1.
int openPrivateFolderOf(const std::string& path, unsigned owner) {
  const NoLinkOpening opened = openWithoutLinks(path);
  if (opened.descriptor < 0) return -1;
  struct stat info {};
  if (::fstat(opened.descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
    return opened.descriptor;
  ::close(opened.descriptor);
  return -1;
}

bool isSocketOf(int folder, const std::string& name, unsigned owner) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
         info.st_uid == owner;
}

// The X authority file of the user's own that path names, reached with no
// link and opened once: the file is never opened for reading before its
// descriptor shows a regular file of theirs, and what is read is what was
// checked. A copy that only this process holds (a sealed memfd), or -1.
int copyOfXauthorityOf(const std::string& path, unsigned owner) {
  const NoLinkOpening opened = openWithoutLinks(path);
  if (opened.descriptor < 0) return -1;
  struct stat info {};
  const bool theirs = ::fstat(opened.descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner &&
                      info.st_size <= kLargestXauthority;
  // The checked file itself, for reading (O_PATH descriptors cannot read).
  const int file = theirs ? ::open(procPath(opened.descriptor).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1;
  ::close(opened.descriptor);
  if (file < 0) return -1;
  std::string contents;
  char buffer[8192];
  while (contents.size() <= static_cast<std::size_t>(kLargestXauthority)) {
    const ssize_t got = ::read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(file);
      return -1;
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(file);
  if (contents.size() > static_cast<std::size_t>(kLargestXauthority)) return -1;  // grown meanwhile
  const int copy = ::memfd_create("vastrel-xauthority", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) return -1;
  if (!writeAll(copy, contents.data(), contents.size()) ||
      ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(copy);
    return -1;
  }
  return copy;
}

// A locale or terminal name, not a path: the C library and gettext take a
// value with a slash as a file to read, and build paths from the others.
bool isPlainName(const std::string& value) {
  return value.find('/') == std::string::npos && value.find("..") == std::string::npos &&
         value.find('%') == std::string::npos;
}

}  // namespace

bool startedThroughSudoOrPkexec(const std::vector<std::string>& environment) {
  return lookUp(environment, kSudoUid).has_value() || lookUp(environment, kPkexecUid).has_value();
}

InvokingUser invokingUserOf(const std::vector<std::string>& environment, unsigned realUid,
                            std::optional<unsigned> loginUid) {
  InvokingUser user;
  user.uid = realUid;
  std::optional<std::string_view> launcher;
  std::string value;
  for (const std::string_view name : {kPkexecUid, kSudoUid, kDoasUser}) {
    const std::optional<std::string> given = lookUp(environment, name);
    if (!given) continue;
    if (launcher) {
      // sudo passes on a PKEXEC_UID the caller set, doas a SUDO_UID: with two
      // of them nothing tells which launcher really ran.
      user.doubt = InvokingUserDoubt::kSeveralLaunchers;
      user.variable.clear();
      return user;
    }
    launcher = name;
    value = *given;
    user.variable = std::string(name) + "=" + *given;
  }
  if (!launcher) return user;
  const std::optional<unsigned> named = *launcher == kDoasUser ? userIdOfName(value) : userIdFrom(value);
  if (!named) {
    user.doubt = InvokingUserDoubt::kNotAUser;
    return user;
  }
  if (loginUid && *loginUid != *named) {
    user.doubt = InvokingUserDoubt::kNotTheLoggedInUser;
    return user;
  }
  user.uid = *named;
  return user;
}

bool isSafeTimeZone(const std::string& value) {
  std::string_view zone = value;
  if (zone.starts_with(':')) zone.remove_prefix(1);  // the C library's mark of a file
  if (zone.empty() || value.size() > kLongestTimeZone || zone.find("..") != std::string_view::npos) return false;
  for (const char c : zone) {
    if (c <= ' ' || c > '~') return false;  // no blank, no control byte, nothing outside ASCII
  }
  if (zone.starts_with('/')) {
    const std::string folder = std::string(kZoneinfoDir) + "/";
    return zone.starts_with(folder) && zone.size() > folder.size();
  }
  return true;
}

RebuiltEnvironment::~RebuiltEnvironment() {
  closeIfOpen(xauthorityCopy);
  closeIfOpen(runtimeFolder);
  if (waylandFolder != runtimeFolder) closeIfOpen(waylandFolder);
}

RebuiltEnvironment::RebuiltEnvironment(RebuiltEnvironment&& other) noexcept
    : entries(std::move(other.entries)),
      invoking(std::move(other.invoking)),
      xauthorityCopy(other.xauthorityCopy),
      runtimeFolder(other.runtimeFolder),
      waylandFolder(other.waylandFolder),
      waylandSocket(std::move(other.waylandSocket)) {
  other.release();
}

void RebuiltEnvironment::release() { xauthorityCopy = runtimeFolder = waylandFolder = -1; }

RebuiltEnvironment rebuiltEnvironment(const std::vector<std::string>& environment, unsigned realUid,
                                      std::optional<unsigned> loginUid, const std::string& runUserDir) {
  RebuiltEnvironment rebuilt;
  rebuilt.invoking = invokingUserOf(environment, realUid, loginUid);
  const unsigned invokingUid = rebuilt.invoking.uid;
  auto keep = [&](std::string_view name, const std::string& value) {
    rebuilt.entries.push_back(std::string(name) + "=" + value);
  };
  // An empty display variable names no display, as X clients take it.
  const auto named = [&](std::string_view name) {
    std::optional<std::string> value = lookUp(environment, name);
    return value && !value->empty() ? value : std::nullopt;
  };
  const std::optional<std::string> display = named("DISPLAY");
  const std::optional<std::string> wayland = named("WAYLAND_DISPLAY");
  // A Wayland socket is found in the runtime folder by its name; a folder
  // that is not the user's alone, or a name that leads out of it, could be
  // anyone's socket.
  if (const auto runtimeDir = lookUp(environment, "XDG_RUNTIME_DIR"))
    rebuilt.runtimeFolder = openPrivateFolderOf(*runtimeDir, invokingUid);
  if (wayland && rebuilt.runtimeFolder >= 0 && wayland->find('/') == std::string::npos) {
    rebuilt.waylandFolder = rebuilt.runtimeFolder;
    rebuilt.waylandSocket = *wayland;
  }
  // pkexec keeps DISPLAY and XAUTHORITY for allow_gui actions but drops
  // WAYLAND_DISPLAY: on a session without X the user's compositor is found
  // where it always listens, if its socket there is the user's own.
  if (rebuilt.invoking.variable.starts_with(std::string(kPkexecUid) + "=") &&
      rebuilt.invoking.doubt == InvokingUserDoubt::kNone && !display && !wayland) {
    const int folder = openPrivateFolderOf(runUserDir + "/" + std::to_string(invokingUid), invokingUid);
    if (folder >= 0 && isSocketOf(folder, std::string(kWaylandSocketName), invokingUid)) {
      rebuilt.waylandFolder = folder;
      rebuilt.waylandSocket = kWaylandSocketName;
      if (rebuilt.runtimeFolder < 0) rebuilt.runtimeFolder = folder;
    } else {
      closeIfOpen(folder);
    }
  }

  if (display) keep("DISPLAY", *display);
  if (const auto xauthority = lookUp(environment, "XAUTHORITY")) {
    rebuilt.xauthorityCopy = copyOfXauthorityOf(*xauthority, invokingUid);
    if (rebuilt.xauthorityCopy >= 0) keep("XAUTHORITY", procPath(rebuilt.xauthorityCopy));
  }
  if (rebuilt.waylandFolder >= 0)
    keep("WAYLAND_DISPLAY", procPath(rebuilt.waylandFolder) + "/" + rebuilt.waylandSocket);
  if (rebuilt.runtimeFolder >= 0) keep("XDG_RUNTIME_DIR", procPath(rebuilt.runtimeFolder));
  for (const char* name : {"TERM", "LANG", "LANGUAGE"})
    if (const auto value = lookUp(environment, name); value && isPlainName(*value)) keep(name, *value);
  for (const std::string& entry : environment) {
    const std::string_view name = nameOf(entry);
    // The first entry of each name counts, as for getenv.
    if (!name.starts_with("LC_") || name.size() == entry.size() || lookUp(rebuilt.entries, name)) continue;
    if (std::optional<std::string> first = lookUp(environment, name); first && isPlainName(*first)) keep(name, *first);
  }
  if (const auto zone = lookUp(environment, "TZ"); zone && isSafeTimeZone(*zone)) keep("TZ", *zone);
  keep("PATH", std::string(kRootPath));
  keep("DBUS_SESSION_BUS_ADDRESS", std::string(kNoSessionBus));
  return rebuilt;
}

std::optional<unsigned> loginUserId() {
  const int file = ::open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char text[16] = {};
  const ssize_t got = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (got <= 0) return std::nullopt;
  std::string value(text, static_cast<std::size_t>(got));
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  unsigned id = 0;
  const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), id);
  if (error != std::errc() || stop != value.data() + value.size() || id == kNoLoginUser) return std::nullopt;
  return id;
}

EnvironmentAtStart rebuildEnvironmentAtStart(RebuildEnvironment when, char** argv) {
  EnvironmentAtStart result;
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) environment.emplace_back(*entry);
  // The dynamic loader read LD_LIBRARY_PATH, LD_PRELOAD and the others when
  // the process started and would use them again for every library it maps
  // later (SDL among them): as root, the program starts afresh without them.
  if (::geteuid() == 0) {
    std::vector<char*> withoutLoader;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
      if (!std::string_view(*entry).starts_with("LD_")) withoutLoader.push_back(*entry);
    if (withoutLoader.size() != environment.size()) {
      withoutLoader.push_back(nullptr);
      ::execve("/proc/self/exe", argv, withoutLoader.data());
      result.restartFailure = std::strerror(errno);
      return result;
    }
  }
  const bool moreRightsThanTheCaller = ::getauxval(AT_SECURE) != 0;
  if (when == RebuildEnvironment::kWhenRootOrStartedThroughSudoOrPkexec && ::geteuid() != 0 &&
      !moreRightsThanTheCaller && !startedThroughSudoOrPkexec(environment))
    return result;
  // The checks below (the user database for DOAS_USER among them) already
  // see none of the caller's environment.
  ::clearenv();
  RebuiltEnvironment rebuilt = rebuiltEnvironment(environment, static_cast<unsigned>(::getuid()), loginUserId());
  for (const std::string& entry : rebuilt.entries) {
    const std::size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  kept.rebuilt = true;
  kept.invokingUid = rebuilt.invoking.uid;
  kept.waylandFolder = rebuilt.waylandFolder;
  kept.waylandSocket = rebuilt.waylandSocket;
  result.invoking = rebuilt.invoking;
  rebuilt.release();  // named by the environment from now on
  return result;
}

bool environmentRebuilt() { return kept.rebuilt; }

WaylandConnection connectToWaylandSocket(int folder, const std::string& name, unsigned owner) {
  WaylandConnection connection;
  // The entry itself, in the opened folder: a socket, not a link, of the user's.
  if (!isSocketOf(folder, name, owner)) {
    connection.problem = WaylandSocketProblem::kNotTheUsersSocket;
    return connection;
  }
  // Through the opened folder, not its path; the entry may still change
  // between that look and the connect, so the peer is asked who it is.
  const std::string path = procPath(folder) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int socket = path.size() < sizeof address.sun_path ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (socket < 0) {
    connection.problem = WaylandSocketProblem::kCannotConnect;
    return connection;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int connected;
  do {
    connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  ucred peer{};
  socklen_t length = sizeof peer;
  if (connected != 0) {
    connection.problem = WaylandSocketProblem::kCannotConnect;
  } else if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != owner) {
    connection.problem = WaylandSocketProblem::kPeerNotTheUser;
  } else {
    connection.socket = socket;
    return connection;
  }
  ::close(socket);  // before a byte is sent
  return connection;
}

WaylandSocketProblem connectKeptWaylandDisplay() {
  if (!kept.rebuilt || kept.waylandFolder < 0) return WaylandSocketProblem::kNone;
  const WaylandConnection connection = connectToWaylandSocket(kept.waylandFolder, kept.waylandSocket, kept.invokingUid);
  kept.waylandFolder = -1;  // once
  if (connection.socket < 0) {
    ::unsetenv("WAYLAND_DISPLAY");
    return connection.problem;
  }
  // The Wayland library takes a connected socket from WAYLAND_SOCKET before
  // it would look for one by name.
  ::setenv("WAYLAND_SOCKET", std::to_string(connection.socket).c_str(), 1);
  return WaylandSocketProblem::kNone;
}

}  // namespace vastrel
