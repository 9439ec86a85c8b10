// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/tool.h"

#include <vector>

#include "program/action_mode.h"
#include "program/listing_mode.h"

namespace vastrel {

// Runs an invocation as a chain of stages, each able to end it with an exit status: the platform's
// start hook, the command line, then one of actions, listing or launch.
int runTool(Tool tool, int argc, char** argv, const PlatformHooks& platform) {
  if (platform.start) {
    if (const std::optional<int> status = platform.start(tool, argv)) return *status;
  }
  const Invocation invocation = readCommandLine(tool, platform.host(), std::vector<std::string>(argv + 1, argv + argc));
  if (!invocation.out.empty()) platform.out(invocation.out);
  if (!invocation.err.empty()) platform.error(invocation.err);
  if (!invocation.start) return invocation.status;
  // Asked for only past the early return, so an invocation that ends there looks up no drive.
  const std::string drive0 = tool == Tool::kDrive0 ? platform.drive0Path() : invocation.file;
  // Must come before the listing branch: runListing would answer kActions with a plain listing.
  if (invocation.mode == Mode::kActions) return runActions(tool, invocation, drive0, platform);
  if (invocation.mode != Mode::kScreen) {
    return runListing(tool, invocation.mode, drive0, invocation.exportDirectory, platform);
  }
  return platform.launch(std::string(toolName(tool)), drive0, acceptsOf(tool), invocation.scale);
}

}  // namespace vastrel
