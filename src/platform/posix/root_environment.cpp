// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilding the environment from an allow list. SDL and the libraries under
// it read the environment for libraries to load (SDL_DYNAMIC_API,
// SDL_OPENGL_LIBRARY, LD_* for programs they start), for programs to start
// (dbus-launch through PATH) and for files, folders and sockets to use; as
// root none of that may come from the caller unchecked.
#include "platform/posix/root_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

extern char** environ;

namespace vastrel {

namespace {

// The system's own program folders, in Debian's order for root.
constexpr std::string_view kRootPath = "/usr/sbin:/usr/bin:/sbin:/bin";
// An address libdbus and GDBus cannot connect to, so that nothing is
// autolaunched for a missing session bus.
constexpr std::string_view kNoSessionBus = "disabled:";
constexpr std::string_view kWaylandSocketName = "wayland-0";

bool rebuilt = false;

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
std::optional<unsigned> userIdFrom(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  unsigned value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || value == std::numeric_limits<unsigned>::max()) return std::nullopt;
  return value;
}

// The user id of the user called name, as doas names the invoking user.
std::optional<unsigned> userIdOfName(const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(name->c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return static_cast<unsigned>(found->pw_uid);
}

// The entry itself, never what a link there points to.
std::optional<struct stat> entryAt(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// A file of the user's own, as X authority files are.
bool isRegularFileOf(const std::string& path, unsigned owner) {
  const std::optional<struct stat> info = entryAt(path);
  return info && S_ISREG(info->st_mode) && info->st_uid == owner;
}

// A runtime folder as the system makes one for a user: theirs alone, so that
// no one else can put a socket in it.
bool isPrivateFolderOf(const std::string& path, unsigned owner) {
  const std::optional<struct stat> info = entryAt(path);
  return info && S_ISDIR(info->st_mode) && info->st_uid == owner && (info->st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool isSocketOwnedBy(const std::string& path, unsigned owner) {
  const std::optional<struct stat> info = entryAt(path);
  return info && S_ISSOCK(info->st_mode) && info->st_uid == owner;
}

// A locale or terminal name, not a path: the C library and gettext take a
// value with a slash as a file to read, and build paths from the others.
bool isPlainName(const std::string& value) {
  return value.find('/') == std::string::npos && value.find("..") == std::string::npos &&
         value.find('%') == std::string::npos;
}

}  // namespace

bool startedThroughSudoOrPkexec(const std::vector<std::string>& environment) {
  return lookUp(environment, "SUDO_UID").has_value() || lookUp(environment, "PKEXEC_UID").has_value();
}

std::vector<std::string> rebuiltEnvironment(const std::vector<std::string>& environment, unsigned realUid,
                                            const std::string& runUserDir) {
  const std::optional<unsigned> pkexecUid = userIdFrom(lookUp(environment, "PKEXEC_UID"));
  const std::optional<unsigned> sudoUid = userIdFrom(lookUp(environment, "SUDO_UID"));
  const std::optional<unsigned> doasUid =
      pkexecUid || sudoUid ? std::nullopt : userIdOfName(lookUp(environment, "DOAS_USER"));
  const unsigned invokingUid = pkexecUid ? *pkexecUid : sudoUid ? *sudoUid : doasUid ? *doasUid : realUid;

  std::vector<std::string> kept;
  auto keep = [&](std::string_view name, const std::string& value) { kept.push_back(std::string(name) + "=" + value); };
  const std::optional<std::string> display = lookUp(environment, "DISPLAY");
  std::optional<std::string> wayland = lookUp(environment, "WAYLAND_DISPLAY");
  std::optional<std::string> runtimeDir = lookUp(environment, "XDG_RUNTIME_DIR");
  // A Wayland socket is found in the runtime folder by its name; a folder
  // that is not the user's alone, or a name that leads out of it, could be
  // anyone's socket.
  if (runtimeDir && !isPrivateFolderOf(*runtimeDir, invokingUid)) {
    runtimeDir.reset();
    wayland.reset();
  }
  if (wayland && wayland->find('/') != std::string::npos) wayland.reset();
  // pkexec keeps DISPLAY and XAUTHORITY for allow_gui actions but drops
  // WAYLAND_DISPLAY: on a session without X the user's compositor is found
  // where it always listens, if its socket there is the user's own.
  if (pkexecUid && !display && !wayland) {
    const std::string userRuntimeDir = runUserDir + "/" + std::to_string(*pkexecUid);
    const std::string socket = userRuntimeDir + "/" + std::string(kWaylandSocketName);
    if (isPrivateFolderOf(userRuntimeDir, *pkexecUid) && isSocketOwnedBy(socket, *pkexecUid)) {
      wayland = socket;  // an absolute path: no lookup in XDG_RUNTIME_DIR
      if (!runtimeDir) runtimeDir = userRuntimeDir;
    }
  }

  if (display) keep("DISPLAY", *display);
  if (const auto xauthority = lookUp(environment, "XAUTHORITY");
      xauthority && isRegularFileOf(*xauthority, invokingUid))
    keep("XAUTHORITY", *xauthority);
  if (wayland) keep("WAYLAND_DISPLAY", *wayland);
  if (runtimeDir) keep("XDG_RUNTIME_DIR", *runtimeDir);
  for (const char* name : {"TERM", "LANG", "LANGUAGE"})
    if (const auto value = lookUp(environment, name); value && isPlainName(*value)) keep(name, *value);
  for (const std::string& entry : environment) {
    const std::string_view name = nameOf(entry);
    // The first entry of each name counts, as for getenv.
    if (!name.starts_with("LC_") || name.size() == entry.size() || lookUp(kept, name)) continue;
    if (std::optional<std::string> first = lookUp(environment, name); first && isPlainName(*first)) keep(name, *first);
  }
  keep("PATH", std::string(kRootPath));
  keep("DBUS_SESSION_BUS_ADDRESS", std::string(kNoSessionBus));
  return kept;
}

void rebuildEnvironmentAtStart(RebuildEnvironment when) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) environment.emplace_back(*entry);
  if (when == RebuildEnvironment::whenRootOrStartedThroughSudoOrPkexec && ::geteuid() != 0 &&
      !startedThroughSudoOrPkexec(environment))
    return;
  // The checks below (the user database for DOAS_USER among them) already
  // see none of the caller's environment.
  ::clearenv();
  const std::vector<std::string> kept = rebuiltEnvironment(environment, static_cast<unsigned>(::getuid()));
  for (const std::string& entry : kept) {
    const std::size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  rebuilt = true;
}

bool environmentRebuilt() { return rebuilt; }

}  // namespace vastrel
