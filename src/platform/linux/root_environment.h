// SPDX-License-Identifier: GPL-3.0-or-later
// The environment a program running as root keeps: nothing from the caller
// that could name code to load, a program to start or a path to trust.
#pragma once

#include <string>
#include <vector>

namespace vastrel {

// vastrel always works from a rebuilt environment; vastrel-image only when it
// was started through sudo or pkexec (SUDO_UID or PKEXEC_UID set), so that a
// root shell's own environment and the tests' stay as they are.
enum class RebuildEnvironment { always, whenStartedThroughSudoOrPkexec };

// Where the per-user runtime folders are (normally /run/user); tests pass a
// scratch folder of their own.
inline constexpr const char* kRunUserDir = "/run/user";

// True when environment ("NAME=VALUE" entries) has SUDO_UID or PKEXEC_UID.
bool startedThroughSudoOrPkexec(const std::vector<std::string>& environment);

// The environment kept from environment, as "NAME=VALUE" entries in a fixed
// order: DISPLAY, XAUTHORITY when it names a regular file, WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR when that folder is owned by root or the invoking user,
// TERM, LANG, LANGUAGE and every LC_* variable, plus a PATH of the system's
// own folders and a session-bus address that connects nowhere.
//
// The invoking user is PKEXEC_UID, else SUDO_UID, else realUid. When started
// by pkexec (which drops WAYLAND_DISPLAY) with neither DISPLAY nor
// WAYLAND_DISPLAY, the Wayland socket runUserDir/PKEXEC_UID/wayland-0 is used
// when it is a socket owned by that user.
std::vector<std::string> rebuiltEnvironment(const std::vector<std::string>& environment, unsigned realUid,
                                            const std::string& runUserDir = kRunUserDir);

// The first thing main does, before any library call: replaces the process
// environment with rebuiltEnvironment of it when `when` asks for it.
void rebuildEnvironmentAtStart(RebuildEnvironment when);

// Whether rebuildEnvironmentAtStart replaced the environment; the window back
// end then makes its own choices win over any other.
bool environmentRebuilt();

}  // namespace vastrel
