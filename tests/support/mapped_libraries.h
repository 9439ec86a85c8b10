// SPDX-License-Identifier: GPL-3.0-or-later
// The shared libraries a running process has mapped, as /proc/PID/maps lists
// them: what the terminal test and the side-by-side bench look at.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vastrel::testing {

// Distinct file names of the shared libraries (".so" in the name) mapped by
// the process, in the order they first appear.
std::vector<std::string> mappedLibraries(pid_t pid);

// Those whose name starts with one of the window's, the window systems' or
// sound's libraries (SDL, X11, xcb, Wayland, ALSA, PulseAudio, OpenGL/EGL,
// DRM/GBM, libdecor, xkbcommon), as tests/support/window_libraries.txt lists
// them for the scripts too.
std::vector<std::string> windowLibraries(const std::vector<std::string>& libraries);

}  // namespace vastrel::testing
