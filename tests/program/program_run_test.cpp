// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-program runs on an in-memory drive and a headless screen: the start-up
// screen, the ways the program ends, and the toggles by keyboard and mouse
// with the disk checked byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "screen/text_screen.h"
#include "support/program_fixture.h"
#include "support/screen_texts.h"
#include "support/script.h"

namespace vastrel {
namespace {

using testing::coloursAt;
using testing::coloursOf;
using testing::makeMbr;
using testing::ProgramFixture;
using testing::Script;
using testing::textOf;
using testing::typicalMbr;
using namespace texts;  // NOLINT

constexpr std::int64_t kIndexSector = 2045;  // the typical MBR's first partition starts at 2048

constexpr int kHover = coloursOf(kBlack, kLightGreen);
constexpr int kPressed = coloursOf(kWhite, kRed);
constexpr int kNormal = coloursOf(kRed, kWhite);

// A screen built by hand: blanks in black on white, and texts put on it.
class ExpectedScreen {
 public:
  ExpectedScreen() { grid_.fill(Cell{' ', kBlack, kWhite}); }
  ExpectedScreen& put(int row, int column, std::string_view text, int foreground, int background = kWhite) {
    for (char c : text) {
      grid_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] = Cell{
          static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
      ++column;
    }
    return *this;
  }
  ExpectedScreen& recolour(int row, int from, int to, int colours) {
    for (int c = from; c <= to; ++c) {
      Cell& cell = grid_[static_cast<std::size_t>((row - 1) * kColumns + c - 1)];
      cell.foreground = static_cast<std::uint8_t>(colours % 256);
      cell.background = static_cast<std::uint8_t>(colours / 256);
    }
    return *this;
  }
  const Grid& grid() const { return grid_; }

 private:
  Grid grid_{};
};

void expectSameScreen(const Grid& shown, const Grid& expected) {
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(textOf(shown, row, 1, kColumns), textOf(expected, row, 1, kColumns)) << "row " << row;
    for (int column = 1; column <= kColumns; ++column) {
      EXPECT_EQ(coloursAt(shown, row, column), coloursAt(expected, row, column))
          << "colours of row " << row << ", column " << column;
    }
  }
}

// The title and footer as start-up draws them.
ExpectedScreen fixedRows() {
  ExpectedScreen screen;
  screen.put(1, 1, std::string(texts::kTitle) + std::string(29, ' '), kWhite, kRed);
  screen.put(25, 1, texts::kFooter, kWhite, kRed);
  return screen;
}

// The boot indicator and type byte of each entry, in hexadecimal.
std::string entriesOf(const Sector& mbr) {
  std::string text;
  char hex[8];
  for (std::size_t e = 446; e < 510; e += 16) {
    std::snprintf(hex, sizeof hex, "%02X/%02X ", mbr[e], mbr[e + 4]);
    text += hex;
  }
  return text;
}

// Sector 0 on the disk is this one, byte for byte.
void expectSector0(const ProgramFixture& run, const Sector& expected) {
  const Sector onDisk = run.sectorOnDisk(0);
  EXPECT_EQ(entriesOf(onDisk), entriesOf(expected));
  EXPECT_TRUE(onDisk == expected) << "sector 0 differs outside the boot indicators and type bytes";
}

std::string entries(std::initializer_list<int> bytes) {
  std::string result;
  for (int b : bytes) result.push_back(static_cast<char>(b));
  return result;
}

// The typical MBR with these boot indicators and type bytes.
Sector typicalWith(const std::string& entryBytes) {
  Sector mbr = typicalMbr();
  for (std::size_t n = 0; n < 4; ++n) {
    mbr[446 + 16 * n] = static_cast<std::uint8_t>(entryBytes[2 * n]);
    mbr[450 + 16 * n] = static_cast<std::uint8_t>(entryBytes[2 * n + 1]);
  }
  return mbr;
}

// The typical MBR: entry 1 active 0x07, entry 2 0x1C, entry 3 0x0F, entry 4 0x83.
const std::string kTypicalEntries = entries({0x80, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83});

int successfulWritesOfSector0(const MemoryDrive& drive) {
  int writes = 0;
  for (const auto& t : drive.log) writes += t.write && t.sector == 0 && t.succeeded ? 1 : 0;
  return writes;
}

// The partition rows show what the sector holds.
void expectRowsShow(const ProgramFixture& run, const Sector& mbr) {
  for (std::size_t n = 0; n < 4; ++n) {
    const int row = 4 + 2 * static_cast<int>(n);
    EXPECT_EQ(run.text(row, 34, 41), mbr[446 + 16 * n] == 0x80 ? "Aktief  " : "InAkt.  ") << "row " << row;
    EXPECT_EQ(run.text(row, 42, 52), (mbr[450 + 16 * n] & 0x10) != 0 ? "Verborgen  " : "Zichtbaar  ") << "row " << row;
  }
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override { f.putSector(0, typicalMbr()); }

  ProgramFixture f;
  Script script{f.display};
};

TEST_F(ProgramRun, StartUpScreenCellByCell) {
  script.wait(40);
  const auto waiting = script.justBeforeNextStep();
  EXPECT_EQ(f.run(), 0);

  ExpectedScreen expected = fixedRows();
  const std::string rows[] = {"   1  Primaire partitie    4 GB  ", "   2  Primaire partitie    2 GB  ",
                              "   3  Extended partitie   10 GB  ", "   4                    2047 GB  "};
  const std::string labels[] = {"Aktief  Zichtbaar  ", "InAkt.  Verborgen  ", "InAkt.  Zichtbaar  ",
                                "InAkt.  Zichtbaar  "};
  for (int n = 0; n < 4; ++n) expected.put(4 + 2 * n, 1, rows[n], kBlack).put(4 + 2 * n, 34, labels[n], kRed);
  expected.put(13, 3, " Nieuwe backup maken", kRed)
      .put(13, 23, "           Bestaande backups:  ", kBlack)
      .put(13, 54, "< Geen backups >", kBlack);
  expected.recolour(4, 33, 40, kHover);  // the start selection while the program waits

  expectSameScreen(f.display.frameAt(waiting), expected.grid());
}

TEST_F(ProgramRun, EscEndsWithStatus0WithoutTouchingSector0) {
  script.key('\x1b').key(' ');
  EXPECT_EQ(f.run(), 0);
  EXPECT_FALSE(f.display.scriptDone());  // the Space after Esc was never read
  EXPECT_EQ(successfulWritesOfSector0(f.drive), 0);
  expectSector0(f, typicalMbr());
}

// Status 1: the program could not do its work (the platform then says why on
// stderr, from the failure the state keeps: that of the call that failed,
// with its system error and sector).
TEST_F(ProgramRun, AnUnreadableDriveIsSaidSoOnRow12AndTheProgramEndsAfterAKeyWithStatus1) {
  const struct {
    const char* name;
    std::function<void(MemoryDrive&)> inject;
    Failure why;
  } faults[] = {
      {"cannot open",
       [](MemoryDrive& d) {
         d.cannotOpen = true;
         d.systemError = 13;
       },
       Failure(Failed::kOpen, 13)},
      {"read of sector 0 fails", [](MemoryDrive& d) { d.failReads = {0}; }, Failure(Failed::kRead, 5, 0)},
      {"read of sector 0 is short", [](MemoryDrive& d) { d.shortReads = {0}; }, Failure(Failed::kRead, 0, 0)},
      {"another disk behind the path once it is noted", [](MemoryDrive& d) { d.replaced = true; },
       Failure(Failed::kReplaced)},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    fault.inject(run.drive);
    // Even the close request ends this wait, like any key.
    run.display.wait(300).key(kCloseRequestKey);

    EXPECT_EQ(run.run(), 1);

    EXPECT_GE(run.display.now(), 300) << "ended before a key was pressed";
    ExpectedScreen expected = fixedRows();
    expected.put(12, 1, kUnreadable, kBlack);
    expectSameScreen(run.display.frameAt(299), expected.grid());
    EXPECT_EQ(run.state.shownMbr.bytes(), Sector{});
    ASSERT_LE(run.drive.log.size(), 1u);  // at most the one read of sector 0, and nothing written
    for (const auto& transfer : run.drive.log) EXPECT_EQ(transfer, (MemoryDrive::Transfer{false, 0, false}));
    EXPECT_EQ(run.state.unreadable, fault.why);
  }
}

// Sector numbers count the drive's sectors of 512 or 4096 bytes: on a disk
// with other sectors nothing is read; rows 4 to 10 stay blank and row 12
// names the size.
TEST_F(ProgramRun, ADiskWithSectorsOfNeither512Nor4096BytesIsNotReadAndSaysSo) {
  for (const std::int64_t size : {2048, 1024, 8192, 520, 256}) {
    SCOPED_TRACE(size);
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    run.drive.sectorSize = size;
    run.display.wait(300).key('x');

    EXPECT_EQ(run.run(), 0);

    EXPECT_GE(run.display.now(), 300) << "ended before a key was pressed";
    const std::string message =
        "   Schijf 0 heeft sectoren van " + std::to_string(size) + " bytes; alleen 512 wordt ondersteund. ";
    if (size == 2048) {
      EXPECT_EQ(message, kSectorSize2048);
    }
    ExpectedScreen expected = fixedRows();
    expected.put(12, 1, message, kBlack);
    expectSameScreen(run.display.frameAt(299), expected.grid());
    EXPECT_TRUE(run.drive.log.empty()) << "nothing read or written";
    EXPECT_EQ(run.state.shownMbr.bytes(), Sector{});
  }
}

// The identity of drive 0 is noted once, at start-up, before sector 0 is read;
// a disk put behind the path later fails every transfer.
TEST_F(ProgramRun, TheIdentityOfDriveZeroIsNotedAtStartAndCheckedAfterwards) {
  f.drive.beforeLock = [](MemoryDrive& d) { d.replaced = true; };
  script.hover(4, 41).key(' ');
  const std::int64_t afterToggle = script.now() + 20;
  script.wait(40).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.drive.identitiesNoted, 1);
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  expectSector0(f, typicalMbr());
  EXPECT_EQ(textOf(f.display.frameAt(afterToggle), 19, 18, 35), std::string(kReadFailed) + "    ");
}

// What the program opens of the disk: one descriptor for reading for
// start-up, one for each cycle, and for a step that writes one for reading
// and one for writing, whatever the number of sectors each moves; nothing
// that writes nothing ever opens the disk for writing.
TEST_F(ProgramRun, OneDescriptorForReadingACycleAndOneForWritingAStepThatWrites) {
  Sector index{};
  const std::string head = "Vastrel-2010 0";
  std::copy(head.begin(), head.end(), index.begin());
  f.putSector(kIndexSector, index);
  script.click(13, 60).key('N');                       // no backup to put back: nothing happens, nor does a new cycle
  script.arrow(kScanDown).arrow(kScanDown).key('\r');  // Enter on entry 3's state: a toggle
  script.wait(40).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{0});
  // Start-up, the first cycle; the toggle's step; the cycle after it.
  EXPECT_EQ(f.drive.readingOpens, 4);
  EXPECT_EQ(f.drive.writingOpens, 1);
  EXPECT_EQ(f.drive.holdDepth, 0);
}

// A drive the system reports read-only: "Alleen-lezen." on the message place
// from the first screen on, in the colours of the other refusals; an empty
// area is shown without backups and not claimed; a toggle, a new backup and
// a restore (no dialog is asked) say the same and try nothing: no lock, no
// write.
TEST_F(ProgramRun, AReadOnlyDriveIsSaidSoFromTheStartAndNothingIsTried) {
  for (const bool area : {false, true}) {
    SCOPED_TRACE(area ? "an area with one backup" : "an empty area");
    ProgramFixture g;
    Script steps(g.display);
    g.putSector(0, typicalMbr());
    if (area) {
      Sector index{};
      const std::string_view signature = "Vastrel-2010 1", date = "01-01-2020 10:10";
      std::copy(signature.begin(), signature.end(), index.begin());
      std::copy(date.begin(), date.end(), index.begin() + 16);
      g.putSector(kIndexSector, index);
      g.putSector(kIndexSector - 1, typicalMbr());
    }
    g.drive.reportsReadOnly = true;
    const std::vector<std::uint8_t> before = g.drive.bytes();
    steps.wait(30);
    const std::int64_t atStart = steps.now() - 1;
    steps.click(4, 45).wait(30);
    const std::int64_t afterToggle = steps.now() - 1;
    steps.click(13, 5).wait(30);
    const std::int64_t afterBackup = steps.now() - 1;
    steps.click(13, 60).wait(30);
    const std::int64_t afterRestore = steps.now() - 1;
    steps.key('J').wait(30).key('\x1b');

    EXPECT_EQ(g.run(), 0);

    for (const std::int64_t at : {atStart, afterToggle, afterBackup, afterRestore}) {
      if (at == afterRestore && !area) continue;  // no backup row to click: the click only erases the message
      const Grid& shown = g.display.frameAt(at);
      EXPECT_EQ(textOf(shown, 19, 18, 35), "Alleen-lezen.     ") << "at " << at;
      EXPECT_EQ(coloursAt(shown, 19, 18), coloursOf(kRed, kWhite));
      EXPECT_EQ(textOf(shown, 13, 54, 69), area ? "01-01-2020 10:10" : "< Geen backups >");
      EXPECT_NE(textOf(shown, 12, 22, 40), "   BackUp terugzet") << "no dialog";
    }
    EXPECT_TRUE(g.drive.bytes() == before) << "nothing written";
    EXPECT_EQ(g.drive.locksTaken, 0);
    EXPECT_EQ(g.drive.writingOpens, 0);
    EXPECT_EQ(g.state.shownMbr.bytes(), typicalMbr());
  }
}

// A message follows another before any key erased the first: on a read-only
// drive the refused hide of a GPT protective entry, then the next cycle's
// read-only message, 13 cells over the refusal's 18. Nothing of the longer
// one stays beside the shorter.
TEST_F(ProgramRun, AShorterMessageLeavesNothingOfTheLongerOneBeforeIt) {
  Sector mbr = typicalMbr();
  mbr[446 + 16 + 4] = 0xEE;  // entry 2, row 6
  f.putSector(0, mbr);
  f.drive.reportsReadOnly = true;
  script.click(6, 45);
  const std::int64_t afterClick = script.now() + 20;
  script.wait(40).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  const Grid& shown = f.display.frameAt(afterClick);
  EXPECT_EQ(textOf(shown, 19, 18, 35), "Alleen-lezen.     ");
  EXPECT_EQ(f.sectorOnDisk(0), mbr);
}

// A partition added from outside while the tool shows the disk: the toggle
// writes nothing, says so, and the next cycle shows the disk as it is.
TEST_F(ProgramRun, AToggleOverADiskChangedFromOutsideWritesNothingAndTheNextCycleShowsIt) {
  Sector changed = typicalMbr();
  testing::putEntry(changed, 4, {0x00, 0x07, 40000000, 4194304});
  f.drive.beforeLock = [&](MemoryDrive& d) {
    if (d.locksTaken == 1) std::copy(changed.begin(), changed.end(), d.sector(0).begin());
  };
  script.hover(4, 41).key(' ');
  const std::int64_t afterToggle = script.now() + 20;
  script.wait(40).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  expectSector0(f, changed);
  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{kIndexSector}) << "only the empty area's claim";
  const Grid& shown = f.display.frameAt(afterToggle);
  EXPECT_EQ(textOf(shown, 19, 18, 35), std::string(kDiskChanged) + " ");
  EXPECT_EQ(textOf(shown, 10, 7, 24), kPrimary) << "row 10 shows the new entry";
}

TEST_F(ProgramRun, AFirstPartitionStartOutOfRangeEndsAfterItsMessageAndAKey) {
  const struct {
    const char* name;
    Sector mbr;
    std::string_view message;
  } cases[] = {
      {"all zero", Sector{}, kNoEntry},
      {"start 0", makeMbr({0x80, 0x07, 0, 100}), kNoEntry},
      {"start 2049", makeMbr({0x80, 0x07, 2049, 100}), kBadEntry},
      {"start negative", makeMbr({0x80, 0x07, 0xFFFFFFFFu, 100}), kBadEntry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture run;
    run.putSector(0, c.mbr);
    run.display.wait(300).key('x');

    EXPECT_EQ(run.run(), 0);

    EXPECT_GE(run.display.now(), 300);
    EXPECT_EQ(run.text(12, 1, static_cast<int>(c.message.size())), c.message);
    EXPECT_TRUE(run.spanHasColours(12, 1, static_cast<int>(c.message.size()), kBlack, kWhite));
    EXPECT_EQ(run.rowText(13), std::string(kColumns, ' '));  // no backup panel
    EXPECT_TRUE(run.drive.sectorsWritten().empty());
  }
}

TEST_F(ProgramRun, TogglesByKeyboardWriteSector0AtOnce) {
  const struct {
    const char* name;
    void (*input)(Script&);
    std::string entriesAfter;
    int writes;
  } cases[] = {
      {"Space", [](Script& s) { s.key(' '); }, entries({0x00, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83}), 1},
      {"Enter", [](Script& s) { s.key('\r'); }, entries({0x00, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83}), 1},
      {"Down, Space", [](Script& s) { s.arrow(kScanDown).key(' '); },
       entries({0x00, 0x07, 0x80, 0x1C, 0x00, 0x0F, 0x00, 0x83}), 1},
      {"Right, Space", [](Script& s) { s.arrow(kScanRight).key(' '); },
       entries({0x80, 0x17, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83}), 1},
      {"Down 3, Right, Enter",
       [](Script& s) { s.arrow(kScanDown).arrow(kScanDown).arrow(kScanDown).arrow(kScanRight).key('\r'); },
       entries({0x80, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x93}), 1},
      {"Down, Right, Space twice", [](Script& s) { s.arrow(kScanDown).arrow(kScanRight).key(' ').key(' '); },
       kTypicalEntries, 2},
      {"Space twice", [](Script& s) { s.key(' ').key(' '); }, kTypicalEntries, 2},
      {"Down 2, Space, Up, Space",
       [](Script& s) { s.arrow(kScanDown).arrow(kScanDown).key(' ').arrow(kScanUp).key(' '); },
       entries({0x00, 0x07, 0x80, 0x1C, 0x00, 0x0F, 0x00, 0x83}), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    Script s(run.display);
    c.input(s);

    EXPECT_EQ(run.run(), 0);

    const Sector expected = typicalWith(c.entriesAfter);
    expectSector0(run, expected);
    EXPECT_EQ(run.state.shownMbr.bytes(), expected);
    EXPECT_EQ(successfulWritesOfSector0(run.drive), c.writes);
    expectRowsShow(run, expected);
  }
}

TEST_F(ProgramRun, TogglesByMouseWithAnyButton) {
  const struct {
    int row, column, buttons;
    std::string entriesAfter;
  } cases[] = {
      {6, 35, 1, entries({0x00, 0x07, 0x80, 0x1C, 0x00, 0x0F, 0x00, 0x83})},
      {4, 40, 2, entries({0x00, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83})},
      {10, 33, 4, entries({0x00, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x80, 0x83})},
      {8, 45, 2, entries({0x80, 0x07, 0x00, 0x1C, 0x00, 0x1F, 0x00, 0x83})},
      {6, 41, 1, entries({0x80, 0x07, 0x00, 0x0C, 0x00, 0x0F, 0x00, 0x83})},
      {4, 51, 4, entries({0x80, 0x17, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "click on (" << c.row << ", " << c.column << ") with buttons " << c.buttons);
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    run.display.click(c.row, c.column, c.buttons);

    EXPECT_EQ(run.run(), 0);

    const Sector expected = typicalWith(c.entriesAfter);
    expectSector0(run, expected);
    EXPECT_EQ(successfulWritesOfSector0(run.drive), 1);
    expectRowsShow(run, expected);
  }
}

TEST_F(ProgramRun, AfterASpaceTheNextCycleShowsTheChangeWithThePressedColoursForOnePass) {
  script.arrow(kScanDown).key(' ').wait(40);
  const auto settled = script.justBeforeNextStep();
  EXPECT_EQ(f.run(), 0);

  // The first frame after the Space: the new table, and the activated span pressed.
  const auto& frames = f.display.frames();
  std::size_t pressed = 0;
  while (pressed < frames.size() && coloursAt(frames[pressed].grid, 6, 33) != kPressed) ++pressed;
  ASSERT_LT(pressed + 1, frames.size()) << "no frame with the pressed colours";
  const Grid& first = frames[pressed].grid;
  EXPECT_EQ(textOf(first, 6, 33, 40), " Aktief ");
  EXPECT_EQ(textOf(first, 4, 34, 41), "InAkt.  ");
  for (int c = 33; c <= 40; ++c) EXPECT_EQ(coloursAt(first, 6, c), kPressed) << "column " << c;
  EXPECT_EQ(coloursAt(frames[pressed + 1].grid, 6, 33), kHover);
  EXPECT_EQ(frames[pressed + 1].at - frames[pressed].at, 3);  // one poll pass
  EXPECT_TRUE(f.spanHasColours(6, 33, 40, kRed, kWhite));
  EXPECT_EQ(coloursAt(f.display.frameAt(settled), 6, 40), kHover);
}

TEST_F(ProgramRun, AfterAClickThePressedColoursStayUntilTheButtonIsReleased) {
  script.pointerOn(8, 45, 0).pointerOn(8, 45, 2).wait(200);
  const auto held = script.justBeforeNextStep();
  script.pointerOn(8, 45, 0);
  const auto released = script.justBeforeNextStep();
  EXPECT_EQ(f.run(), 0);

  const Grid& whileHeld = f.display.frameAt(held);
  EXPECT_EQ(textOf(whileHeld, 8, 41, 52), " Verborgen  ");  // the toggle is done and shown
  for (int c = 41; c <= 51; ++c) EXPECT_EQ(coloursAt(whileHeld, 8, c), kPressed) << "column " << c;
  for (int c = 41; c <= 51; ++c) EXPECT_EQ(coloursAt(f.display.frameAt(released), 8, c), kHover) << "column " << c;
  expectSector0(f, typicalWith(entries({0x80, 0x07, 0x00, 0x1C, 0x00, 0x1F, 0x00, 0x83})));
}

TEST_F(ProgramRun, TitleAndFooterStayAsDrawnThroughManyCycles) {
  for (int i = 0; i < 12; ++i) {
    script.key(' ').arrow(i % 2 == 0 ? kScanRight : kScanLeft).hover(4 + 2 * (i % 4), 45).click(6, 35);
    script.arrow(kScanDown).arrow(kScanDown).arrow(kScanDown).arrow(kScanDown).arrow(kScanUp);
  }
  EXPECT_EQ(f.run(), 0);

  ASSERT_GT(f.display.frames().size(), 24u);
  const ExpectedScreen fixed = fixedRows();
  for (const auto& frame : f.display.frames()) {
    for (int row : {1, 25}) {
      ASSERT_EQ(textOf(frame.grid, row, 1, kColumns), textOf(fixed.grid(), row, 1, kColumns)) << "at " << frame.at;
      for (int c = 1; c <= kColumns; ++c)
        ASSERT_EQ(coloursAt(frame.grid, row, c), coloursOf(kWhite, kRed)) << "at " << frame.at;
    }
    for (int row : {2, 3}) ASSERT_EQ(textOf(frame.grid, row, 1, kColumns), std::string(kColumns, ' '));
  }
  EXPECT_EQ(textOf(f.screen.grid(), 25, 1, kColumns), texts::kFooter);
  EXPECT_EQ(textOf(f.screen.grid(), 2, 1, kColumns), std::string(kColumns, ' '));
}

TEST_F(ProgramRun, AClickInTheStopAreaEndsAtOnce) {
  const struct {
    int column;
    bool ends;
  } cases[] = {{66, true}, {80, true}, {65, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "click on (25, " << c.column << ")");
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    run.display.click(25, c.column, 1).key(' ');

    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(successfulWritesOfSector0(run.drive), c.ends ? 0 : 1);  // the Space afterwards toggles
    EXPECT_EQ(run.display.scriptDone(), !c.ends);
  }
}

TEST_F(ProgramRun, AButtonDownInThePassThatReadEscActivatesAndTheProgramGoesOn) {
  script.hover(6, 35).key('\x1b').atTheSameMoment().pointerOn(6, 35, 1).pointerOn(6, 35, 0);
  // The pointer leaves, so that it does not pull the selection back onto the state button.
  script.pointerAway().arrow(kScanRight).key(' ');
  EXPECT_EQ(f.run(), 0);
  expectSector0(f, typicalWith(entries({0x00, 0x07, 0x80, 0x0C, 0x00, 0x0F, 0x00, 0x83})));
}

TEST_F(ProgramRun, TheCloseRequestIsIgnored) {
  script.key(kCloseRequestKey).wait(30).key(kCloseRequestKey);
  script.key(' ');
  EXPECT_EQ(f.run(), 0);
  EXPECT_TRUE(f.display.scriptDone());
  EXPECT_EQ(successfulWritesOfSector0(f.drive), 1);  // the Space's toggle, nothing for the close requests
  expectSector0(f, typicalWith(entries({0x00, 0x07, 0x00, 0x1C, 0x00, 0x0F, 0x00, 0x83})));
}

TEST_F(ProgramRun, AFailedToggleWriteKeepsTheOldMbrShownAndSaysSoUntilTheNextKeyOrClick) {
  const struct {
    const char* name;
    void (*activate)(Script&);
    void (*next)(Script&);
  } cases[] = {
      {"Space, then an arrow key", [](Script& s) { s.key(' '); }, [](Script& s) { s.arrow(kScanDown); }},
      {"click, then a key", [](Script& s) { s.click(8, 45); }, [](Script& s) { s.key('x'); }},
      {"Enter, then a click elsewhere", [](Script& s) { s.key('\r'); }, [](Script& s) { s.click(20, 70, 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture run;
    run.putSector(0, typicalMbr());
    run.drive.failWrites = {0};
    Script s(run.display);
    c.activate(s);
    s.hover(11, 70).hover(12, 70).wait(30);  // hovering does not erase it
    const auto shown = s.justBeforeNextStep();
    c.next(s);
    s.wait(30);
    const auto erased = s.justBeforeNextStep();

    EXPECT_EQ(run.run(), 0);

    expectSector0(run, typicalMbr());
    EXPECT_EQ(run.state.shownMbr.bytes(), typicalMbr());
    EXPECT_EQ(successfulWritesOfSector0(run.drive), 0);
    const Grid& withMessage = run.display.frameAt(shown);
    EXPECT_EQ(textOf(withMessage, 19, 18, 35), kWriteFailed);
    for (int col = 18; col <= 35; ++col) EXPECT_EQ(coloursAt(withMessage, 19, col), kNormal) << "column " << col;
    EXPECT_EQ(textOf(withMessage, 4, 34, 41), "Aktief  ");  // the disk's MBR, not the failed edit
    EXPECT_EQ(textOf(withMessage, 8, 42, 52), "Zichtbaar  ");
    EXPECT_EQ(textOf(run.display.frameAt(erased), 19, 18, 35), std::string(18, ' '));
  }
}

}  // namespace
}  // namespace vastrel
