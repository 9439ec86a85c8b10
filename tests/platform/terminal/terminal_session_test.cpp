// SPDX-License-Identifier: GPL-3.0-or-later
// The built vastrel-image in real terminals, with no display to open a window
// on. In tmux: the start-up screen's texts and colours; arrows, hovers, clicks
// with each button and keys, each followed by the screen the program shows
// without a terminal after the same steps, cell for cell, then Esc; the image
// as that program leaves it; the terminal back as it was. In a pseudo-terminal
// of the test's own: the small terminal refused untouched, every way out and
// every signal leaving the terminal's modes and screen as they were, a resize
// redrawn, a hang-up ending the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/session_support.h"
#include "screen/text_screen.h"
#include "support/mapped_libraries.h"
#include "support/screen_texts.h"

namespace vastrel {
namespace {

using namespace terminal_testing;

const std::string kTitle(texts::kTitle);
const std::string kFooter(texts::kFooter);

std::string sgrMouse(int code, int column, int row, char final = 'M') {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}

std::u32string widened(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// ---------------------------------------------------------------------------
// In tmux: what a terminal emulator shows.

// One user action: what the terminal sends, and the same on the headless screen.
struct Action {
  std::string description;
  std::function<void(const TmuxSession&)> inTerminal;
  std::function<void(HeadlessDisplay&)> headless;
};

Action keyNamed(const std::string& tmuxName, Key key) {
  return {"key " + tmuxName, [=](const TmuxSession& t) { t.sendKey(tmuxName); },
          [=](HeadlessDisplay& d) { d.key(key); }};
}

Action bytesTyped(const std::string& description, const std::string& bytes, Key key) {
  return {description, [=](const TmuxSession& t) { t.sendBytes(bytes); }, [=](HeadlessDisplay& d) { d.key(key); }};
}

Action motionTo(int row, int column) {
  const bool inGrid = row <= kRows && column <= kColumns;
  return {"pointer to " + std::to_string(row) + "," + std::to_string(column),
          [=](const TmuxSession& t) { t.sendBytes(sgrMouse(35, column, row)); },
          [=](HeadlessDisplay& d) {
            if (inGrid) {
              d.hover(row, column);
            } else {
              d.pointerAway();
            }
          }};
}

// Press and release in one go, as a quick click arrives between two polls.
// SGR button 0 is the left button, 1 the middle one, 2 the right one.
Action clickAt(int row, int column, int sgrButton) {
  static constexpr int kMaskOf[3] = {1, 4, 2};
  return {"click with SGR button " + std::to_string(sgrButton) + " at " + std::to_string(row) + "," +
              std::to_string(column),
          [=](const TmuxSession& t) {
            t.sendBytes(sgrMouse(sgrButton, column, row) + sgrMouse(sgrButton, column, row, 'm'));
          },
          [=](HeadlessDisplay& d) {
            // Outside the window's drawing area a click is no pointer at all.
            if (row <= kRows && column <= kColumns) {
              d.click(row, column, kMaskOf[sgrButton]);
            } else {
              d.pointerAway();
            }
          }};
}

// Text pasted into the terminal: nothing of it is a key.
Action pasted(const std::string& text) {
  return {"paste of '" + text + "'", [=](const TmuxSession& t) { t.paste(text); }, [](HeadlessDisplay&) {}};
}

// A press outside the 80 x 25 screen, dragged onto a cell and released
// there: no click, only the pointer resting on that cell.
Action dragFromOutside(int fromRow, int fromColumn, int toRow, int toColumn, int sgrButton) {
  return {"drag with SGR button " + std::to_string(sgrButton) + " from " + std::to_string(fromRow) + "," +
              std::to_string(fromColumn) + " to " + std::to_string(toRow) + "," + std::to_string(toColumn),
          [=](const TmuxSession& t) {
            t.sendBytes(sgrMouse(sgrButton, fromColumn, fromRow) +
                        sgrMouse(32 + sgrButton, (fromColumn + toColumn) / 2, (fromRow + toRow) / 2) +
                        sgrMouse(32 + sgrButton, toColumn, toRow) + sgrMouse(sgrButton, toColumn, toRow, 'm'));
          },
          [=](HeadlessDisplay& d) {
            d.pointerAway();
            d.hover(toRow, toColumn);
          }};
}

struct Scenario {
  const char* name;
  int columns;
  int rows;
  std::vector<Action> actions;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const std::vector<Scenario> kScenarios = {
    {"start_screen", 80, 25, {}},
    {"arrow_down", 80, 25, {keyNamed("Down", kDownKey)}},
    {"arrows_in_both_forms",
     80,
     25,
     {bytesTyped("SS3 right", "\x1bOC", kRightKey), bytesTyped("CSI down", "\x1b[B", kDownKey),
      bytesTyped("SS3 down", "\x1bOB", kDownKey), bytesTyped("CSI left", "\x1b[D", kLeftKey), keyNamed("Up", kUpKey)}},
    {"hover", 80, 25, {motionTo(6, 35)}},
    {"hover_moves_on", 80, 25, {motionTo(6, 35), motionTo(8, 45), motionTo(12, 3)}},
    {"left_click_makes_row_6_active", 80, 25, {motionTo(6, 34), clickAt(6, 34, 0)}},
    {"right_click_hides_row_8", 80, 25, {motionTo(8, 45), clickAt(8, 45, 2)}},
    {"middle_click_hides_row_4", 80, 25, {motionTo(4, 42), clickAt(4, 42, 1)}},
    {"space_makes_row_6_active", 80, 25, {keyNamed("Down", kDownKey), keyNamed("Space", kSpaceKey)}},
    {"enter_hides_row_4", 80, 25, {keyNamed("Right", kRightKey), keyNamed("Enter", kEnterKey)}},
    {"line_feed_is_enter", 80, 25, {keyNamed("Down", kDownKey), bytesTyped("line feed", "\n", kEnterKey)}},
    {"click_beside_the_buttons_does_nothing", 80, 25, {motionTo(3, 10), clickAt(3, 10, 0)}},
    {"grid_at_the_top_left_of_a_larger_terminal",
     100,
     30,
     {motionTo(6, 35), motionTo(28, 90), clickAt(28, 90, 0), keyNamed("Down", kDownKey)}},
    {"paste_on_the_new_backup_button",
     80,
     25,
     {keyNamed("Down", kDownKey), keyNamed("Down", kDownKey), keyNamed("Down", kDownKey), keyNamed("Down", kDownKey),
      pasted("see you at 8 or 9 pm then"), pasted(" \r \x1b[B ")}},
    {"drag_from_outside_onto_the_visibility_button_of_row_6", 100, 30, {dragFromOutside(6, 100, 6, 45, 0)}},
    {"drag_from_outside_onto_the_new_backup_button", 100, 30, {dragFromOutside(6, 100, 13, 5, 0)}},
    {"right_drag_from_below_onto_the_state_button_of_row_8", 100, 30, {dragFromOutside(28, 40, 8, 35, 2)}},
};

class TmuxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux); no terminal test ran";
    ASSERT_TRUE(haveProgram("sfdisk")) << "sfdisk (Debian package fdisk) is needed";
    makePartitionedImage(image_);
    original_ = readBytes(image_);
  }

  // `prefix` comes before the command (TERM=vt100, say).
  std::string sessionScript(const std::string& prefix = "") const {
    std::string command = prefix.empty() ? std::string() : prefix + " ";
    for (const std::string& argument : imageCommand(image_)) command += shellQuoted(argument) + " ";
    return "cd " + shellQuoted(dir_.path().string()) +
           "\n"
           "printf 'before the tool\\n'\n"
           "stty -g > modes.before\n" +
           command +
           "2> stderr\n"
           "echo $? > status.part\n"
           "stty -g > modes.after\n"
           "mv status.part status\n"
           "exec sleep 600\n";
  }

  // Waits until the terminal shows `grid` at its top-left corner and nothing
  // else; describes the differences when it never does.
  std::string waitForScreen(const TmuxSession& tmux, const Grid& grid) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
      last = differences(tmux.capture(), grid);
      if (last.empty()) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return last + "\nprogram stderr: " + readText(dir_ / "stderr");
  }

  bool waitForFile(const std::string& path) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
  }

  TempDir dir_;
  std::string image_ = dir_ / "disk.img";
  std::vector<std::uint8_t> original_;
};

class TmuxTest : public TmuxFixture, public ::testing::WithParamInterface<Scenario> {};

// After each action the terminal shows what the program shows without a
// terminal after the same actions; Esc then ends it with status 0, the image
// holds what that program wrote, and the terminal is as it was: main screen
// with what it showed before, cursor visible, no mouse reports, same modes.
TEST_P(TmuxTest, ShowsTheProgramsScreenAfterEachActionAndLeavesTheTerminalAsItWas) {
  const Scenario& scenario = GetParam();
  TmuxSession tmux(dir_, scenario.columns, scenario.rows, sessionScript());

  std::vector<std::uint8_t> expectedDisk;
  for (std::size_t done = 0; done <= scenario.actions.size(); ++done) {
    if (done > 0) scenario.actions[done - 1].inTerminal(tmux);
    const HeadlessOutcome expected = runHeadless(original_, [&](HeadlessDisplay& display) {
      for (std::size_t i = 0; i < done; ++i) scenario.actions[i].headless(display);
    });
    const std::string problem = waitForScreen(tmux, expected.screen);
    ASSERT_EQ(problem, "") << "after "
                           << (done == 0 ? std::string("start-up") : scenario.actions[done - 1].description);
    expectedDisk = expected.disk;
  }
  EXPECT_EQ(tmux.modes(), "1 0 1 1") << "alternate screen, cursor hidden, any-motion SGR mouse reports";

  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status")) << "the program did not end on Esc; stderr: " << readText(dir_ / "stderr");
  EXPECT_EQ(readText(dir_ / "status"), "0\n") << readText(dir_ / "stderr");
  EXPECT_EQ(readText(dir_ / "stderr"), "");
  EXPECT_EQ(tmux.modes(), "0 1 0 0") << "main screen, cursor shown, no mouse reports";
  EXPECT_EQ(readText(dir_ / "modes.after"), readText(dir_ / "modes.before"));
  const ShownScreen after = tmux.capture();
  EXPECT_EQ(after.text(1, 1, 15), widened("before the tool"));
  for (int row = 1; row <= scenario.rows; ++row) {
    for (int column = row == 1 ? 16 : 1; column <= scenario.columns; ++column) {
      ASSERT_EQ(after.at(row, column), ShownCell{}) << "the main screen after the end, cell " << row << "," << column;
    }
  }
  EXPECT_TRUE(readBytes(image_) == expectedDisk)
      << "the image differs from the disk the program left without a terminal";
}

INSTANTIATE_TEST_SUITE_P(Terminal, TmuxTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The start-up screen read off the terminal, against the texts and colours
// themselves.
TEST_F(TmuxTest, StartScreenTextsAndColours) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "");
  const ShownScreen shown = tmux.capture();
  EXPECT_EQ(shown.text(1, 1, 80), widened(kTitle + std::string(80 - kTitle.size(), ' ')));
  EXPECT_EQ(shown.text(25, 1, 80), widened(kFooter));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(shown.at(1, column).foreground, 97) << "title: white on red, column " << column;
    EXPECT_EQ(shown.at(1, column).background, 41) << "title: white on red, column " << column;
    EXPECT_EQ(shown.at(25, column).foreground, 97) << "footer: white on red, column " << column;
    EXPECT_EQ(shown.at(25, column).background, 41) << "footer: white on red, column " << column;
  }
  // The four partition rows: number, kind (blank for a Linux type), size, state, visibility.
  EXPECT_EQ(shown.text(4, 1, 51), U"   1                       0 GB  Aktief  Zichtbaar ");
  EXPECT_EQ(shown.text(6, 1, 51), U"   2  Primaire partitie    0 GB  InAkt.  Zichtbaar ");
  EXPECT_EQ(shown.text(8, 1, 51), U"   3  Primaire partitie    0 GB  InAkt.  Zichtbaar ");
  EXPECT_EQ(shown.text(10, 1, 51), U"   4  Extended partitie    0 GB  InAkt.  Zichtbaar ");
  const std::u32string states[] = {U" Aktief ", U" InAkt. ", U" InAkt. ", U" InAkt. "};
  for (int entry = 0; entry < 4; ++entry) {
    const int row = 4 + 2 * entry;
    EXPECT_EQ(shown.at(row, 4).character, U'1' + entry) << "row " << row;
    EXPECT_EQ(shown.text(row, 33, 40), states[entry]) << "row " << row;
    EXPECT_EQ(shown.text(row, 41, 51), U" Zichtbaar ") << "row " << row;
    EXPECT_EQ(shown.at(row, 4).foreground, 30) << "entry numbers: black on white, row " << row;
    EXPECT_EQ(shown.at(row, 4).background, 107) << "entry numbers: black on white, row " << row;
  }
  for (int column = 33; column <= 40; ++column) {
    EXPECT_EQ(shown.at(4, column).foreground, 30) << "the start selection: black on light green, column " << column;
    EXPECT_EQ(shown.at(4, column).background, 102) << "the start selection: black on light green, column " << column;
  }
  for (int column = 41; column <= 51; ++column) {
    EXPECT_EQ(shown.at(4, column).foreground, 31) << "a button: red on white, column " << column;
    EXPECT_EQ(shown.at(4, column).background, 107) << "a button: red on white, column " << column;
  }
}

// A toggle by mouse written to the image: exactly the four boot indicators
// of sector 0 change, entry 2 becoming the active one.
TEST_F(TmuxTest, ClickOnTheStateButtonOfRow6WritesTheBootIndicators) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "");
  tmux.sendBytes(sgrMouse(35, 35, 6));
  tmux.sendBytes(sgrMouse(0, 35, 6) + sgrMouse(0, 35, 6, 'm'));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (tmux.capture().text(6, 33, 40) != U" Aktief " && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_EQ(tmux.capture().text(6, 33, 40), U" Aktief ");
  EXPECT_EQ(tmux.capture().text(4, 33, 40), U" InAkt. ");
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status"));

  std::vector<std::uint8_t> expected(original_.begin(), original_.begin() + 512);
  ASSERT_EQ(expected[446], 0x80);
  expected[446] = 0x00;
  expected[462] = 0x80;
  const std::vector<std::uint8_t> disk = readBytes(image_);
  EXPECT_EQ(std::vector<std::uint8_t>(disk.begin(), disk.begin() + 512), expected);
}

// Waits until the screen's row shows `wanted` (true) or the patience runs out.
bool waitForRow(const TmuxSession& tmux, int row, const std::function<bool(const std::u32string&)>& wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (!wanted(tmux.capture().text(row, 1, kColumns))) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// In the restore question, a terminal's answers (an OSC and a DCS string
// holding a J) and an overlong sequence cut by a pause longer than the Esc
// wait, then ended by 7 digits and a J, answer nothing: no backup is put
// back, and N still answers the question.
TEST_F(TmuxTest, AnswersAndSequencesCutByAPauseAnswerNoRestoreQuestion) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "");
  const auto click = [&](int column, int row) {
    tmux.sendBytes(sgrMouse(35, column, row));
    tmux.sendBytes(sgrMouse(0, column, row) + sgrMouse(0, column, row, 'm'));
  };
  const auto contains = [](std::u32string_view text) {
    return [text](const std::u32string& row) { return row.find(text) != std::u32string::npos; };
  };
  // A backup of the MBR as it is (entry 1 active), then entry 2 made active.
  click(4, 13);
  ASSERT_TRUE(waitForRow(tmux, 13, contains(U"-20"))) << "no backup was listed";
  click(35, 6);
  ASSERT_TRUE(waitForRow(tmux, 6, contains(U" Aktief ")));
  // The backup's row asks whether to put it back.
  click(60, 13);
  ASSERT_TRUE(waitForRow(tmux, 14, contains(U"Ja"))) << "no restore question";
  tmux.sendBytes("\x1b[" + std::string(64, '1'));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.sendBytes("1234567J");
  tmux.sendBytes("\x1b]lJ\x1b\\");
  tmux.sendBytes("\x1bP1$rJ\x1b\\");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(waitForRow(tmux, 14, contains(U"Ja"))) << "the question was answered";
  tmux.sendBytes("N");
  EXPECT_TRUE(waitForRow(tmux, 14, [](const std::u32string& row) { return row.find(U"Ja") == std::u32string::npos; }))
      << "N did not answer the question";
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status"));
  const std::vector<std::uint8_t> disk = readBytes(image_);
  EXPECT_EQ(disk[446], 0x00) << "the backup was put back";
  EXPECT_EQ(disk[462], 0x80) << "the backup was put back";
}

// The screen as a terminal of 24 lines shows it: every row but the blank
// row 2, row r >= 3 on line r - 1.
Grid onTwentyFourLines(const Grid& grid) {
  Grid lines{};
  for (int line = 1; line < kRows; ++line) {
    const int row = line == 1 ? 1 : line + 1;
    for (int column = 1; column <= kColumns; ++column) {
      lines[static_cast<std::size_t>((line - 1) * kColumns + column - 1)] =
          grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
    }
  }
  return lines;
}

// 80 x 24, the size terminal emulators open with: every row but row 2, the
// pointer's lines mapped back to rows (line 5 is row 6), the footer on the
// last line, and Esc leaves the terminal as it was.
TEST_F(TmuxTest, EightyByTwentyFourShowsEveryRowButRow2AndMapsThePointer) {
  TmuxSession tmux(dir_, 80, 24, sessionScript());
  const Grid start = runHeadless(original_, [](HeadlessDisplay&) {}).screen;
  ASSERT_EQ(waitForScreen(tmux, onTwentyFourLines(start)), "");
  EXPECT_EQ(tmux.capture().text(24, 1, 80), widened(std::string(kFooter)));
  tmux.sendBytes(sgrMouse(35, 45, 7));
  EXPECT_EQ(
      waitForScreen(tmux, onTwentyFourLines(runHeadless(original_, [](HeadlessDisplay& d) { d.hover(8, 45); }).screen)),
      "")
      << "a hover on line 7 is a hover on row 8";
  tmux.sendBytes(sgrMouse(35, 35, 5) + sgrMouse(0, 35, 5) + sgrMouse(0, 35, 5, 'm'));
  const HeadlessOutcome clicked = runHeadless(original_, [](HeadlessDisplay& d) {
    d.hover(8, 45);
    d.click(6, 35, 1);
  });
  EXPECT_EQ(waitForScreen(tmux, onTwentyFourLines(clicked.screen)), "") << "a click on line 5 is a click on row 6";
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status")) << readText(dir_ / "stderr");
  EXPECT_EQ(readText(dir_ / "status"), "0\n") << readText(dir_ / "stderr");
  EXPECT_TRUE(readBytes(image_) == clicked.disk);
  EXPECT_EQ(tmux.modes(), "0 1 0 0") << "main screen, cursor shown, no mouse reports";
}

// The terminal as the program leaves it: main screen with what it showed
// before, cursor shown, no mouse reports, the modes it had.
void expectTerminalAsBefore(const TmuxSession& tmux, const TempDir& dir, int rows, int columns) {
  EXPECT_EQ(tmux.modes(), "0 1 0 0") << "main screen, cursor shown, no mouse reports";
  EXPECT_EQ(readText(dir / "modes.after"), readText(dir / "modes.before"));
  const ShownScreen after = tmux.capture();
  EXPECT_EQ(after.text(1, 1, 15), widened("before the tool"));
  for (int row = 1; row <= rows; ++row) {
    for (int column = row == 1 ? 16 : 1; column <= columns; ++column) {
      ASSERT_EQ(after.at(row, column), ShownCell{}) << "the main screen after the end, cell " << row << "," << column;
    }
  }
}

// 20,000 letters sent as typed keys, then Esc: at most 16 of them wait, so
// Esc ends the program at once instead of a minute later, one key per pass.
TEST_F(TmuxTest, ABurstOfKeysIsBoundedAndEscStillEndsAtOnce) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  const Grid start = runHeadless(original_, [](HeadlessDisplay&) {}).screen;
  ASSERT_EQ(waitForScreen(tmux, start), "");
  for (int chunk = 0; chunk < 4; ++chunk) tmux.sendBytes(std::string(5000, 'x'));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status")) << "Esc did not end the program: the keys before it still wait";
  EXPECT_EQ(readText(dir_ / "status"), "0\n") << readText(dir_ / "stderr");
  expectTerminalAsBefore(tmux, dir_, 25, 80);
}

// Every signal that ends a process by default: the terminal is restored and
// the process ends by that very signal (the shell sees 128 + its number).
class TmuxSignalTest : public TmuxFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TmuxSignalTest, EndsByTheSignalWithTheTerminalRestored) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "");
  const int program = childOf(tmux.panePid());
  ASSERT_GT(program, 0) << "no program in the pane";
  ::kill(program, GetParam());
  ASSERT_TRUE(waitForFile(dir_ / "status")) << "the program did not end";
  EXPECT_EQ(readText(dir_ / "status"), std::to_string(128 + GetParam()) + "\n");
  expectTerminalAsBefore(tmux, dir_, 25, 80);
  EXPECT_TRUE(readBytes(image_) == runHeadless(original_, [](HeadlessDisplay&) {}).disk);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TmuxSignalTest,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
                                           SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGQUIT, SIGTRAP, SIGSYS, SIGTERM),
                         [](const auto& info) {
                           const int n = info.param;
                           return n >= SIGRTMIN ? "RT" + std::to_string(n) : std::string(sigabbrev_np(n));
                         });

// Stopped and continued: meanwhile the terminal was put back to cooked modes
// and written over. Afterwards the program's modes are set again and the
// whole screen is drawn anew; keys act at once.
TEST_F(TmuxTest, StopAndContinueSetTheModesAgainAndRedraw) {
  TmuxSession tmux(dir_, 80, 25, sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "");
  const int program = childOf(tmux.panePid());
  ASSERT_GT(program, 0);
  const std::string tty = tmux.paneTty();
  const std::string raw = shellOutput("stty -g < " + shellQuoted(tty));
  ::kill(program, SIGSTOP);
  // What a shell does when it gets the terminal back: its own modes, the mouse
  // off, the cursor on, a few lines of its own (which scroll the screen).
  shellOutput("stty sane < " + shellQuoted(tty) +
              " && printf '\\033[?1003l\\033[?1000l\\033[?25h\\n[1]+  Stopped\\n$ fg\\n' > " + shellQuoted(tty));
  ASSERT_NE(shellOutput("stty -g < " + shellQuoted(tty)), raw);
  ::kill(program, SIGCONT);
  EXPECT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay&) {}).screen), "")
      << "the screen was not drawn anew";
  EXPECT_EQ(tmux.modes(), "1 0 1 1") << "alternate screen, cursor hidden, any-motion SGR mouse reports";
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (shellOutput("stty -g < " + shellQuoted(tty)) != raw && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(shellOutput("stty -g < " + shellQuoted(tty)), raw) << "the terminal's modes were not set again";
  // A key acts at once, without echo or Enter.
  tmux.sendKey("Down");
  EXPECT_EQ(waitForScreen(tmux, runHeadless(original_, [](HeadlessDisplay& d) { d.arrow(kScanDown); }).screen), "");
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status"));
  EXPECT_EQ(readText(dir_ / "status"), "0\n");
  expectTerminalAsBefore(tmux, dir_, 25, 80);
}

// A write past the file-size limit (ulimit -f) is a failed write that the
// program reports, not SIGXFSZ ending it with the terminal left in its modes.
TEST_F(TmuxTest, AWritePastTheFileSizeLimitFailsAndTheProgramGoesOn) {
  // The backup area made the program's own beforehand, so that start-up writes nothing.
  const std::vector<std::uint8_t> prepared = runHeadless(original_, [](HeadlessDisplay& d) { d.key('\x1b'); }).disk;
  {
    std::ofstream(image_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(prepared.data()), static_cast<std::streamsize>(prepared.size()));
  }
  TmuxSession tmux(dir_, 80, 25, "ulimit -f 100\n" + sessionScript());
  ASSERT_EQ(waitForScreen(tmux, runHeadless(prepared, [](HeadlessDisplay&) {}).screen), "");
  tmux.sendBytes(sgrMouse(35, 5, 13));
  tmux.sendBytes(sgrMouse(0, 5, 13) + sgrMouse(0, 5, 13, 'm'));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (tmux.capture().text(19, 18, 35) != widened("Schrijven mislukt.") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(tmux.capture().text(19, 18, 35), widened("Schrijven mislukt."));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "status")) << "the program ended: " << readText(dir_ / "status");
  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status"));
  EXPECT_EQ(readText(dir_ / "status"), "0\n") << readText(dir_ / "stderr");
  expectTerminalAsBefore(tmux, dir_, 25, 80);
  EXPECT_TRUE(readBytes(image_) == prepared) << "a write past the limit changed the image";
}

// ---------------------------------------------------------------------------
// In tmux as a terminal without colours: TERM=vt100 and vt220, the serial
// consoles' types. The screen comes in attributes, every state of it told
// apart, and not one cell in a colour.

// The attributes of the cells from column `from` to `to` of a row when they
// all share them; -1 when they differ.
int attributesOf(const ShownScreen& shown, int row, int from, int to) {
  const int first = shown.at(row, from).attributes;
  for (int column = from + 1; column <= to; ++column) {
    if (shown.at(row, column).attributes != first) return -1;
  }
  return first;
}

constexpr int kAtRest = kShownBold;
constexpr int kSelected = kShownReverse | kShownBold | kShownUnderline;
constexpr int kPressed = kShownReverse | kShownBold;
constexpr int kBand = kShownReverse | kShownBold;  // the title, the footer, the dialog

class MonochromeTmuxTest : public TmuxFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  // Waits until the cells of a row's span show `attributes`; describes what
  // they show when they never do.
  std::string waitForAttributes(const TmuxSession& tmux, int row, int from, int to, int attributes) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
    int shown = -2;
    while (std::chrono::steady_clock::now() < until) {
      shown = attributesOf(tmux.capture(), row, from, to);
      if (shown == attributes) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return "row " + std::to_string(row) + ", columns " + std::to_string(from) + " to " + std::to_string(to) +
           " show attributes " + std::to_string(shown) + " (-1: not all the same) instead of " +
           std::to_string(attributes) + "; program stderr: " + readText(dir_ / "stderr");
  }

  static void expectNoColour(const ShownScreen& shown) {
    for (int row = 1; row <= shown.rows; ++row) {
      for (int column = 1; column <= shown.columns; ++column) {
        ASSERT_TRUE(shown.at(row, column).foreground == 39 && shown.at(row, column).background == 49)
            << "a colour at " << row << "," << column;
      }
    }
  }
};

TEST_P(MonochromeTmuxTest, EveryStateOfTheScreenShowsInAttributes) {
  TmuxSession tmux(dir_, 80, 25, sessionScript("TERM=" + GetParam()));
  // The characters are the screen's, as the program shows it without a terminal.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  const Grid start = runHeadless(original_, [](HeadlessDisplay&) {}).screen;
  std::string problem = "nothing shown";
  while (!problem.empty() && std::chrono::steady_clock::now() < until) {
    problem = differences(tmux.capture(), start, true);
    if (!problem.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_EQ(problem, "") << readText(dir_ / "stderr");
  ShownScreen shown = tmux.capture();
  ASSERT_NO_FATAL_FAILURE(expectNoColour(shown));
  EXPECT_EQ(attributesOf(shown, 1, 1, 80), kBand) << "the title";
  EXPECT_EQ(attributesOf(shown, 25, 1, 80), kBand) << "the footer";
  EXPECT_EQ(attributesOf(shown, 4, 1, 32), 0) << "text: no attribute";
  EXPECT_EQ(attributesOf(shown, 4, 33, 40), kSelected) << "the start selection, entry 1's state";
  EXPECT_EQ(attributesOf(shown, 4, 41, 51), kAtRest) << "entry 1's visibility";
  EXPECT_EQ(attributesOf(shown, 6, 34, 52), kAtRest) << "entry 2's buttons";
  EXPECT_EQ(attributesOf(shown, 13, 3, 22), kAtRest) << "the new backup button";
  EXPECT_EQ(attributesOf(shown, 13, 23, 53), 0) << "the heading of the backups";

  // The arrow moves the selection; a press of the mouse button on it makes
  // entry 2 active, its button shown pressed for as long as the mouse button
  // is held, and selected again once it is released.
  tmux.sendKey("Down");
  ASSERT_EQ(waitForAttributes(tmux, 6, 33, 40, kSelected), "") << "the selection on entry 2";
  EXPECT_EQ(attributesOf(tmux.capture(), 4, 33, 40), kAtRest) << "entry 1's state at rest again";
  tmux.sendBytes(sgrMouse(35, 35, 6) + sgrMouse(0, 35, 6));
  ASSERT_EQ(waitForAttributes(tmux, 6, 33, 40, kPressed), "") << "entry 2's state just activated";
  EXPECT_EQ(tmux.capture().text(6, 33, 40), U" Aktief ");
  tmux.sendBytes(sgrMouse(0, 35, 6, 'm'));
  ASSERT_EQ(waitForAttributes(tmux, 6, 33, 40, kSelected), "") << "entry 2's state selected after the release";

  // A backup, then its row: the restore dialog, Nee highlighted; Left
  // highlights Ja, Enter puts the backup back and the message says so.
  tmux.sendBytes(sgrMouse(35, 5, 13) + sgrMouse(0, 5, 13) + sgrMouse(0, 5, 13, 'm'));
  ASSERT_EQ(waitForAttributes(tmux, 13, 54, 69, kAtRest), "") << "the backup's row";
  tmux.sendBytes(sgrMouse(35, 60, 13) + sgrMouse(0, 60, 13) + sgrMouse(0, 60, 13, 'm'));
  ASSERT_EQ(waitForAttributes(tmux, 14, 44, 52, kSelected), "") << "the dialog's Nee, highlighted";
  shown = tmux.capture();
  EXPECT_EQ(shown.text(12, 22, 59), widened("   BackUp terugzetten. Zeker weten?   "));
  EXPECT_EQ(attributesOf(shown, 12, 22, 59), kBand) << "the dialog's question";
  EXPECT_EQ(attributesOf(shown, 14, 28, 35), kBand) << "the dialog's Ja, not highlighted";
  EXPECT_EQ(shown.text(14, 28, 35), widened("   Ja   "));
  EXPECT_EQ(shown.text(14, 44, 52), widened("   Nee   "));
  tmux.sendKey("Left");
  ASSERT_EQ(waitForAttributes(tmux, 14, 28, 35, kSelected), "") << "the dialog's Ja, highlighted";
  EXPECT_EQ(attributesOf(tmux.capture(), 14, 44, 52), kBand) << "the dialog's Nee, no longer highlighted";
  tmux.sendKey("Enter");
  ASSERT_EQ(waitForAttributes(tmux, 19, 18, 35, kShownBold), "") << "the message";
  shown = tmux.capture();
  EXPECT_EQ(shown.text(19, 18, 35), widened("Backup teruggezet."));
  ASSERT_NO_FATAL_FAILURE(expectNoColour(shown));

  tmux.sendKey("Escape");
  ASSERT_TRUE(waitForFile(dir_ / "status")) << "the program did not end on Esc; stderr: " << readText(dir_ / "stderr");
  EXPECT_EQ(readText(dir_ / "status"), "0\n") << readText(dir_ / "stderr");
  EXPECT_EQ(readText(dir_ / "stderr"), "");
  EXPECT_EQ(readText(dir_ / "modes.after"), readText(dir_ / "modes.before"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, MonochromeTmuxTest, ::testing::Values("vt100", "vt220"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// In a pseudo-terminal of the test's own: the exact bytes and the modes.

// What entering and leaving the terminal must send (TERM=xterm, as the
// pseudo-terminal tests set it), in this order, as terminfo gives the bytes:
// the alternate screen, the cursor, SGR mouse reports (its XM entry) and
// every motion, and all of it undone after the screen.
std::vector<std::string> enterSequences() {
  return {terminfoString("xterm", "smcup"), terminfoString("xterm", "civis"), terminfoString("xterm", "XM", "1"),
          "\x1b[?1003h"};
}
std::vector<std::string> leaveSequences() {
  return {"\x1b[?1003l", terminfoString("xterm", "XM", "0"), terminfoString("xterm", "cnorm"),
          terminfoString("xterm", "rmcup")};
}

// Each sequence occurs after the one before it, the last being the end of
// the output; none of the entering ones comes again after the first.
void expectEnteredAndLeft(const std::string& output) {
  std::size_t at = 0;
  for (const std::string& sequence : enterSequences()) {
    const std::size_t found = output.find(sequence, at);
    ASSERT_NE(found, std::string::npos) << "missing " << hexOf(sequence);
    at = found + sequence.size();
  }
  const std::size_t title = output.find(kTitle, at);
  ASSERT_NE(title, std::string::npos) << "no title after entering";
  at = title;
  for (const std::string& sequence : leaveSequences()) {
    const std::size_t found = output.find(sequence, at);
    ASSERT_NE(found, std::string::npos) << "missing " << hexOf(sequence) << " at the end: "
                                        << hexOf(output.substr(output.size() > 120 ? output.size() - 120 : 0));
    at = found + sequence.size();
  }
  EXPECT_EQ(at, output.size()) << "bytes after leaving: " << hexOf(output.substr(at));
  EXPECT_EQ(output.find(terminfoString("xterm", "smcup"), 1), std::string::npos) << "entered twice";
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(haveProgram("sfdisk")) << "sfdisk (Debian package fdisk) is needed";
    makePartitionedImage(image_);
    original_ = readBytes(image_);
  }
  TempDir dir_;
  std::string image_ = dir_ / "disk.img";
  std::vector<std::uint8_t> original_;
};

struct SmallSize {
  int rows;
  int columns;
  const char* says;
};

// Too small: a message on stderr, status 2, and not one byte to the
// terminal, its modes unchanged, the image untouched.
TEST_F(PtyTest, SmallTerminalIsRefusedUntouched) {
  const SmallSize sizes[] = {{23, 80, "it has 80 columns and 23 rows"},
                             {25, 79, "it has 79 columns and 25 rows"},
                             {24, 79, "it has 79 columns and 24 rows"},
                             {10, 40, "it has 40 columns and 10 rows"},
                             {0, 0, "does not tell its size"}};
  for (const SmallSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + " rows, " + std::to_string(size.columns) + " columns");
    PtyProgram program(image_, size.rows, size.columns, dir_);
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << describeStatus(*status);
    EXPECT_EQ(program.output(), "") << hexOf(program.output());
    EXPECT_TRUE(sameModes(program.modesNow(), program.modesBefore()));
    const std::string message = program.stderrText();
    EXPECT_NE(message.find("vastrel-image: "), std::string::npos) << message;
    EXPECT_NE(message.find(size.says), std::string::npos) << message;
    EXPECT_NE(message.find("needs at least 80 columns and 24 rows"), std::string::npos) << message;
    EXPECT_TRUE(readBytes(image_) == original_);
  }
}

// A terminal that terminfo says cannot show the screen (no cursor
// addressing: dumb; TERM unknown or unset; no colours and no attributes to
// stand for them: vt52) gets not one byte: one line on stderr naming what is
// missing, with TERM=vt100 to try where a VT100's sequences may work, status
// 1, the modes and the image untouched.
TEST_F(PtyTest, ATerminalThatCannotShowTheScreenGetsNoByte) {
  const struct {
    std::string term;
    const char* says;
    bool suggestsVt100;
  } cases[] = {{"dumb", "the terminal type 'dumb' cannot address the cursor (no cup in terminfo)", true},
               {"vastrel-no-such-terminal", "the terminal type 'vastrel-no-such-terminal' is unknown here", true},
               {"", "TERM is not set", true},
               {"vt52", "the terminal type 'vt52' has fewer than 8 colours and no sgr0 in terminfo", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("TERM=" + c.term);
    PtyProgram program(image_, 25, 80, dir_, c.term);
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describeStatus(*status);
    EXPECT_EQ(program.output(), "") << hexOf(program.output());
    EXPECT_TRUE(sameModes(program.modesNow(), program.modesBefore()));
    const std::string message = program.stderrText();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.rfind("vastrel-image: cannot open a window (", 0), 0u) << message;
    EXPECT_NE(message.find(std::string(") nor use the terminal: ") + c.says), std::string::npos) << message;
    EXPECT_EQ(message.ends_with("; if the terminal is a VT100 or like one, try TERM=vt100\n"), c.suggestsVt100)
        << message;
    EXPECT_TRUE(readBytes(image_) == original_);
  }
}

// A drive that cannot be opened (here a file of mode 000, as a user other
// than root, who may open anything): the screen says so on row 12 and waits
// for a key; once the terminal is back, one line on stderr names the file and
// the system's reason, and the status is 1. Nothing is written.
TEST_F(PtyTest, ADriveThatCannotBeOpenedIsNamedWithItsReasonOnceTheScreenIsClosed) {
  std::optional<RunAs> user;
  if (::geteuid() == 0) {
    user = RunAs{65534, 65534};  // nobody
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod(image_.c_str(), 0), 0);
  PtyProgram program(image_, 25, 80, dir_, "xterm", user);
  ASSERT_TRUE(program.readUntilContains("Schijf 0 kan niet gelezen worden. Misschien geen beheerdersrechten?"))
      << hexOf(program.output()) << program.stderrText();
  EXPECT_EQ(program.stderrText(), "") << "nothing on stderr while the screen is shown";
  program.send("x");
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end after a key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describeStatus(*status);
  EXPECT_EQ(program.stderrText(),
            "vastrel-image: cannot open '" + image_ + "' for reading and writing: Permission denied\n");
  EXPECT_TRUE(program.output().ends_with(terminfoString("xterm", "rmcup"))) << "the line comes after the screen";
  ASSERT_EQ(::chmod(image_.c_str(), 0644), 0);
  EXPECT_TRUE(readBytes(image_) == original_);
}

// The serial consoles' types have fewer than 8 colours: the screen comes in
// attributes. Not one colour is sent (only SGR 0, 1, 4 and 7), nor the
// entry's padding ($<5>) as text, nor pad characters: these terminals pace
// their input with XON/XOFF.
TEST_F(PtyTest, TerminalsWithoutColoursGetAttributesOnly) {
  for (const std::string term : {"vt100", "vt220"}) {
    SCOPED_TRACE("TERM=" + term);
    PtyProgram program(image_, 25, 80, dir_, term);
    ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output()) << program.stderrText();
    program.send("\x1b[B");  // Down, then Space: a selection, a pressed button
    program.send(" ");
    ASSERT_TRUE(program.readUntilContains(" Aktief ")) << program.stderrText();
    program.send("\x1b");
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
    EXPECT_EQ(program.stderrText(), "");
    const std::string& out = program.output();
    std::set<std::string> renditions;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) != 0 || out[end] == ';')) ++end;
      if (end < out.size() && out[end] == 'm') renditions.insert(out.substr(at + 2, end - at - 2));
    }
    for (const std::string& rendition : renditions) {
      EXPECT_TRUE(rendition == "" || rendition == "0" || rendition == "1" || rendition == "4" || rendition == "7")
          << "SGR " << rendition;
    }
    EXPECT_TRUE(renditions.contains("7") && renditions.contains("1") && renditions.contains("4"))
        << "reverse, bold and underline used";
    EXPECT_EQ(out.find("$<"), std::string::npos) << "the entry's padding sent as text";
    EXPECT_EQ(out.find('\0'), std::string::npos) << "pad characters sent";
    EXPECT_NE(out.find(terminfoString(term, "cup", "24 0")), std::string::npos)
        << "the footer's row by the entry's cup";
  }
}

// xterm's entry says 8 colours: the screen still comes in the 16 colours,
// the title bright white on red, its cells placed by the entry's cup, and
// the cursor resting on the selection.
TEST_F(PtyTest, EightColoursInTerminfoStillShowTheSixteenAndTheCursorFollowsTheSelection) {
  PtyProgram program(image_, 25, 80, dir_, "xterm");
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output()) << program.stderrText();
  EXPECT_NE(program.output().find("\x1b[97;41m"), std::string::npos) << hexOf(program.output());
  EXPECT_NE(program.output().find(terminfoString("xterm", "cup", "24 0")), std::string::npos) << "the footer's row";
  // The start selection: entry 1's state button, row 4 from column 33; the
  // cursor rests there after the frame, and moves with the selection.
  const std::string onEntry1 = terminfoString("xterm", "cup", "3 32");
  EXPECT_TRUE(program.readUntil([&](const std::string& out) { return out.ends_with(onEntry1); }))
      << hexOf(program.output().substr(program.output().size() - 40));
  program.send("\x1b[B");
  const std::string onEntry2 = terminfoString("xterm", "cup", "5 32");  // entry 2: row 6
  EXPECT_TRUE(program.readUntil([&](const std::string& out) { return out.ends_with(onEntry2); }))
      << hexOf(program.output().substr(program.output().size() - 40));
  program.send("\x1b");
  ASSERT_TRUE(program.waitForExit().has_value());
}

TEST_F(PtyTest, ExactlyEightyByTwentyFiveIsEnoughAndTheModesAreRawWhileRunning) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output()) << program.stderrText();
  const termios running = program.modesNow();
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u) << "no line editing, no echo";
  EXPECT_NE(running.c_lflag & ISIG, 0u) << "Ctrl+C still interrupts";
  EXPECT_EQ(running.c_iflag & (ICRNL | IXON), 0u) << "Enter arrives as CR; Ctrl+S and Ctrl+Q are no flow control";
  EXPECT_EQ(running.c_cc[VSUSP], _POSIX_VDISABLE) << "Ctrl+Z does not stop the tool in its modes";
  program.send("\x1b");
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

// In the terminal the program maps no library of the window, the window
// systems or sound: SDL is loaded only when a window is to open.
TEST_F(PtyTest, TheTerminalMapsNoLibraryOfTheWindow) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output()) << program.stderrText();
  const std::vector<std::string> libraries = testing::mappedLibraries(program.pid());
  std::string all;
  for (const std::string& name : libraries) all += name + " ";
  EXPECT_TRUE(std::any_of(libraries.begin(), libraries.end(),
                          [](const std::string& name) { return name.starts_with("libtinfo.so"); }))
      << "the terminal's own library is seen: " << all;
  EXPECT_EQ(testing::windowLibraries(libraries), std::vector<std::string>{}) << all;
  program.send("\x1b");
  ASSERT_TRUE(program.waitForExit().has_value());
}

struct WayOut {
  const char* name;
  bool emptyImage;      // an image without partitions: the first-partition message
  std::string waitFor;  // shown before the input is sent
  std::string input;
  int exitStatus;  // or -signal
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

const std::vector<WayOut> kWaysOut = {
    {"esc", false, kFooter, "\x1b", 0},
    {"click_in_the_stop_area", false, kFooter, sgrMouse(0, 70, 25) + sgrMouse(0, 70, 25, 'm'), 0},
    {"right_click_on_the_stop_area_edge", false, kFooter, sgrMouse(2, 66, 25) + sgrMouse(2, 66, 25, 'm'), 0},
    {"key_after_the_first_partition_message", true, "Geen partitievermelding in het MBR aanwezig.", "x", 0},
    {"esc_after_the_first_partition_message", true, "Geen partitievermelding in het MBR aanwezig.", "\x1b", 0},
    {"ctrl_c", false, kFooter, "\x03", -SIGINT},
};

class WayOutTest : public PtyTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WayOutTest, EndsAndLeavesTheTerminalAsItWas) {
  const WayOut& way = GetParam();
  if (way.emptyImage) {
    std::filesystem::remove(image_);
    makeEmptyImage(image_);
  }
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(way.waitFor)) << hexOf(program.output()) << program.stderrText();
  program.send(way.input);
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  if (way.exitStatus >= 0) {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == way.exitStatus) << describeStatus(*status);
  } else {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == -way.exitStatus) << describeStatus(*status);
  }
  expectEnteredAndLeft(program.output());
  EXPECT_TRUE(sameModes(program.modesNow(), program.modesBefore()));
}

INSTANTIATE_TEST_SUITE_P(Terminal, WayOutTest, ::testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal ends the program by that signal, after the terminal has been
// restored: SIGINT, SIGTERM and SIGHUP at the program's next poll, the fatal
// ones at once inside the handler.
class SignalTest : public PtyTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, EndsByTheSignalAndLeavesTheTerminalAsItWas) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output()) << program.stderrText();
  program.signal(GetParam());
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << describeStatus(*status);
  expectEnteredAndLeft(program.output());
  EXPECT_TRUE(sameModes(program.modesNow(), program.modesBefore()));
}

INSTANTIATE_TEST_SUITE_P(Terminal, SignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGPROF, SIGTRAP, SIGSYS, SIGILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// While the first-partition message waits for a key the program blocks on
// the terminal; a signal still ends it at once.
TEST_F(PtyTest, SigtermDuringTheBlockingWaitForAKey) {
  std::filesystem::remove(image_);
  makeEmptyImage(image_);
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains("Geen partitievermelding")) << hexOf(program.output());
  program.signal(SIGTERM);
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << describeStatus(*status);
  expectEnteredAndLeft(program.output());
  EXPECT_TRUE(sameModes(program.modesNow(), program.modesBefore()));
}

// A resized terminal gets the whole picture again.
TEST_F(PtyTest, ResizeRedrawsEverything) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output());
  const std::size_t before = program.output().size();
  program.resize(30, 100);
  ASSERT_TRUE(program.readUntil([&](const std::string& out) {
    const std::size_t clear = out.find("\x1b[2J", before);
    return clear != std::string::npos && out.find(kFooter, clear) != std::string::npos &&
           out.find(kTitle, clear) != std::string::npos;
  })) << hexOf(program.output().substr(before));
  program.send("\x1b");
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

// Nothing happens: the program blocks on the terminal and the signal pipe
// and wakes only for input. Counted over two seconds of idling: a program
// that polled every 3 ms would wake more than 600 times.
TEST_F(PtyTest, IdleItSleepsUntilInputComes) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output());
  program.readUntil([](const std::string&) { return false; }, 300);  // settle
  const auto wakeUps = [&] {
    const std::string status = readText("/proc/" + std::to_string(program.pid()) + "/status");
    const std::size_t at = status.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1L : std::stol(status.substr(at + 24));
  };
  const long before = wakeUps();
  program.readUntil([](const std::string&) { return false; }, 2000);
  EXPECT_LE(wakeUps() - before, 3) << "the idle program woke up";
  program.send("\x1b");
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

// The terminal goes away (the window closed, the SSH connection lost): the
// program ends instead of polling a dead terminal for ever.
TEST_F(PtyTest, HangUpEndsTheProgram) {
  PtyProgram program(image_, 25, 80, dir_);
  ASSERT_TRUE(program.readUntilContains(kFooter)) << hexOf(program.output());
  program.hangUp();
  const auto status = program.waitForExit();
  ASSERT_TRUE(status.has_value()) << "the program still runs after the hang-up";
}

}  // namespace
}  // namespace vastrel
