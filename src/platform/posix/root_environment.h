// SPDX-License-Identifier: GPL-3.0-or-later
// The environment a program running as root keeps: nothing from the caller
// that could name code to load, a program to start or a path to trust, and
// every file, folder and socket that it does use opened once, checked on the
// descriptor and used through that descriptor only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vastrel {

// vastrel always works from a rebuilt environment; vastrel-image whenever it
// runs as root (however it was started: sudo, pkexec, doas, su, a service),
// when started through sudo or pkexec (SUDO_UID or PKEXEC_UID set), and when
// the kernel starts it with more rights than its caller's (AT_SECURE: a
// setuid or setgid copy), so that only an unprivileged user's own
// environment stays as it is.
enum class RebuildEnvironment { kAlways, kWhenRootOrStartedThroughSudoOrPkexec };

// Where the per-user runtime folders are (normally /run/user); tests pass a
// scratch folder of their own.
inline constexpr const char* kRunUserDir = "/run/user";
// The system's time zone files: a TZ that names a file names one in here.
inline constexpr const char* kZoneinfoDir = "/usr/share/zoneinfo";
// The largest X authority file read (a user's has one entry of about 50
// bytes per display and host).
inline constexpr long kLargestXauthority = 1 << 20;

// True when environment ("NAME=VALUE" entries) has SUDO_UID or PKEXEC_UID.
bool startedThroughSudoOrPkexec(const std::vector<std::string>& environment);

// Why no launcher's word counts for the invoking user.
enum class InvokingUserDoubt {
  kNone,
  kSeveralLaunchers,   // more than one of PKEXEC_UID, SUDO_UID and DOAS_USER is set
  kNotAUser,           // the one set names no user
  kNotTheLoggedInUser  // it names another user than the login session's
};

struct InvokingUser {
  unsigned uid = 0;
  InvokingUserDoubt doubt = InvokingUserDoubt::kNone;
  std::string variable;  // the launcher's variable as given ("SUDO_UID=1000"), for the message
};

// The user the program runs for: the one that PKEXEC_UID, SUDO_UID or
// DOAS_USER names when exactly one of them is set (a launcher passes the
// others on as the caller set them) and, when the process belongs to a login
// session (loginUid, /proc/self/loginuid), it is that session's user; with
// none of them set, or with a doubt, realUid (as root: root's own files and
// folders only).
InvokingUser invokingUserOf(const std::vector<std::string>& environment, unsigned realUid,
                            std::optional<unsigned> loginUid);

// TZ as sudo keeps it: a zone name or a POSIX rule of printable characters
// without blanks and without "..", shorter than 256 bytes; a path (with or
// without the leading ':') only below the zoneinfo folder.
bool isSafeTimeZone(const std::string& value);

// The kept environment, as "NAME=VALUE" entries in a fixed order, and the
// descriptors that its values name as /proc/self/fd/N; they are closed with
// this value unless kept (release) for the process's whole run.
class RebuiltEnvironment {
 public:
  RebuiltEnvironment() = default;
  ~RebuiltEnvironment();
  RebuiltEnvironment(RebuiltEnvironment&& other) noexcept;
  RebuiltEnvironment& operator=(RebuiltEnvironment&&) = delete;
  RebuiltEnvironment(const RebuiltEnvironment&) = delete;
  RebuiltEnvironment& operator=(const RebuiltEnvironment&) = delete;

  std::vector<std::string> entries;
  InvokingUser invoking;
  // A memfd with a copy of the X authority file (XAUTHORITY names it), or -1.
  int xauthorityCopy = -1;
  // The runtime folder (XDG_RUNTIME_DIR names it), or -1.
  int runtimeFolder = -1;
  // The folder of the Wayland socket and the socket's name in it
  // (WAYLAND_DISPLAY names it through that folder); the folder may be the
  // runtime folder. -1 and empty without a Wayland display.
  int waylandFolder = -1;
  std::string waylandSocket;

  // Keeps the descriptors open from now on; this value no longer closes them.
  void release();
};

// The environment kept from environment: DISPLAY; XAUTHORITY when it names a
// regular file of the invoking user's, reached with no link in any part of
// its path and at most kLargestXauthority bytes, as a copy of it that only
// this process holds; XDG_RUNTIME_DIR when it names a folder of the invoking
// user's, reached with no link, with no permission for group or others, as
// that opened folder; WAYLAND_DISPLAY when it is a name without a slash in a
// kept runtime folder, as that name in the opened folder; TERM, LANG,
// LANGUAGE and every LC_* variable whose value holds no '/', ".." or '%'; TZ
// when isSafeTimeZone; plus a PATH of the system's own folders and a
// session-bus address that connects nowhere. The caller's names for the
// files are never handed on: what is kept names the descriptors opened here.
//
// Started by pkexec (which drops WAYLAND_DISPLAY) with neither DISPLAY nor
// WAYLAND_DISPLAY, the socket wayland-0 in runUserDir/PKEXEC_UID is used when
// that is a runtime folder of the invoking user's as above.
RebuiltEnvironment rebuiltEnvironment(const std::vector<std::string>& environment, unsigned realUid,
                                      std::optional<unsigned> loginUid, const std::string& runUserDir = kRunUserDir);

// The user of the login session this process belongs to
// (/proc/self/loginuid), if it has one.
std::optional<unsigned> loginUserId();

// What rebuildEnvironmentAtStart has to say.
struct EnvironmentAtStart {
  // Root started with LD_* variables could not execute itself again without
  // them (the reason): it must not go on.
  std::string restartFailure;
  InvokingUser invoking;
};

// The first thing main does, before any library call. As root with any LD_*
// variable set, executes /proc/self/exe again with argv and the environment
// less those variables, so that the dynamic loader that maps SDL later has
// none of them (the new process has none, so it never does this again).
// Then replaces the process environment with rebuiltEnvironment of it when
// `when` asks for it, and keeps its descriptors.
EnvironmentAtStart rebuildEnvironmentAtStart(RebuildEnvironment when, char** argv);

// Whether rebuildEnvironmentAtStart replaced the environment; the window back
// end then makes its own choices win over any other.
bool environmentRebuilt();

// Why the kept Wayland display cannot be used.
enum class WaylandSocketProblem { kNone, kNotTheUsersSocket, kCannotConnect, kPeerNotTheUser };

struct WaylandConnection {
  int socket = -1;  // connected (close-on-exec), or -1 with the problem
  WaylandSocketProblem problem = WaylandSocketProblem::kNone;
};

// Connects to the socket `name` in the opened folder, through that folder
// (/proc/self/fd/FOLDER/NAME), once the entry is a socket, not a link, owned
// by `owner`; and keeps the connection only when the peer is `owner`
// (SO_PEERCRED), so that a link put there between the look and the connect
// leads to a hang-up before a byte is sent.
WaylandConnection connectToWaylandSocket(int folder, const std::string& name, unsigned owner);

// Before SDL is loaded, when the environment was rebuilt with a Wayland
// display: connects to its socket for the invoking user
// (connectToWaylandSocket) and hands the connection to the Wayland library
// (WAYLAND_SOCKET), or else drops WAYLAND_DISPLAY. Nothing to do (none) in
// any other case.
WaylandSocketProblem connectKeptWaylandDisplay();

}  // namespace vastrel
