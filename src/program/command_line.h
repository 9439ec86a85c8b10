// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of both programs, on every platform: vastrel (drive 0, no
// FILE) and vastrel-image (FILE standing in for drive 0). -h/--help and
// -V/--version answer on standard output; -- ends the options; any wrong use
// gets one line saying what is wrong and a pointer to --help on standard
// error, status 2, before anything is opened.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/raw_drives.h"
#include "listing/action_report.h"

namespace vastrel {

enum class Tool { kDrive0, kImage };

// What may stand for drive 0: a disk only (vastrel), or also an image file
// (vastrel-image).
constexpr Accepts acceptsOf(Tool tool) { return tool == Tool::kDrive0 ? Accepts::kDisks : Accepts::kDisksAndFiles; }

// The program's name as the user types it: "vastrel" or "vastrel-image".
std::string_view toolName(Tool tool);

// What the platform says of itself in the usage, and its check of FILE.
struct Host {
  std::string drive0;     // which disk drive 0 is, one sentence
  std::string rights;     // what vastrel needs to reach it, one sentence
  std::string fileKinds;  // what FILE may be, a phrase
  // Why FILE cannot stand in for drive 0 (naming FILE and the system's
  // reason), or "" when it can. Opens nothing for writing.
  std::function<std::string(const std::string& file)> fileProblem;
};

// What a start runs: the screen, one of the modes that only read the disk
// (--list, --list --json, --export DIR), or the actions a script asks for
// (--set-active N, --hide N, --unhide N, --backup, --restore SLOT,
// --restore-file FILE).
enum class Mode { kScreen, kList, kListJson, kExportFiles, kActions };

// What the command line asks for.
struct Invocation {
  bool start = false;  // run the program: on drive 0, or on file
  Mode mode = Mode::kScreen;
  std::string file;
  std::string exportDirectory;  // Mode::kExportFiles
  int scale = 0;                // --scale N: the window's scale, 1 to 8; 0: as suits the desktop
  // Mode::kActions: the actions in the order given, and how.
  std::vector<ActionRequest> actions;
  bool dryRun = false;     // --dry-run
  bool yes = false;        // --yes: a restore asks nothing
  bool tableOnly = false;  // --table-only: a restore writes bytes 446..511 alone
  bool json = false;       // --json: the result as one JSON object
  int status = 0;          // otherwise: the exit status, after writing out and err
  std::string out;         // for standard output
  std::string err;         // for standard error
};

// args are the arguments after the program's name.
Invocation readCommandLine(Tool tool, const Host& host, const std::vector<std::string>& args);

}  // namespace vastrel
