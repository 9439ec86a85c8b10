// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' main() on a platform of hooks: the platform is set up before
// anything is read, the window's scale and drive 0 reach the launch, and what
// the command line answers goes to the platform's streams.
#include "program/tool.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vastrel {
namespace {

struct ToolRun {
  std::vector<std::string> calls;  // the hooks in the order they were called
  std::string out, error;
  int status = -1;
};

ToolRun run(Tool tool, std::vector<std::string> args, std::optional<int> startEnds = std::nullopt) {
  ToolRun result;
  const PlatformHooks platform{
      .start =
          [&result, startEnds](Tool, char**) {
            result.calls.push_back("start");
            return startEnds;
          },
      .host =
          [&result] {
            result.calls.push_back("host");
            return Host{.drive0 = "", .rights = "", .fileKinds = "", .fileProblem = [](const std::string&) {
                          return std::string();
                        }};
          },
      .out = [&result](std::string_view text) { result.out += text; },
      .error = [&result](std::string_view text) { result.error += text; },
      .systemWords = {},
      .drive0Path =
          [&result] {
            result.calls.push_back("drive0Path");
            return std::string("/dev/drive0");
          },
      .openDisk = {},
      .newFiles = {},
      .launch =
          [&result](const std::string& name, const std::string& path, Accepts accepts, int scale) {
            result.calls.push_back("launch " + name + " on " + path +
                                   (accepts == Accepts::kDisks ? " (disk)" : " (disk or image)") + " at scale " +
                                   std::to_string(scale));
            return 7;
          },
      .openForActions = {},
      .readSectorFile = {},
      .inputIsTerminal = {},
      .askKey = {},
  };
  args.insert(args.begin(), std::string(toolName(tool)));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  result.status = runTool(tool, static_cast<int>(argv.size()), argv.data(), platform);
  return result;
}

TEST(Tool, TheScaleAndDrive0ReachTheLaunch) {
  const struct {
    Tool tool;
    std::vector<std::string> args;
    std::vector<std::string> calls;
  } cases[] = {
      {Tool::kImage, {"a.img"}, {"start", "host", "launch vastrel-image on a.img (disk or image) at scale 0"}},
      {Tool::kImage,
       {"--scale", "2", "a.img"},
       {"start", "host", "launch vastrel-image on a.img (disk or image) at scale 2"}},
      {Tool::kImage,
       {"--scale=8", "a.img"},
       {"start", "host", "launch vastrel-image on a.img (disk or image) at scale 8"}},
      {Tool::kDrive0,
       {"--scale", "3"},
       {"start", "host", "drive0Path", "launch vastrel on /dev/drive0 (disk) at scale 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.back());
    const ToolRun result = run(c.tool, c.args);
    EXPECT_EQ(result.calls, c.calls);
    EXPECT_EQ(result.status, 7) << "the launch's status";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.error, "");
  }
}

// A platform that cannot start safely ends the program before the command
// line is even read.
TEST(Tool, AStartThatEndsEndsBeforeAnythingElse) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"a.img"}, {"--help"}, {"--bogus"}}) {
    const ToolRun result = run(Tool::kImage, args, 1);
    EXPECT_EQ(result.calls, (std::vector<std::string>{"start"})) << args.front();
    EXPECT_EQ(result.status, 1) << args.front();
    EXPECT_EQ(result.out + result.error, "") << args.front();
  }
}

TEST(Tool, AnswersGoToThePlatformsStreamsWithoutALaunch) {
  const ToolRun help = run(Tool::kImage, {"--help"});
  EXPECT_EQ(help.calls, (std::vector<std::string>{"start", "host"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vastrel-image FILE\n")) << help.out;
  EXPECT_EQ(help.error, "");

  const ToolRun wrong = run(Tool::kImage, {"--scale", "9", "a.img"});
  EXPECT_EQ(wrong.calls, (std::vector<std::string>{"start", "host"}));
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_TRUE(wrong.error.starts_with("vastrel-image: option '--scale' needs a whole number from 1 to 8\n"))
      << wrong.error;
}

}  // namespace
}  // namespace vastrel
