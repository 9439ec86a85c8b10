// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/command_line.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/font_credit.h"

namespace vastrel {

namespace {

// Turns the argument list into one Invocation and prints nothing itself: either a start with its
// mode, operand and flags, or a finished text with an exit status. A single pass over the
// arguments gathers options, actions and operands, and help, version or a malformed option return
// from within it. What was gathered is then checked for combinations that do not go together, and
// from the rest the mode is chosen. The operand is looked at last, through the platform's own
// check, so a badly formed call is refused before that check runs.
constexpr int kWrongUse = 2;
// Both limits are inclusive. As the least is 1, a scale of 0 stays free to mean that none was
// given.
constexpr int kLeastWindowScale = 1;
constexpr int kMostWindowScale = 8;
constexpr std::string_view kCopyrightYears = VASTREL_COPYRIGHT_YEARS;
// The commit the sources were made from; a build of a git checkout names its
// HEAD, which may hold changes not committed.
constexpr std::string_view kCommit = VASTREL_COMMIT;
constexpr bool kCommitFromCheckout = VASTREL_COMMIT_FROM_CHECKOUT;

// Empty when no commit is known. Otherwise the text ends its own line, so the line break that
// version() adds after it gives one blank line before the font credit in both cases.
std::string builtFrom() {
  if (kCommit.empty()) return {};
  return fill(kCommitFromCheckout ? tr("Built from a git checkout at commit %s (not a release).\n")
                                  : tr("Built from commit %s.\n"),
              {kCommit});
}

std::string usage(Tool tool, const Host& host) {
  const std::string name(toolName(tool));
  std::string text;
  if (tool == Tool::kDrive0) {
    text = fill(tr("Usage: %s\n"
                   "  or:  %s OPTION\n"
                   "Shows the four primary partition entries in the MBR of drive 0 and lets you\n"
                   "make one active, flip an entry's hidden bit, keep up to six dated backups of\n"
                   "the MBR on the disk and restore one.\n"
                   "Every change is written to the disk at once; there is no undo.\n"),
                {name, name});
    // The host's sentences are appended after fill() has run, so they are not part of a format and
    // a percent sign in them stays as it is.
    text += host.drive0 + "\n" + host.rights + "\n";
  } else {
    text = fill(tr("Usage: %s FILE\n"
                   "  or:  %s OPTION\n"
                   "Runs the MBR tool with FILE (%s)\n"
                   "in place of drive 0.\n"
                   "Every change is written to FILE at once; there is no undo.\n"),
                {name, name, host.fileKinds});
  }
  // The ranges are spelled out in this text and again in the messages for wrong use. Whoever
  // changes the window scale limits, kPartitionEntries or kMaxBackups has to change these words
  // too, as nothing derives them from the constants.
  text +=
      tr("\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version, the licence and the credits and exit\n");
  // vastrel takes no FILE that "--" could stand before.
  if (tool == Tool::kImage) text += tr("  --             end the options (for a FILE whose name starts with -)\n");
  text +=
      tr("  --list         print the partition table, the backup area and what each\n"
         "                 backup would change, and exit\n"
         "  --json         with --list or an action: print the same as one JSON object\n"
         "  --export DIR   write sector 0 and each backup to new files in DIR, and exit\n"
         "  --scale N      open the window N times as large (1 to 8); by default as\n"
         "                 large as suits the desktop\n"
         "--list and --export only read the disk.\n"
         "\n"
         "Actions, carried out in the order given without the screen; the first that\n"
         "is refused or fails ends the call:\n"
         "  --set-active N       make entry N (1 to 4) the only active one; 0: none\n"
         "  --hide N, --unhide N set or clear the hidden bit of entry N (1 to 4)\n"
         "  --backup             store sector 0 as a new dated backup\n"
         "  --restore SLOT       put back the backup in SLOT, as --list numbers them\n"
         "  --restore-file FILE  put back the 512 bytes of FILE, as --export writes them\n"
         "  --convert-sector-size  with --export DIR: rewrite a table that counts the\n"
         "                       other sector size into the drive's, sector 0 copied\n"
         "                       to a new file in DIR first\n"
         "  --table-only         with a restore: write bytes 446-511 alone, keeping the\n"
         "                       boot code and the disk signature\n"
         "  --dry-run            read and check only, and print what would change\n"
         "  --yes                restore without asking (needed when standard input is\n"
         "                       no terminal)\n"
         "An action that finds nothing to change writes nothing.\n"
         "\n"
         "Exit status: 0 when the tool ends normally or every action was done or found\n"
         "nothing to change, 1 when it cannot read the disk at start or can neither\n"
         "open a window nor use the terminal, when --list or --export cannot read the\n"
         "disk or write a file, or when an action is refused or fails, 2 on wrong use.\n");
  if (tool == Tool::kDrive0) text += tr("To work on a disk image instead: vastrel-image FILE.\n");
  return text;
}

std::string version(Tool tool) {
  return std::string(toolName(tool)) + " " + VASTREL_VERSION + "\n" +
         fill(tr("Copyright (C) %s the Vastrel MBR-Tool authors\n"), {kCopyrightYears}) +
         tr("License GPL-3.0-or-later: GNU GPL version 3 or later; there is NO WARRANTY.\n"
            "This is free software: you are free to change it and pass it on under that\n"
            "licence <https://gnu.org/licenses/gpl.html>.\n") +
         builtFrom() + "\n" + tr("Screen font:\n") + std::string(kFontCredit);
}

// The number an option takes, from lowest to highest, digits only; none
// otherwise.
std::optional<int> numberFrom(const std::string& text, int lowest, int highest) {
  // The length is tested before std::stoi so that a long run of digits cannot make it throw for
  // being out of range. Signs and blanks are no digits and are refused; "04" passes as 4, while
  // "004" is too long.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Leaves status at 0 and both texts empty. The actions and their flags are not set here;
// readCommandLine() adds them with withActions().
Invocation start(std::string file, Mode mode, std::string exportDirectory, int scale) {
  Invocation invocation;
  invocation.scale = scale;
  invocation.start = true;
  invocation.mode = mode;
  invocation.file = std::move(file);
  invocation.exportDirectory = std::move(exportDirectory);
  return invocation;
}

// With start false and status 0, the caller has only the text for standard output to write before
// it ends.
Invocation answer(std::string out) {
  Invocation invocation;
  invocation.out = std::move(out);
  return invocation;
}

// The problem goes into the line as given, so text taken from an argument has to pass through
// escapeControls() before the call, as it does for an unknown option.
Invocation wrongUse(Tool tool, const std::string& problem) {
  const std::string name(toolName(tool));
  Invocation invocation;
  invocation.status = kWrongUse;
  invocation.err = name + ": " + problem + "\n" + fill(tr("Try '%s --help' for more information.\n"), {name});
  return invocation;
}

}  // namespace

std::string_view toolName(Tool tool) { return tool == Tool::kDrive0 ? "vastrel" : "vastrel-image"; }

// Returns at the first problem found, so a call gets at most one message. Problems met while
// reading the arguments come before those of their combination, and these before a missing or
// surplus operand.
Invocation readCommandLine(Tool tool, const Host& host, const std::vector<std::string>& args) {
  // Options count wherever they stand before "--", and the first of them
  // decides; what is left are the operands.
  constexpr std::string_view kExportWithDirectory = "--export=";
  // The equals sign is part of the prefix, so "--scaled" does not match and ends up as an unknown
  // option, and the value starts right after the prefix.
  constexpr std::string_view kScaleWithNumber = "--scale=";
  std::vector<std::string> operands;
  bool optionsEnded = false;
  bool list = false;
  bool json = false;
  bool exportFiles = false;
  std::string exportDirectory;
  // Stays 0 unless --scale is given. A number outside 1 to 8 ends the call, so later a value other
  // than 0 is proof that the option was used.
  int scale = 0;
  // The actions on an entry and on a slot take a number.
  struct Numbered {
    std::string_view option;
    ActionKind kind;
    // Both bounds are inclusive: --set-active starts at 0, which stands for no active entry, the
    // others at 1.
    int lowest, highest;
    const char* wrong;
  };
  const Numbered numberedOptions[] = {
      {"--set-active", ActionKind::kSetActive, 0, kPartitionEntries,
       tr("option '--set-active' needs an entry from 0 to 4")},
      {"--hide", ActionKind::kHide, 1, kPartitionEntries, tr("option '--hide' needs an entry from 1 to 4")},
      {"--unhide", ActionKind::kUnhide, 1, kPartitionEntries, tr("option '--unhide' needs an entry from 1 to 4")},
      {"--restore", ActionKind::kRestore, 1, kMaxBackups, tr("option '--restore' needs a slot from 1 to 6")},
  };
  Invocation asked;  // the actions and how they are to run
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option with a value: the next argument as it stands, or what follows "=".
    const auto withValue = [&](std::string_view option, std::string& value) {
      // Moving i on makes the loop skip the value, whatever it looks like: "--restore-file --yes"
      // names a file called --yes. The reference arg still points to the option itself. At the end
      // of the arguments the value is left empty, and the code that takes it refuses that.
      if (arg == option) {
        value = i + 1 < args.size() ? args[++i] : std::string();
        return true;
      }
      // The character after the name must be "=", which keeps options with a common beginning
      // apart. For "--restore=3" the name has 9 characters, position 9 holds "=" and the value is
      // "3"; for "--restore-file=x" position 9 holds "-", so --restore does not match.
      if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') {
        value = arg.substr(option.size() + 1);
        return true;
      }
      return false;
    };
    std::string value;
    const Numbered* numbered = nullptr;
    // After "--" even "--hide" is a file name, so the table must not be searched and no following
    // argument taken as a value.
    if (!optionsEnded) {
      for (const Numbered& each : numberedOptions) {
        if (withValue(each.option, value)) {
          numbered = &each;
          break;
        }
      }
    }
    if (numbered != nullptr) {
      const std::optional<int> number = numberFrom(value, numbered->lowest, numbered->highest);
      if (!number) {
        return wrongUse(tool, numbered->wrong);
      }
      // Actions are appended as they are met, since the order given is the order they are carried
      // out in. The same action may stand there more than once.
      asked.actions.push_back(ActionRequest{numbered->kind, *number, {}});
    } else if (!optionsEnded && withValue("--restore-file", value)) {
      // Catches both a missing next argument and "--restore-file=" with nothing after it.
      if (value.empty()) return wrongUse(tool, tr("option '--restore-file' needs a file"));
      asked.actions.push_back(ActionRequest{ActionKind::kRestoreFile, 0, value});
    } else if (!optionsEnded && arg == "--convert-sector-size") {
      asked.actions.push_back(ActionRequest{ActionKind::kConvertSectorSize, 0, {}});
    } else if (!optionsEnded && arg == "--backup") {
      asked.actions.push_back(ActionRequest{ActionKind::kBackup, 0, {}});
    } else if (!optionsEnded && arg == "--dry-run") {
      asked.dryRun = true;
    } else if (!optionsEnded && arg == "--yes") {
      asked.yes = true;
    } else if (!optionsEnded && arg == "--table-only") {
      asked.tableOnly = true;
    } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // A lone "-" and an empty argument count as operands, being shorter than two characters.
      // Once the options have ended everything lands here, which is why the branches below need
      // not test optionsEnded. This test has to stay above them for that reason.
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      // Answers at once: later arguments are not read and combinations not checked, but a
      // malformed option standing earlier has already won.
      return answer(usage(tool, host));
    } else if (arg == "-V" || arg == "--version") {
      return answer(version(tool));
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--export" || arg.starts_with(kExportWithDirectory)) {
      // The directory is the next argument as it stands, or what follows "=".
      exportFiles = true;
      // Given twice, the later directory replaces the earlier one.
      if (arg == "--export") {
        exportDirectory = i + 1 < args.size() ? args[++i] : std::string();
      } else {
        exportDirectory = arg.substr(kExportWithDirectory.size());
      }
      if (exportDirectory.empty()) return wrongUse(tool, tr("option '--export' needs a directory"));
    } else if (arg == "--scale" || arg.starts_with(kScaleWithNumber)) {
      // The number is the next argument, or what follows "=": 1 to 8, digits only.
      std::string number;
      if (arg == "--scale") {
        number = i + 1 < args.size() ? args[++i] : std::string();
      } else {
        number = arg.substr(kScaleWithNumber.size());
      }
      // Two digits at most keep std::stoi within range. Anything that is not a plain number
      // becomes 0 and is refused below along with numbers out of range: "12" gives 12, over the
      // limit of 8, and "2x" gives 0.
      const bool digits =
          !number.empty() && number.size() <= 2 && number.find_first_not_of("0123456789") == std::string::npos;
      scale = digits ? std::stoi(number) : 0;
      if (scale < kLeastWindowScale || scale > kMostWindowScale) {
        return wrongUse(tool, tr("option '--scale' needs a whole number from 1 to 8"));
      }
    } else {
      // Control characters in the argument would otherwise reach the terminal with the message.
      return wrongUse(tool, fill(tr("unknown option '%s'"), {escapeControls(arg)}));
    }
  }
  // From here on the whole line is known, so the order of options makes no difference to these
  // checks: "--yes --restore 2" passes just as "--restore 2 --yes" does.
  const bool actions = !asked.actions.empty();
  // The conversion stands alone, and its backup of sector 0 goes into the
  // folder of --export.
  const auto converts = [](const ActionRequest& action) { return action.kind == ActionKind::kConvertSectorSize; };
  const auto conversion = std::find_if(asked.actions.begin(), asked.actions.end(), converts);
  if (conversion != asked.actions.end()) {
    const auto other = std::find_if_not(asked.actions.begin(), asked.actions.end(), converts);
    if (other != asked.actions.end()) {
      return wrongUse(
          tool, fill(tr("option '%s' cannot be used with '%s'"), {"--convert-sector-size", actionOption(*other)}));
    }
    // An empty directory was refused while reading the arguments, so exportFiles being set means
    // that exportDirectory holds a name.
    if (!exportFiles) {
      return wrongUse(tool, tr("option '--convert-sector-size' needs '--export DIR' for the copy of sector 0"));
    }
    // Left set, it would make the next check refuse the conversion. The directory itself stays in
    // exportDirectory and travels on through start().
    exportFiles = false;  // not the export mode: the folder goes with the conversion
  }
  // Only one clash is named, in the order --list, --export, --scale, together with the first
  // action: "--scale 2 --list --backup" reports --list with --backup.
  if (actions && (list || exportFiles || scale != 0)) {
    return wrongUse(tool, fill(tr("option '%s' cannot be used with '%s'"), {list          ? "--list"
                                                                            : exportFiles ? "--export"
                                                                                          : "--scale",
                                                                            actionOption(asked.actions.front())}));
  }
  // These flags only shape how actions run. The first one given, in the order of this table, is
  // reported. --json is not among them because it also goes with --list.
  for (const auto& [given, option] : {std::pair{asked.dryRun, "--dry-run"}, std::pair{asked.yes, "--yes"},
                                      std::pair{asked.tableOnly, "--table-only"}}) {
    if (given && !actions) {
      return wrongUse(tool, fill(tr("option '%s' needs an action (--set-active, --hide, --unhide, --backup, "
                                    "--restore or --restore-file)"),
                                 {option}));
    }
  }
  // One restore among several actions is enough for --table-only: "--backup --restore 1
  // --table-only" passes. A conversion does not count as a restore.
  const bool restores = std::any_of(asked.actions.begin(), asked.actions.end(), [](const ActionRequest& action) {
    return action.kind == ActionKind::kRestore || action.kind == ActionKind::kRestoreFile;
  });
  if (asked.tableOnly && !restores) {
    return wrongUse(tool, tr("option '--table-only' needs '--restore' or '--restore-file'"));
  }
  if (json && !list && !actions) return wrongUse(tool, tr("option '--json' needs '--list' or an action"));
  if (list && exportFiles) return wrongUse(tool, tr("options '--list' and '--export' cannot be used together"));
  // The checks above leave at most one of actions, export and list, so only one step of the order
  // matters: json is tested before list because both are set for "--list --json". With an action,
  // json does not change the mode and is passed on as a flag instead.
  const Mode mode = actions       ? Mode::kActions
                    : exportFiles ? Mode::kExportFiles
                    : json        ? Mode::kListJson
                    : list        ? Mode::kList
                                  : Mode::kScreen;
  // What start() does not carry: the actions and how they run.
  const auto withActions = [&](Invocation invocation) {
    // Applied in each mode; without actions the list is simply empty and the three flags that need
    // one are false.
    invocation.actions = asked.actions;
    invocation.dryRun = asked.dryRun;
    invocation.yes = asked.yes;
    invocation.tableOnly = asked.tableOnly;
    invocation.json = json;
    return invocation;
  };

  if (tool == Tool::kDrive0) {
    // One operand is enough to refuse the call, and the first is quoted so that a user who meant
    // an image file sees which argument was taken for one.
    if (!operands.empty()) {
      return wrongUse(tool, fill(tr("takes no arguments (got '%s'); to work on an image file use vastrel-image FILE"),
                                 {escapeControls(operands.front())}));
    }
    return withActions(start({}, mode, exportDirectory, scale));
  }
  if (operands.empty()) return wrongUse(tool, tr("missing FILE"));
  if (operands.size() > 1) {
    return wrongUse(tool, fill(tr("expects exactly one FILE, got %s arguments"), {std::to_string(operands.size())}));
  }
  const std::string& file = operands.front();
  // The platform's check comes after all others, so the file is not looked at for a call that is
  // wrong anyway. An empty text means that the file will do.
  if (std::string problem = host.fileProblem(file); !problem.empty()) return wrongUse(tool, problem);
  return withActions(start(file, mode, exportDirectory, scale));
}

}  // namespace vastrel
