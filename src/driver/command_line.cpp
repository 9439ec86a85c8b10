// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/command_line.h"

#include "driver/messages.h"
#include "screen/font_credit.h"

namespace vastrel {

namespace {

constexpr int kWrongUse = 2;
constexpr std::string_view kCopyrightYears = "2026";

std::string usage(Tool tool, const Host& host) {
  const std::string name(toolName(tool));
  std::string text;
  if (tool == Tool::drive0) {
    text = fill(tr("Usage: %s\n"
                   "  or:  %s OPTION\n"
                   "Shows the four primary partition entries in the MBR of drive 0 and lets you\n"
                   "make one active, flip an entry's hidden bit, keep up to six dated backups of\n"
                   "the MBR on the disk and restore one.\n"
                   "Every change is written to the disk at once; there is no undo.\n"),
                {name, name});
    text += host.drive0 + "\n" + host.rights + "\n";
  } else {
    text = fill(tr("Usage: %s FILE\n"
                   "  or:  %s OPTION\n"
                   "Runs the MBR tool with FILE (%s)\n"
                   "in place of drive 0.\n"
                   "Every change is written to FILE at once; there is no undo.\n"),
                {name, name, host.fileKinds});
  }
  text +=
      tr("\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version, the licence and the credits and exit\n"
         "  --             end the options (for a FILE whose name starts with -)\n"
         "\n"
         "Exit status: 0 when the tool ends normally, 1 when it can neither open a\n"
         "window nor use the terminal, 2 on wrong use.\n");
  if (tool == Tool::drive0) text += tr("To work on a disk image instead: vastrel-image FILE.\n");
  return text;
}

std::string version(Tool tool) {
  return std::string(toolName(tool)) + " " + VASTREL_VERSION + "\n" +
         fill(tr("Copyright (C) %s the Vastrel MBR-Tool authors\n"), {kCopyrightYears}) +
         tr("License GPL-3.0-or-later: GNU GPL version 3 or later; there is NO WARRANTY.\n"
            "This is free software: you are free to change it and pass it on under that\n"
            "licence <https://gnu.org/licenses/gpl.html>.\n") +
         "\n" + tr("Screen font:\n") + std::string(kFontCredit);
}

Invocation start(std::string file) {
  Invocation invocation;
  invocation.start = true;
  invocation.file = std::move(file);
  return invocation;
}

Invocation answer(std::string out) {
  Invocation invocation;
  invocation.out = std::move(out);
  return invocation;
}

Invocation wrongUse(Tool tool, const std::string& problem) {
  const std::string name(toolName(tool));
  Invocation invocation;
  invocation.status = kWrongUse;
  invocation.err = name + ": " + problem + "\n" + fill(tr("Try '%s --help' for more information.\n"), {name});
  return invocation;
}

}  // namespace

std::string_view toolName(Tool tool) { return tool == Tool::drive0 ? "vastrel" : "vastrel-image"; }

Invocation readCommandLine(Tool tool, const Host& host, const std::vector<std::string>& args) {
  // Options count wherever they stand before "--", and the first of them
  // decides; what is left are the operands.
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      return answer(usage(tool, host));
    } else if (arg == "-V" || arg == "--version") {
      return answer(version(tool));
    } else {
      return wrongUse(tool, fill(tr("unknown option '%s'"), {arg}));
    }
  }

  if (tool == Tool::drive0) {
    if (!operands.empty()) {
      return wrongUse(tool, fill(tr("takes no arguments (got '%s'); to work on an image file use vastrel-image FILE"),
                                 {operands.front()}));
    }
    return start({});
  }
  if (operands.empty()) return wrongUse(tool, tr("missing FILE"));
  if (operands.size() > 1) {
    return wrongUse(tool, fill(tr("expects exactly one FILE, got %s arguments"), {std::to_string(operands.size())}));
  }
  const std::string& file = operands.front();
  if (std::string problem = host.fileProblem(file); !problem.empty()) return wrongUse(tool, problem);
  return start(file);
}

}  // namespace vastrel
