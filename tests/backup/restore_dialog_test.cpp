// SPDX-License-Identifier: GPL-3.0-or-later
// The Ja/Nee dialog that guards a restore: its box, buttons and shadow cell
// for cell, every way of answering it, its highlight, and its erasure.
#include "screen/restore_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_fixture.h"

namespace vastrel::testing {
namespace {

// Rows 10 to 17 covered with letters in blue on white, different per cell.
char rulerAt(int row, int column) { return static_cast<char>('A' + (row * 7 + column) % 26); }
void drawRuler(TextScreen& screen) {
  screen.setColors(kBlue, kWhite);
  for (int row = 10; row <= 17; ++row) {
    screen.moveCursor(row, 1);
    for (int column = 1; column <= kColumns; ++column) screen.printText(std::string(1, rulerAt(row, column)));
  }
  screen.setColors(kBlack, kWhite);
}

struct CellWant {
  char character;
  int colours;
};

// What the open dialog shows at a cell of rows 10..17, over the ruler.
CellWant openDialogCell(int row, int column) {
  const int box = coloursOf(kWhite, kRed);
  const bool inBox = row >= 11 && row <= 15 && column >= 22 && column <= 59;
  const bool inShadow = (row == 16 && column >= 23 && column <= 60) || (column == 60 && row >= 12 && row <= 15);
  if (inBox) {
    if (row == 12) return {"   BackUp terugzetten. Zeker weten?   "[column - 22], box};
    if (row == 14 && column >= 28 && column <= 35) return {"   Ja   "[column - 28], coloursOf(kBlack, kCyan)};
    if (row == 14 && column >= 36 && column <= 43) return {' ', coloursOf(kBlack, kRed)};
    if (row == 14 && column >= 44 && column <= 52) return {"   Nee   "[column - 44], coloursOf(kWhite, kLightRed)};
    return {' ', box};
  }
  if (inShadow) return {rulerAt(row, column), coloursOf(kBlack, kLightGrey)};
  return {rulerAt(row, column), coloursOf(kBlue, kWhite)};
}

CellWant closedDialogCell(int row, int column) {
  const bool erased =
      (row == 11 && column >= 22 && column <= 59) || (row >= 12 && row <= 16 && column >= 22 && column <= 60);
  if (erased) return {' ', coloursOf(kBlack, kWhite)};
  return {rulerAt(row, column), coloursOf(kBlue, kWhite)};
}

template <typename Want>
void expectRowsTenToSeventeen(const ProgramFixture& f, Want want) {
  int differences = 0;
  for (int row = 10; row <= 17; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const CellWant w = want(row, column);
      const char shown = f.text(row, column, column)[0];
      if ((shown != w.character || f.colours(row, column) != w.colours) && differences++ < 8) {
        ADD_FAILURE() << "(" << row << "," << column << ") shows '" << shown << "' " << f.colours(row, column)
                      << ", expected '" << w.character << "' " << w.colours;
      }
    }
  }
}

using RestoreDialogTest = BackupUnitTest;

TEST_F(RestoreDialogTest, TheOpenDialogShowsBoxQuestionButtonsAndShadowOverWhatLiesBeneath) {
  drawRuler(f.screen);
  state.selection.current = Selected{Action::kRestoreBackup, SlotNumber(1)};
  Script(f.display).key('n');

  EXPECT_FALSE(confirmRestore(f.screen));

  expectRowsTenToSeventeen(f, openDialogCell);
  EXPECT_EQ(f.screen.readCell(14, 28, true), coloursOf(kBlack, kCyan)) << "Nee is preselected";
  EXPECT_EQ(state.selection.current, (Selected{Action::kRestoreBackup, SlotNumber(1)}))
      << "the dialog leaves the selection";
}

class DialogAnswerTest : public BackupUnitTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(DialogAnswerTest, AnswersYesOnlyForJa) {
  Script script(f.display);
  answerThenOpposite(script, GetParam());

  EXPECT_EQ(confirmRestore(f.screen), GetParam().yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, DialogAnswerTest, ::testing::ValuesIn(everyAnswer()),
                         [](const auto& info) { return info.param.name; });

struct HighlightCase {
  std::string name;
  void (*move)(Script&);
  bool jaHighlighted;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.name; }

class DialogHighlightTest : public BackupUnitTest, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(DialogHighlightTest, ExactlyOneButtonIsHighlighted) {
  Script script(f.display);
  GetParam().move(script);
  script.key('N');

  EXPECT_FALSE(confirmRestore(f.screen));

  const int highlighted = coloursOf(kWhite, kLightRed), plain = coloursOf(kBlack, kCyan);
  const bool ja = GetParam().jaHighlighted;
  EXPECT_EQ(f.text(14, 28, 35), "   Ja   ");
  EXPECT_EQ(f.text(14, 44, 52), "   Nee   ");
  EXPECT_TRUE(f.spanHasColours(14, 28, 35, ja ? kWhite : kBlack, ja ? kLightRed : kCyan));
  EXPECT_TRUE(f.spanHasColours(14, 44, 52, ja ? kBlack : kWhite, ja ? kCyan : kLightRed));
  EXPECT_EQ(f.screen.readCell(14, 28, true) == 3087, ja);
  EXPECT_EQ(f.colours(14, 44), ja ? plain : highlighted);
  EXPECT_TRUE(f.spanHasColours(14, 36, 43, kBlack, kRed)) << "the gap";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, DialogHighlightTest,
    ::testing::Values(HighlightCase{"Preselected", [](Script&) {}, false},
                      HighlightCase{"Left", [](Script& s) { s.arrow(kScanLeft); }, true},
                      HighlightCase{"LeftTwice", [](Script& s) { s.arrow(kScanLeft).arrow(kScanLeft); }, true},
                      HighlightCase{"LeftRight", [](Script& s) { s.arrow(kScanLeft).arrow(kScanRight); }, false},
                      HighlightCase{"HoverJa", [](Script& s) { s.hover(14, 28); }, true},
                      HighlightCase{"HoverJaThenAway", [](Script& s) { s.hover(14, 35).hover(3, 3); }, true},
                      HighlightCase{"HoverJaThenNee", [](Script& s) { s.hover(14, 30).hover(14, 52); }, false},
                      HighlightCase{"HoverJaThenGap", [](Script& s) { s.hover(14, 30).hover(14, 40); }, true},
                      HighlightCase{"HoverRowAboveJa", [](Script& s) { s.hover(13, 30); }, false},
                      HighlightCase{"RightWhileThePointerRestsOnJa",
                                    [](Script& s) { s.hover(14, 30).arrow(kScanRight); }, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(RestoreDialogTest, TheButtonHeldFromTheOpeningClickDoesNotAnswer) {
  // Still pressed over Ja when the dialog opens; released later, then N.
  Script(f.display).pointerOn(14, 30, 1).wait(60).pointerOn(14, 30, 0).key('N');

  EXPECT_FALSE(confirmRestore(f.screen));
}

TEST_F(RestoreDialogTest, ClosingErasesBoxAndShadowToBlankWhiteAndForgetsTheOpeningKey) {
  drawRuler(f.screen);
  Script(f.display).arrow(kScanLeft).key(' ');
  state.selection.lastKey = kSpaceKey;  // as the click or the key that opened the dialog left it
  ASSERT_TRUE(confirmRestore(f.screen));

  closeRestoreDialog(f.screen, state.selection);

  expectRowsTenToSeventeen(f, closedDialogCell);
  EXPECT_EQ(f.text(11, 60, 60)[0], rulerAt(11, 60)) << "row 11, column 60 keeps what it showed";
  EXPECT_TRUE(state.selection.lastKey.none());
  EXPECT_EQ(f.screen.foreground(), kBlack);
  EXPECT_EQ(f.screen.background(), kWhite);
}

}  // namespace
}  // namespace vastrel::testing
