// SPDX-License-Identifier: GPL-3.0-or-later
// The environment a program running as root keeps: nothing from the caller
// that could name code to load, a program to start or a path to trust.
#pragma once

#include <string>
#include <vector>

namespace vastrel {

// vastrel always works from a rebuilt environment; vastrel-image whenever it
// runs as root (however it was started: sudo, pkexec, doas, su, a service)
// and when started through sudo or pkexec (SUDO_UID or PKEXEC_UID set), so
// that only an unprivileged user's own environment stays as it is.
enum class RebuildEnvironment { always, whenRootOrStartedThroughSudoOrPkexec };

// Where the per-user runtime folders are (normally /run/user); tests pass a
// scratch folder of their own.
inline constexpr const char* kRunUserDir = "/run/user";

// True when environment ("NAME=VALUE" entries) has SUDO_UID or PKEXEC_UID.
bool startedThroughSudoOrPkexec(const std::vector<std::string>& environment);

// The environment kept from environment, as "NAME=VALUE" entries in a fixed
// order: DISPLAY; XAUTHORITY when it names a regular file (not a link) owned
// by the invoking user; WAYLAND_DISPLAY when it is a name without a slash;
// XDG_RUNTIME_DIR when it names a folder (not a link) owned by the invoking
// user with no permission for group or others (a WAYLAND_DISPLAY given with a
// runtime folder that is not kept goes with it); TERM, LANG, LANGUAGE and
// every LC_* variable whose value holds no '/', ".." or '%'; plus a PATH of
// the system's own folders and a session-bus address that connects nowhere.
//
// The invoking user is PKEXEC_UID, else SUDO_UID, else the user DOAS_USER
// names, else realUid (root's own folders and files only, when run as root).
// When started by pkexec (which drops WAYLAND_DISPLAY) with neither DISPLAY
// nor WAYLAND_DISPLAY, the Wayland socket runUserDir/PKEXEC_UID/wayland-0 is
// used when it is a socket owned by that user in a runtime folder of theirs
// as above.
std::vector<std::string> rebuiltEnvironment(const std::vector<std::string>& environment, unsigned realUid,
                                            const std::string& runUserDir = kRunUserDir);

// The first thing main does, before any library call: replaces the process
// environment with rebuiltEnvironment of it when `when` asks for it.
void rebuildEnvironmentAtStart(RebuildEnvironment when);

// Whether rebuildEnvironmentAtStart replaced the environment; the window back
// end then makes its own choices win over any other.
bool environmentRebuilt();

}  // namespace vastrel
