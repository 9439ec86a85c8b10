// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for launch() in vastrel-args-probe: the real main() and command
// line of vastrel with nothing behind them. Where vastrel would open its
// window and drive 0, this says which program would run on which path and
// ends with kLaunchProbeStatus, having opened nothing.
#include <cstdio>
#include <string>

#include "program/launch.h"

namespace vastrel {

namespace {

constexpr int kLaunchProbeStatus = 42;

}  // namespace

// Finding this machine's drive 0 may read sector 0 of its disks: the probe
// names a device that it never opens instead.
std::string drive0OfThisMachine() { return "/dev/drive0-of-the-probe"; }

int launch(const std::string& programName, const std::string& drive0Path, Drive0Kind /*kind*/, int /*scale*/) {
  std::printf("launch %s on %s\n", programName.c_str(), drive0Path.c_str());
  return kLaunchProbeStatus;
}

}  // namespace vastrel
