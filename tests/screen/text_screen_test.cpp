// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 character screen: printing, the cursor, the pending scroll of the
// bottom row, cell readback, span redraw, numbers, the keys and the frames the
// display is sent.
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program/program.h"
#include "support/headless_display.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::coloursAt;
using testing::coloursOf;
using testing::RecordingDisplay;
using testing::textOf;

// A screen opened and cleared black on white, as start-up leaves it.
class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.openTextScreen();
    screen.setColors(kBlack, kWhite);
    screen.clearScreen();
  }

  std::string text(int row, int from, int to) const { return textOf(screen.grid(), row, from, to); }
  std::string row(int r) const { return text(r, 1, kColumns); }
  // Row r filled with a letter of its own, so that a scroll shows where each row went.
  void markRows() {
    for (int r = 1; r <= kRows; ++r) {
      screen.moveCursor(r, 1);
      screen.printText(std::string(kColumns, static_cast<char>('A' + r - 1)));
    }
  }
  void expectCursor(int r, int c) const {
    EXPECT_EQ(screen.cursorRow(), r);
    EXPECT_EQ(screen.cursorColumn(), c);
  }

  RecordingDisplay display;
  TextScreen screen{display};
};

TEST_F(TextScreenTest, ClearScreenBlanksEveryCellInTheCurrentColours) {
  screen.printText("dirt");
  screen.setColors(kWhite, kRed);
  screen.moveCursor(7, 9);
  screen.clearScreen();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      ASSERT_EQ(screen.readCell(r, c, false), ' ') << r << "," << c;
      ASSERT_EQ(screen.readCell(r, c, true), coloursOf(kWhite, kRed)) << r << "," << c;
    }
  }
  expectCursor(1, 1);
}

TEST_F(TextScreenTest, SetColorsLeavesAnOmittedColourAsItIs) {
  screen.setColors(kRed);
  EXPECT_EQ(screen.foreground(), kRed);
  EXPECT_EQ(screen.background(), kWhite);
  screen.setColors(kUnchanged, kCyan);
  EXPECT_EQ(screen.foreground(), kRed);
  EXPECT_EQ(screen.background(), kCyan);
}

TEST_F(TextScreenTest, PrintingKeepsCharacterAndColoursAndWrapsAfterColumn80) {
  screen.moveCursor(3, 78);
  screen.setColors(kWhite, kLightRed);
  screen.printText("abcde");
  EXPECT_EQ(text(3, 78, 80), "abc");
  EXPECT_EQ(text(4, 1, 2), "de");
  EXPECT_EQ(screen.readCell(4, 2, true), 3087);
  EXPECT_EQ(screen.readCell(4, 3, true), coloursOf(kBlack, kWhite));
  expectCursor(4, 3);
}

TEST_F(TextScreenTest, PrintedBytesAboveAsciiAreGlyphsAndReadBackUnsigned) {
  screen.moveCursor(2, 1);
  screen.printText("\xdb\xff\x0d\x0a");  // full block, 255, and bytes that look like line breaks
  EXPECT_EQ(screen.readCell(2, 1, false), 0xDB);
  EXPECT_EQ(screen.readCell(2, 2, false), 0xFF);
  EXPECT_EQ(screen.readCell(2, 3, false), 0x0D);
  EXPECT_EQ(screen.readCell(2, 4, false), 0x0A);
  expectCursor(2, 5);
}

TEST_F(TextScreenTest, PrintWithNewLineGoesToColumnOneOfTheNextRow) {
  // 38 characters from row 11, column 22, then a line break; (0, 22) then
  // stands on row 12.
  screen.moveCursor(11, 22);
  screen.printText(std::string(38, 'x'), true);
  expectCursor(12, 1);
  screen.moveCursor(0, 22);
  expectCursor(12, 22);
}

TEST_F(TextScreenTest, MoveCursorTreatsZeroAsUnchangedAndIgnoresPositionsOffTheGrid) {
  struct Case {
    int row, column;
    int expectedRow, expectedColumn;
  };
  const Case cases[] = {
      {11, 0, 11, 9}, {0, 22, 5, 22}, {0, 0, 5, 9},  {1, 1, 1, 1},  {25, 80, 25, 80}, {26, 3, 5, 9},    {3, 81, 5, 9},
      {-1, 3, 5, 9},  {3, -1, 5, 9},  {26, 0, 5, 9}, {0, 81, 5, 9}, {0, -4, 5, 9},    {100, 100, 5, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "moveCursor(" << c.row << ", " << c.column << ")");
    screen.moveCursor(5, 9);
    screen.moveCursor(c.row, c.column);
    expectCursor(c.expectedRow, c.expectedColumn);
  }
}

TEST_F(TextScreenTest, EightyCharactersOnTheBottomRowDoNotScroll) {
  markRows();  // ends with all 80 cells of row 25 printed
  EXPECT_TRUE(screen.pendingScroll());
  expectCursor(25, 80);
  EXPECT_EQ(row(1), std::string(kColumns, 'A'));
  EXPECT_EQ(row(25), std::string(kColumns, 'Y'));
}

TEST_F(TextScreenTest, MoveCursorCancelsThePendingScroll) {
  markRows();
  screen.moveCursor(3, 1);
  EXPECT_FALSE(screen.pendingScroll());
  screen.printText("z");
  EXPECT_EQ(row(3), "z" + std::string(kColumns - 1, 'C'));
  EXPECT_EQ(row(1), std::string(kColumns, 'A'));
  EXPECT_EQ(row(25), std::string(kColumns, 'Y'));
}

TEST_F(TextScreenTest, APrintAfterTheBottomRowFilledScrollsFirst) {
  struct Case {
    const char* name;
    void (*fillBottom)(TextScreen&);  // leaves the scroll pending on row 25
  };
  const Case cases[] = {
      {"80 characters",
       [](TextScreen& s) {
         s.moveCursor(25, 1);
         s.printText(std::string(kColumns, 'Y'));
       }},
      {"a line break on row 25",
       [](TextScreen& s) {
         s.moveCursor(25, 1);
         s.printText(std::string(10, 'Y'), true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    markRows();
    c.fillBottom(screen);
    EXPECT_TRUE(screen.pendingScroll());
    EXPECT_EQ(row(1), std::string(kColumns, 'A'));  // nothing scrolled yet
    const std::string bottom = row(25);

    screen.setColors(kWhite, kRed);
    screen.printText("zz");
    EXPECT_EQ(row(1), std::string(kColumns, 'B'));  // row 1 lost, every row one up
    EXPECT_EQ(row(23), std::string(kColumns, 'X'));
    EXPECT_EQ(row(24), bottom);
    EXPECT_EQ(row(25), "zz" + std::string(kColumns - 2, ' '));
    EXPECT_EQ(screen.readCell(25, 80, true), coloursOf(kWhite, kRed));  // the new row in current colours
    EXPECT_FALSE(screen.pendingScroll());
    expectCursor(25, 3);
  }
}

TEST_F(TextScreenTest, ReadCellOutsideTheGridReadsZero) {
  screen.setColors(kWhite, kLightRed);
  markRows();
  const int positions[][2] = {{0, 0}, {26, 1}, {1, 81}, {0, 1}, {1, 0}, {25, 81}, {-1, 5}, {5, -1}};
  for (const auto& p : positions) {
    SCOPED_TRACE(::testing::Message() << "(" << p[0] << ", " << p[1] << ")");
    EXPECT_EQ(screen.readCell(p[0], p[1], false), 0);
    EXPECT_EQ(screen.readCell(p[0], p[1], true), 0);
  }
  EXPECT_EQ(screen.readCell(25, 80, false), 'Y');
  EXPECT_EQ(screen.readCell(1, 1, true), 3087);  // white on light red
}

TEST_F(TextScreenTest, RedrawSpanRecoloursExactlyItsCellsAndKeepsTheirCharacters) {
  screen.setColors(kRed, kWhite);
  screen.moveCursor(4, 1);
  std::string original;
  for (int c = 0; c < kColumns; ++c) original.push_back(static_cast<char>('0' + c % 64));
  screen.printText(original);
  screen.setColors(kBlack, kWhite);

  screen.redrawSpan(Span{4, 33, 40}, Colours{kBlack, kLightGreen});

  EXPECT_EQ(row(4), original);
  for (int c = 1; c <= kColumns; ++c) {
    const bool inSpan = c >= 33 && c <= 40;
    EXPECT_EQ(screen.readCell(4, c, true), inSpan ? coloursOf(kBlack, kLightGreen) : coloursOf(kRed, kWhite))
        << "column " << c;
  }
  expectCursor(4, 41);
  EXPECT_EQ(screen.foreground(), kBlack);
  EXPECT_EQ(screen.background(), kLightGreen);
  EXPECT_EQ(row(3), std::string(kColumns, ' '));
  EXPECT_EQ(row(5), std::string(kColumns, ' '));
}

TEST_F(TextScreenTest, RedrawSpanKeepsCharactersAboveAscii) {
  screen.moveCursor(13, 53);
  screen.printText("\xb0\xdb\xfe");
  screen.redrawSpan(Span{13, 53, 55}, Colours{kWhite, kRed});
  EXPECT_EQ(text(13, 53, 55), "\xb0\xdb\xfe");
}

TEST_F(TextScreenTest, PrintNumberPutsOneBlankBeforeANumberThatIsNotNegative) {
  struct Case {
    double number;
    std::string shown;
  };
  const Case cases[] = {{4, " 4"},
                        {0, " 0"},
                        {-3, "-3"},
                        {2047, " 2047"},
                        {1.5, " 1.5"},
                        {-0.25, "-0.25"},
                        {4294967295.0, " 4294967295"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    screen.moveCursor(8, 10);
    screen.printText(std::string(20, '.'));
    screen.moveCursor(8, 10);
    screen.printNumber(c.number);
    EXPECT_EQ(text(8, 10, 29), c.shown + std::string(20 - c.shown.size(), '.'));
    expectCursor(8, 10 + static_cast<int>(c.shown.size()));
  }
  screen.moveCursor(8, 10);
  screen.printNumber(7, true);
  expectCursor(9, 1);
}

TEST_F(TextScreenTest, PrintPictureRightAlignsTheNumberInTheHashField) {
  struct Case {
    std::int64_t number;
    std::string shown;
  };
  const Case cases[] = {{0, "   0 GB  "}, {1, "   1 GB  "}, {47, "  47 GB  "}, {2047, "2047 GB  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    screen.moveCursor(6, 25);
    screen.printText(std::string(12, '.'));
    screen.moveCursor(6, 25);
    screen.printPicture("#### GB  ", c.number);
    EXPECT_EQ(text(6, 25, 36), c.shown + "...");
    expectCursor(6, 34);
  }
}

TEST(PixelToCell, EightBySixteenPixelCellsWithTheFloorOfNegativeValues) {
  struct Case {
    int x, y;
    CellPosition cell;  // column, row
  };
  const Case cases[] = {
      {0, 0, {1, 1}},    {7, 15, {1, 1}},     {8, 16, {2, 2}},    {639, 399, {80, 25}}, {-1, -1, {0, 0}},
      {-8, -16, {0, 0}}, {-9, -17, {-1, -1}}, {263, 56, {33, 4}}, {264, 63, {34, 4}},   {527, 399, {66, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(TextScreen::pixelToCell(c.x, c.y), c.cell);
  }
}

TEST_F(TextScreenTest, PollKeyTakesKeysOldestFirstAndNeverWaits) {
  display.key('a').arrow(kScanUp).key(kCloseRequestKey).key('\r');
  EXPECT_EQ(screen.pollKey(), Key::typed('a'));
  EXPECT_EQ(screen.pollKey(), Key{});  // the next key is due later
  EXPECT_EQ(display.now(), 0);
  screen.sleepMilliseconds(HeadlessDisplay::kStepMilliseconds * 3);
  EXPECT_EQ(screen.pollKey(), kUpKey);
  EXPECT_EQ(screen.pollKey(), kCloseRequestKey);
  EXPECT_EQ(screen.pollKey(), Key::typed('\r'));
  EXPECT_EQ(screen.pollKey(), Key{});
}

TEST_F(TextScreenTest, WaitForKeyWaitsForAKeyAndLeavesItInTheQueue) {
  display.wait(500).key('q');
  screen.waitForKey();
  EXPECT_GE(display.now(), 500);
  EXPECT_EQ(screen.pollKey(), Key::typed('q'));
}

TEST_F(TextScreenTest, WaitForKeyReturnsAtOnceForAKeyThatArrivedUnpolled) {
  display.key('q').wait(500).key('r');
  (void)screen.pollMouse();  // the key arrives here, but nobody takes it
  screen.waitForKey();
  EXPECT_EQ(display.now(), 0);
  EXPECT_EQ(screen.pollKey(), Key::typed('q'));
}

TEST_F(TextScreenTest, PollKeyAndWaitForKeyClearTheKeyArrivedMark) {
  // "q" arrives at once, "r" at 500 ms, "s" at 1000 ms (scheduled after a
  // step's wait each).
  constexpr int kGap = 500 - HeadlessDisplay::kStepMilliseconds;
  display.key('q').wait(kGap).key('r').wait(kGap).key('s');
  EXPECT_EQ(screen.pollKey(), Key::typed('q'));  // takes the key and clears the mark
  screen.waitForKey();                           // so this waits for "r"
  EXPECT_EQ(display.now(), 500);
  screen.waitForKey();  // "r" is still queued, but the mark is clear: waits for "s"
  EXPECT_EQ(display.now(), 1000);
  EXPECT_EQ(screen.pollKey(), Key::typed('r'));
  EXPECT_EQ(screen.pollKey(), Key::typed('s'));
}

TEST_F(TextScreenTest, PollMouseReportsThePointerStateOfThisMoment) {
  display.pointerAt(263, 56, 1).pointerAway();
  EXPECT_EQ(screen.pollMouse(), (PointerState{263, 56, 1}));
  screen.sleepMilliseconds(HeadlessDisplay::kStepMilliseconds);
  EXPECT_EQ(screen.pollMouse(), (PointerState{-1, -1, -1}));
}

// Off the 640 x 400 drawing area there is no usable pointer, buttons or not.
TEST_F(TextScreenTest, APointerOffTheDrawingAreaReadsAsNone) {
  display.pointerAt(640, 10, 1).pointerAt(10, 400, 1).pointerAt(639, 399, 2);
  EXPECT_EQ(screen.pollMouse(), (PointerState{-1, -1, -1}));
  screen.sleepMilliseconds(HeadlessDisplay::kStepMilliseconds);
  EXPECT_EQ(screen.pollMouse(), (PointerState{-1, -1, -1}));
  screen.sleepMilliseconds(HeadlessDisplay::kStepMilliseconds);
  EXPECT_EQ(screen.pollMouse(), (PointerState{639, 399, 2}));
}

// Every way the program lets time pass or looks at input shows what changed,
// and none of them sends a frame when no cell changed.
TEST_F(TextScreenTest, TheDisplayIsSentAFrameExactlyWhenACellChanged) {
  display.wait(10'000).key('x');  // keeps waitForKey waiting until the end
  struct Way {
    const char* name;
    void (*call)(TextScreen&);
  };
  const Way ways[] = {
      {"pollKey", [](TextScreen& s) { (void)s.pollKey(); }},
      {"pollMouse", [](TextScreen& s) { (void)s.pollMouse(); }},
      {"sleepMilliseconds", [](TextScreen& s) { s.sleepMilliseconds(3); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.call(screen);
    const int before = display.showCount();

    way.call(screen);  // nothing changed since
    EXPECT_EQ(display.showCount(), before);

    screen.moveCursor(9, 1);
    screen.setColors(kRed, kWhite);
    screen.printText(way.name);
    screen.setColors(kBlack, kWhite);
    EXPECT_NE(display.shown(), screen.grid());
    way.call(screen);
    EXPECT_EQ(display.showCount(), before + 1);
    EXPECT_EQ(display.shown(), screen.grid());

    screen.redrawSpan(Span{9, 1, 4}, Colours{kRed, kWhite});  // the colours the cells already have
    screen.moveCursor(9, 1);
    screen.printText(std::string(1, way.name[0]));  // the same character again
    way.call(screen);
    EXPECT_EQ(display.showCount(), before + 1);

    screen.redrawSpan(Span{9, 1, 4}, Colours{kBlack, kLightGreen});
    way.call(screen);
    EXPECT_EQ(display.showCount(), before + 2);
    EXPECT_EQ(coloursAt(display.shown(), 9, 4), coloursOf(kBlack, kLightGreen));
  }

  screen.moveCursor(10, 1);
  screen.printText("before the wait");
  const std::int64_t waitStarted = display.now();
  screen.waitForKey();
  EXPECT_GT(display.now(), waitStarted);
  EXPECT_EQ(textOf(display.frameAt(waitStarted), 10, 1, 15), "before the wait");  // shown before waiting
}

}  // namespace
}  // namespace vastrel

namespace vastrel {
namespace {

// A display that something outside asks to end (a signal, the console
// closed) once it has shown a given number of frames.
class EndingDisplay : public Display {
 public:
  explicit EndingDisplay(int framesBeforeEnd) : framesBeforeEnd_(framesBeforeEnd) {}
  void show(const Grid&) override { ++frames; }
  void gatherInput(KeyQueue&) override { ++calls; }
  PointerState pointer() override {
    ++calls;
    return {};
  }
  void pause(int) override { ++calls; }
  void waitForInput() override { ++calls; }
  void restCursorAt(int, int) override { ++calls; }
  std::optional<int> endRequest() override {
    if (frames >= framesBeforeEnd_) return 143;
    return std::nullopt;
  }
  int frames = 0;
  int calls = 0;

 private:
  int framesBeforeEnd_;
};

// The display only reports the request; the text screen ends the program
// with its status at the next call and calls the display no more.
TEST(TextScreenEnd, ADisplaysEndRequestEndsTheProgramWithItsStatus) {
  EndingDisplay display(1);
  TextScreen screen(display);
  screen.openTextScreen();
  screen.waitForKey();
  EXPECT_EQ(screen.endRequest(), 143) << "the program did not end";
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.calls, 0) << "the display was asked for input after the end request";

  // Whatever the program does on its way to the end, the display stays untouched.
  screen.printText("after the end");
  EXPECT_EQ(screen.pollKey(), Key{});
  EXPECT_EQ(screen.pollMouse(), PointerState{});
  screen.sleepMilliseconds(3);
  screen.waitForInput();
  screen.waitForKey();
  screen.restCursorAt(4, 33);
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.calls, 0);
  EXPECT_EQ(screen.endRequest(), 143);
}

TEST(TextScreenEnd, NoRequestNoEnd) {
  EndingDisplay display(1000);
  TextScreen screen(display);
  screen.openTextScreen();
  EXPECT_EQ(screen.pollKey(), Key{});
  screen.sleepMilliseconds(3);
  EXPECT_EQ(display.frames, 1);
  EXPECT_GT(display.calls, 0);
  EXPECT_EQ(screen.endRequest(), std::nullopt);
}

}  // namespace
}  // namespace vastrel
