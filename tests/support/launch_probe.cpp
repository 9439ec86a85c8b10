// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-args-probe: the main() and command line of vastrel, on the
// platform's own hooks but for the launch, with nothing behind them. Where
// vastrel would open its window and drive 0, this says which program would
// run on which path and ends with kLaunchProbeStatus, having opened nothing.
#include <cstdio>
#include <string>

#include "program/tool.h"
#if defined(_WIN32)
#include "platform/win32/win32_hooks.h"
#else
#include "platform/linux/linux_hooks.h"
#endif

namespace {

constexpr int kLaunchProbeStatus = 42;

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  vastrel::PlatformHooks hooks = vastrel::win32Hooks();
#else
  vastrel::PlatformHooks hooks = vastrel::linuxHooks();
  // Finding this machine's drive 0 may read sector 0 of its disks: the probe
  // names a device that it never opens instead.
  hooks.drive0Path = [] { return std::string("/dev/drive0-of-the-probe"); };
#endif
  hooks.launch = [](const std::string& programName, const std::string& drive0Path, vastrel::Accepts, int) {
    std::printf("launch %s on %s\n", programName.c_str(), drive0Path.c_str());
    return kLaunchProbeStatus;
  };
  return vastrel::runTool(vastrel::Tool::kDrive0, argc, argv, hooks);
}
