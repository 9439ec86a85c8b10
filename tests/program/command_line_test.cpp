// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of vastrel and vastrel-image as both platforms read it:
// what starts the program and on which FILE, what -h/--help and -V/--version
// print, and that every wrong use gets one line saying what is wrong and the
// pointer to --help, with status 2 and FILE left unexamined unless the rest
// of the line is right.
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vastrel {
namespace {

// Splits at each newline and drops it, so "a\nb\n" gives {"a", "b"} and an empty text gives no
// lines at all. A missing newline at the very end does not show in the result; the tests that care
// about it compare the whole text instead.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Pairs what readCommandLine returned with what it did on the way, since a test has to check both:
// the result alone does not tell whether FILE was looked at.
struct Reading {
  Invocation invocation;
  std::vector<std::string> examined;  // the files handed to fileProblem
};

// Runs readCommandLine against a made-up Host, so no case touches a real disk or file. Host and
// Reading are built anew on each call, which keeps one case from seeing the files another one
// examined. The args hold only what follows the program's name: a bare start is an empty list.
Reading read(Tool tool, const std::vector<std::string>& args) {
  Reading reading;
  Host host;
  // CommandLineAnswers searches the usage for this text word for word, and for fileKinds in
  // parentheses, so a change to either has to be made there too.
  host.drive0 = "Drive 0 is the test's.";
  host.rights = "Needs the test's rights.";
  host.fileKinds = "a test file";
  // The callback writes into the local reading through a reference, so it may run only while this
  // function does. That holds for the call to readCommandLine below, which is where the files get
  // recorded.
  host.fileProblem = [&reading](const std::string& file) -> std::string {
    reading.examined.push_back(file);
    // An empty answer means the file can be used; anything else is the complaint, without the
    // program's name. For "unusable.img" it is "cannot use 'unusable.img': Permission denied", and
    // the wrong-use table expects that behind "vastrel-image: ". The name alone decides, so a case
    // picks the outcome by how it spells FILE.
    return file.starts_with("unusable") ? "cannot use '" + file + "': Permission denied" : "";
  };
  reading.invocation = readCommandLine(tool, host, args);
  return reading;
}

struct StartCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  std::string file;  // the FILE the program starts on
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own; it ties the suite's name to the parameter type. Each table of cases
// has its own struct, so each needs its own fixture.
class CommandLineStarts : public ::testing::TestWithParam<StartCase> {};

TEST_P(CommandLineStarts, OnTheFileNamedAndPrintsNothing) {
  const StartCase& c = GetParam();
  const Reading reading = read(c.tool, c.args);
  EXPECT_TRUE(reading.invocation.start);
  EXPECT_EQ(reading.invocation.file, c.file);
  // A start must leave both streams empty, so nothing gets printed ahead of the program's own
  // work.
  EXPECT_EQ(reading.invocation.out, "");
  EXPECT_EQ(reading.invocation.err, "");
  if (c.tool == Tool::kImage) {
    // Comparing the whole list catches three slips at once: no check, a second check, and a check
    // of a name other than the one the program starts on, for example "--" in place of
    // "-disk.img".
    EXPECT_EQ(reading.examined, std::vector<std::string>{c.file}) << "FILE is checked once before the start";
  } else {
    // With Tool::kDrive0 there is no FILE, so the callback must never be reached.
    EXPECT_TRUE(reading.examined.empty());
  }
}

// The rows pin how dashes are read: the first "--" ends the options and is not itself a FILE, what
// follows it is a name even if it looks like an option, and a lone "-" is an ordinary name. The
// lambda makes each row's name part of the test's name, so GoogleTest needs it to be unique within
// the table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineStarts,
    ::testing::Values(StartCase{"drive0_bare", Tool::kDrive0, {}, ""},
                      StartCase{"drive0_only_the_end_of_options", Tool::kDrive0, {"--"}, ""},
                      StartCase{"image_file", Tool::kImage, {"disk.img"}, "disk.img"},
                      StartCase{"image_dash_dash_then_dash_name", Tool::kImage, {"--", "-disk.img"}, "-disk.img"},
                      StartCase{"image_dash_dash_then_option_name", Tool::kImage, {"--", "--help"}, "--help"},
                      StartCase{"image_file_then_dash_dash", Tool::kImage, {"disk.img", "--"}, "disk.img"},
                      StartCase{"image_lone_dash_is_a_file", Tool::kImage, {"-"}, "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// --list, --list --json and --export DIR start the program in a mode that
// only reads the disk, on the same FILE (or drive 0) as the screen would.
struct ModeCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  // The plain row expects Mode::kScreen, so the mode is checked for a line without any mode option
  // as well.
  Mode mode;
  std::string file;
  // Empty in every row whose mode is not Mode::kExportFiles, which also checks that no directory
  // is set when none was asked for.
  std::string exportDirectory;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class CommandLineModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandLineModes, StartTheModeOnTheFileNamed) {
  const ModeCase& c = GetParam();
  const Reading reading = read(c.tool, c.args);
  EXPECT_TRUE(reading.invocation.start);
  EXPECT_EQ(reading.invocation.mode, c.mode);
  EXPECT_EQ(reading.invocation.file, c.file);
  EXPECT_EQ(reading.invocation.exportDirectory, c.exportDirectory);
  // Joining the two streams lets one comparison show that both are empty.
  EXPECT_EQ(reading.invocation.out + reading.invocation.err, "");
}

// Order does not matter between options and FILE, nor between --json and --list. The exception is
// --export, which takes the next argument whatever it looks like: {"--export", "-d", "disk.img"}
// exports to "-d" and leaves "disk.img" as FILE, where a "-d" standing alone would be taken for an
// option.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineModes,
    ::testing::Values(
        ModeCase{"image_plain", Tool::kImage, {"disk.img"}, Mode::kScreen, "disk.img", ""},
        ModeCase{"image_list", Tool::kImage, {"--list", "disk.img"}, Mode::kList, "disk.img", ""},
        ModeCase{"image_list_after_the_file", Tool::kImage, {"disk.img", "--list"}, Mode::kList, "disk.img", ""},
        ModeCase{"image_json", Tool::kImage, {"--json", "--list", "disk.img"}, Mode::kListJson, "disk.img", ""},
        ModeCase{"image_export", Tool::kImage, {"--export", "out", "disk.img"}, Mode::kExportFiles, "disk.img", "out"},
        ModeCase{
            "image_export_equals", Tool::kImage, {"--export=out", "disk.img"}, Mode::kExportFiles, "disk.img", "out"},
        ModeCase{"image_export_dash_directory",
                 Tool::kImage,
                 {"--export", "-d", "disk.img"},
                 Mode::kExportFiles,
                 "disk.img",
                 "-d"},
        ModeCase{
            "image_list_then_dash_file", Tool::kImage, {"--list", "--", "-disk.img"}, Mode::kList, "-disk.img", ""},
        ModeCase{"drive0_list", Tool::kDrive0, {"--list"}, Mode::kList, "", ""},
        ModeCase{"drive0_json", Tool::kDrive0, {"--list", "--json"}, Mode::kListJson, "", ""},
        ModeCase{"drive0_export", Tool::kDrive0, {"--export", "saved"}, Mode::kExportFiles, "", "saved"}),
    [](const auto& info) { return std::string(info.param.name); });

// --scale N sets the window's scale, 1 to 8, for both programs, beside any
// other option; without it the scale is left to the desktop (0).
TEST(CommandLineScale, TheWindowsScaleForBothPrograms) {
  const struct {
    Tool tool;
    std::vector<std::string> args;
    // Both ends of the range, 1 and 8, are among the cases, and 0 stands for a line without
    // --scale. That is why 0 has to be refused as a typed value further down.
    int scale;
  } cases[] = {
      {Tool::kImage, {"disk.img"}, 0},
      {Tool::kImage, {"--scale", "3", "disk.img"}, 3},
      {Tool::kImage, {"disk.img", "--scale=8"}, 8},
      {Tool::kImage, {"--scale", "1", "--list", "disk.img"}, 1},
      {Tool::kDrive0, {"--scale", "2"}, 2},
      {Tool::kDrive0, {"--scale=5"}, 5},
  };
  for (const auto& c : cases) {
    const Reading reading = read(c.tool, c.args);
    EXPECT_TRUE(reading.invocation.start) << reading.invocation.err;
    // All cases share one test here, so the arguments are printed to tell which one failed.
    EXPECT_EQ(reading.invocation.scale, c.scale) << ::testing::PrintToString(c.args);
  }
  // Each line breaks the rule in its own way: no value, an empty value, a number just outside the
  // range, a sign, trailing letters, a leading space and leading zeros. "002" is refused although
  // its value would be in range, so the text itself must be the single digit and not merely
  // convert to one.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--scale"},
                                                                                    {"--scale", "0"},
                                                                                    {"--scale", "9"},
                                                                                    {"--scale=10"},
                                                                                    {"--scale=-1"},
                                                                                    {"--scale", "2x"},
                                                                                    {"--scale="},
                                                                                    {"--scale", " 2"},
                                                                                    {"--scale", "002"}}) {
    for (const Tool tool : {Tool::kDrive0, Tool::kImage}) {
      std::vector<std::string> line = args;
      // vastrel-image gets a FILE so that a missing one cannot be the reason for the refusal. For
      // the bare {"--scale"} this changes the case: "disk.img" becomes the value of --scale and is
      // refused as not being a number, with the same message as for no value at all.
      if (tool == Tool::kImage) line.push_back("disk.img");
      const Reading reading = read(tool, line);
      EXPECT_FALSE(reading.invocation.start) << ::testing::PrintToString(line);
      EXPECT_EQ(reading.invocation.status, 2);
      // Only the first line is compared; the pointer to --help that follows it is checked in full
      // by CommandLineWrongUse.
      EXPECT_EQ(linesOf(reading.invocation.err).front(),
                std::string(toolName(tool)) + ": option '--scale' needs a whole number from 1 to 8")
          << ::testing::PrintToString(line);
    }
  }
}

// A line that asks for the usage or the version; the rows differ in what else stands beside that
// request.
struct AnswerCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  bool version;  // else the usage
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class CommandLineAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CommandLineAnswers, OnStandardOutputWithStatusZero) {
  const AnswerCase& c = GetParam();
  const Reading reading = read(c.tool, c.args);
  const Invocation& invocation = reading.invocation;
  // Spelled out rather than taken from toolName, so the expected text does not change along with
  // it.
  const std::string name = c.tool == Tool::kDrive0 ? "vastrel" : "vastrel-image";
  EXPECT_FALSE(invocation.start);
  EXPECT_EQ(invocation.status, 0);
  EXPECT_EQ(invocation.err, "");
  EXPECT_TRUE(reading.examined.empty()) << "no FILE is looked at for -h or -V";
  const std::vector<std::string> lines = linesOf(invocation.out);
  // ASSERT leaves the test here if the output is too short; the checks below index lines[0] to
  // lines[2], which would otherwise read past the end.
  ASSERT_GE(lines.size(), 4u) << invocation.out;
  if (c.version) {
    EXPECT_EQ(lines[0], name + " " + VASTREL_EXPECTED_VERSION);
    EXPECT_TRUE(lines[1].starts_with("Copyright (C) ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("License GPL-3.0-or-later: ")) << lines[2];
    EXPECT_NE(lines[2].find("; there is NO WARRANTY"), std::string::npos) << lines[2];
    // Each credit may stand anywhere in the output, but must not be broken across two lines, since
    // the search would then miss it.
    for (const char* credit : {"Px_IBM_VGA8", "\"The Ultimate Oldschool PC Font Pack\"", "(c) 2015-2016 VileR",
                               "int10h.org", "CC BY-SA 4.0", "converted to a bitmap table"}) {
      EXPECT_NE(invocation.out.find(credit), std::string::npos) << "the font credit lacks " << credit;
    }
  } else {
    EXPECT_EQ(lines[0], c.tool == Tool::kDrive0 ? "Usage: vastrel" : "Usage: vastrel-image FILE");
    EXPECT_EQ(lines[1], "  or:  " + name + " OPTION");
    // The two spaces on either side of "--list", "--json" and "--export DIR" make the search match
    // an entry in the list of options, not a passing mention such as "--list --json" in a
    // sentence.
    for (const char* option : {"-h, --help", "-V, --version", "  --list  ", "  --json  ", "  --export DIR  "}) {
      EXPECT_NE(invocation.out.find(option), std::string::npos) << "the usage does not explain " << option;
    }
    // "--" ends the options before a FILE, which only vastrel-image takes.
    EXPECT_EQ(invocation.out.find("\n  --  ") != std::string::npos, c.tool == Tool::kImage)
        << "the usage of " << name << (c.tool == Tool::kImage ? " does not explain" : " explains") << " --";
    // The fake Host's words come back in the usage: drive0 as it stands, fileKinds inside
    // parentheses.
    const std::string platform = c.tool == Tool::kDrive0 ? "Drive 0 is the test's." : "(a test file)";
    EXPECT_NE(invocation.out.find(platform), std::string::npos) << "the platform's own words are missing";
  }
}

// A request for help or version wins over what comes after it, even an unknown option, and over a
// wrong number of files: {"a.img", "-h", "b.img"} still prints the usage. The reverse order, an
// unknown option before --help, is a wrong use and stands in that table.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAnswers,
    ::testing::Values(AnswerCase{"drive0_h", Tool::kDrive0, {"-h"}, false},
                      AnswerCase{"drive0_help", Tool::kDrive0, {"--help"}, false},
                      AnswerCase{"drive0_V", Tool::kDrive0, {"-V"}, true},
                      AnswerCase{"drive0_version", Tool::kDrive0, {"--version"}, true},
                      AnswerCase{"drive0_help_before_an_unknown_option", Tool::kDrive0, {"--help", "--bogus"}, false},
                      AnswerCase{"image_h", Tool::kImage, {"-h"}, false},
                      AnswerCase{"image_help", Tool::kImage, {"--help"}, false},
                      AnswerCase{"image_V", Tool::kImage, {"-V"}, true},
                      AnswerCase{"image_version", Tool::kImage, {"--version"}, true},
                      AnswerCase{"image_help_after_a_file", Tool::kImage, {"disk.img", "--help"}, false},
                      AnswerCase{"image_version_before_a_file", Tool::kImage, {"-V", "disk.img"}, true},
                      AnswerCase{"image_help_beside_two_files", Tool::kImage, {"a.img", "-h", "b.img"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrongUseCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  // Includes the program's name and has no newline at the end; the test adds that together with
  // the second line.
  std::string problem;  // the first line of standard error
  bool fileExamined;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const WrongUseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineWrongUse : public ::testing::TestWithParam<WrongUseCase> {};

// The order of the checks shows in these cases: FILE may be examined only once the options and the
// number of arguments have passed.
TEST_P(CommandLineWrongUse, OneLineWhatIsWrongThenThePointerToHelp) {
  const WrongUseCase& c = GetParam();
  const Reading reading = read(c.tool, c.args);
  const Invocation& invocation = reading.invocation;
  const std::string name = c.tool == Tool::kDrive0 ? "vastrel" : "vastrel-image";
  EXPECT_FALSE(invocation.start);
  EXPECT_EQ(invocation.status, 2);
  EXPECT_EQ(invocation.out, "");
  // The whole text is compared, so a second complaint, a missing final newline or the other
  // program's name in the pointer fails the test.
  EXPECT_EQ(invocation.err, c.problem + "\nTry '" + name + " --help' for more information.\n");
  // Tells only whether the callback ran at all, not how often or for which name; the exact list is
  // compared in CommandLineStarts.
  EXPECT_EQ(!reading.examined.empty(), c.fileExamined);
}

// Only the last row expects FILE to be examined, as it is the only one whose line is otherwise
// right. In {"--", "a.img", "--"} the first "--" ends the options and the second counts as a name,
// hence "got 2 arguments". An empty "--export=" is refused just like an --export with nothing
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineWrongUse,
    ::testing::Values(
        WrongUseCase{"drive0_argument",
                     Tool::kDrive0,
                     {"disk.img"},
                     "vastrel: takes no arguments (got 'disk.img'); to work on an image file use vastrel-image FILE",
                     false},
        WrongUseCase{"drive0_argument_after_dash_dash",
                     Tool::kDrive0,
                     {"--", "-h"},
                     "vastrel: takes no arguments (got '-h'); to work on an image file use vastrel-image FILE",
                     false},
        WrongUseCase{"drive0_unknown_long", Tool::kDrive0, {"--bogus"}, "vastrel: unknown option '--bogus'", false},
        WrongUseCase{"drive0_unknown_short", Tool::kDrive0, {"-x"}, "vastrel: unknown option '-x'", false},
        WrongUseCase{"drive0_unknown_before_help",
                     Tool::kDrive0,
                     {"--bogus", "--help"},
                     "vastrel: unknown option '--bogus'",
                     false},
        WrongUseCase{"image_no_file", Tool::kImage, {}, "vastrel-image: missing FILE", false},
        WrongUseCase{"image_only_dash_dash", Tool::kImage, {"--"}, "vastrel-image: missing FILE", false},
        WrongUseCase{"image_two_files",
                     Tool::kImage,
                     {"a.img", "b.img"},
                     "vastrel-image: expects exactly one FILE, got 2 arguments",
                     false},
        WrongUseCase{"image_second_dash_dash_is_a_file",
                     Tool::kImage,
                     {"--", "a.img", "--"},
                     "vastrel-image: expects exactly one FILE, got 2 arguments",
                     false},
        WrongUseCase{"image_dash_name_without_dash_dash",
                     Tool::kImage,
                     {"-disk.img"},
                     "vastrel-image: unknown option '-disk.img'",
                     false},
        WrongUseCase{"image_unknown_option_beside_a_file",
                     Tool::kImage,
                     {"a.img", "--bogus"},
                     "vastrel-image: unknown option '--bogus'",
                     false},
        WrongUseCase{"image_json_without_list",
                     Tool::kImage,
                     {"--json", "disk.img"},
                     "vastrel-image: option '--json' needs '--list' or an action",
                     false},
        WrongUseCase{"image_list_and_export",
                     Tool::kImage,
                     {"--list", "--export", "out", "disk.img"},
                     "vastrel-image: options '--list' and '--export' cannot be used together",
                     false},
        WrongUseCase{"image_export_without_directory",
                     Tool::kImage,
                     {"disk.img", "--export"},
                     "vastrel-image: option '--export' needs a directory",
                     false},
        WrongUseCase{"drive0_export_empty_directory",
                     Tool::kDrive0,
                     {"--export="},
                     "vastrel: option '--export' needs a directory",
                     false},
        WrongUseCase{"drive0_list_with_an_argument",
                     Tool::kDrive0,
                     {"--list", "disk.img"},
                     "vastrel: takes no arguments (got 'disk.img'); to work on an image file use vastrel-image FILE",
                     false},
        WrongUseCase{"image_unusable_file",
                     Tool::kImage,
                     {"unusable.img"},
                     "vastrel-image: cannot use 'unusable.img': Permission denied",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastrel
