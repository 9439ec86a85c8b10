// SPDX-License-Identifier: GPL-3.0-or-later
// The four partition rows drawn from the MBR shown, and the check of the
// first partition start with its two messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "model/mbr.h"
#include "program/steps.h"
#include "screen/partition_rows.h"
#include "screen/text_screen.h"
#include "support/program_fixture.h"
#include "support/screen_texts.h"

namespace vastrel {
namespace {
using namespace texts;  // NOLINT

using testing::coloursOf;
using testing::Entry;
using testing::makeMbr;
using testing::ProgramFixture;

// A screen opened and cleared black on white, as start-up leaves it.
class PartitionRows : public ::testing::Test {
 protected:
  void SetUp() override {
    f.screen.openTextScreen();
    f.screen.setColors(kBlack, kWhite);
    f.screen.clearScreen();
  }
  void draw(const Sector& mbr) {
    f.state.shownMbr = Mbr(mbr);
    drawPartitionTable(f.screen, Mbr(mbr));
  }
  // Draws and checks; the status the program ended with, or nothing when the
  // check returned.
  std::optional<int> drawAndCheck(const Sector& mbr) {
    draw(mbr);
    return checkFirstPartitionStart(f.session, f.state);
  }

  ProgramFixture f;
};

// An MBR whose entry n (1..4) has the given fields and whose entry 1 starts at 2048.
Sector mbrWithEntry(int n, const Entry& entry) {
  Entry entries[4] = {{0x00, 0x07, 2048, 4096}, {}, {}, {}};
  entries[n - 1] = entry;
  if (n == 1 && entry.start == 0) entries[0].start = 2048;
  return makeMbr(entries[0], entries[1], entries[2], entries[3]);
}

TEST_F(PartitionRows, TypeByteGivesKindAndVisibilityLabels) {
  struct Case {
    std::uint8_t type;
    std::string_view kind;
    std::string_view visibility;
  };
  const Case cases[] = {
      {0x06, kPrimary, kVisible}, {0x07, kPrimary, kVisible}, {0x0B, kPrimary, kVisible},  {0x0C, kPrimary, kVisible},
      {0x0E, kPrimary, kVisible}, {0x16, kPrimary, kHidden},  {0x17, kPrimary, kHidden},   {0x1B, kPrimary, kHidden},
      {0x1C, kPrimary, kHidden},  {0x1E, kPrimary, kHidden},  {0x05, kExtended, kVisible}, {0x0F, kExtended, kVisible},
      {0x15, kExtended, kHidden}, {0x1F, kExtended, kHidden}, {0x00, kNoKind, kVisible},   {0x01, kNoKind, kVisible},
      {0x83, kNoKind, kVisible},  {0xEE, kNoKind, kVisible},  {0x86, kNoKind, kVisible},   {0x87, kNoKind, kVisible},
      {0x8F, kNoKind, kVisible},  {0x10, kNoKind, kHidden},   {0x93, kNoKind, kHidden},    {0xF7, kNoKind, kHidden},
      {0x1D, kNoKind, kHidden},   {0x04, kNoKind, kVisible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << int{c.type});
    draw(mbrWithEntry(2, {0x00, c.type, 1000, 0}));
    EXPECT_EQ(f.text(6, 7, 24), c.kind);
    EXPECT_EQ(f.text(6, 42, 52), c.visibility);
  }
}

TEST_F(PartitionRows, OnlyBootIndicator0x80ShowsAktief) {
  struct Case {
    std::uint8_t boot;
    std::string_view state;
  };
  const Case cases[] = {{0x80, texts::kActive}, {0x00, kInactive}, {0x01, kInactive},
                        {0x7F, kInactive},      {0x81, kInactive}, {0xFF, kInactive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "boot indicator 0x" << std::hex << int{c.boot});
    draw(mbrWithEntry(3, {c.boot, 0x07, 1000, 0}));
    EXPECT_EQ(f.text(8, 34, 41), c.state);
  }
}

TEST_F(PartitionRows, TwoActiveEntriesBothShowAktief) {
  draw(makeMbr({0x80, 0x07, 2048, 1}, {0x00, 0x07, 4096, 1}, {0x80, 0x0C, 8192, 1}, {0x81, 0x83, 9000, 1}));
  EXPECT_EQ(f.text(4, 34, 41), texts::kActive);
  EXPECT_EQ(f.text(6, 34, 41), kInactive);
  EXPECT_EQ(f.text(8, 34, 41), texts::kActive);
  EXPECT_EQ(f.text(10, 34, 41), kInactive);
}

TEST_F(PartitionRows, SizeIsTheUnsignedSectorCountInWholeGigabytes) {
  struct Case {
    std::uint32_t count;
    std::string_view shown;  // columns 25..33
  };
  const Case cases[] = {
      {0, "   0 GB  "},        {1, "   0 GB  "},           {2097151, "   0 GB  "},     {2097152, "   1 GB  "},
      {20971520, "  10 GB  "}, {0x7FFFFFFFu, "1023 GB  "}, {0x80000000u, "1024 GB  "}, {4294967295u, "2047 GB  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sector count " << c.count);
    draw(mbrWithEntry(4, {0x00, 0x83, 5000, c.count}));
    EXPECT_EQ(f.text(10, 25, 33), c.shown);
  }
}

TEST_F(PartitionRows, RowsShowEachEntryCellForCellInBlackAndRedOnWhite) {
  draw(makeMbr({0x80, 0x07, 2048, 8388608}, {0x00, 0x1C, 8390656, 4194304}, {0x00, 0x0F, 12584960, 20971520},
               {0x00, 0x83, 33556480, 4294967295u}));
  const std::string expected[] = {
      "   1  Primaire partitie    4 GB  Aktief  Zichtbaar  ",
      "   2  Primaire partitie    2 GB  InAkt.  Verborgen  ",
      "   3  Extended partitie   10 GB  InAkt.  Zichtbaar  ",
      "   4                    2047 GB  InAkt.  Zichtbaar  ",
  };
  for (int n = 1; n <= 4; ++n) {
    const int row = 2 * n + 2;
    SCOPED_TRACE(::testing::Message() << "row " << row);
    ASSERT_EQ(expected[n - 1].size(), 52u);
    EXPECT_EQ(f.text(row, 1, 52), expected[n - 1]);
    EXPECT_TRUE(f.spanHasColours(row, 1, 33, kBlack, kWhite));
    EXPECT_TRUE(f.spanHasColours(row, 34, 52, kRed, kWhite));
  }
  EXPECT_EQ(f.screen.cursorRow(), 11);
  EXPECT_EQ(f.screen.cursorColumn(), 1);
  EXPECT_EQ(f.screen.foreground(), kBlack);
  EXPECT_EQ(f.screen.background(), kWhite);
}

TEST_F(PartitionRows, NothingIsWrittenOutsideTheFourRowsOrBeyondColumn52) {
  f.screen.setColors(kGreen, kWhite);
  for (int row = 1; row <= kRows; ++row) {
    f.screen.moveCursor(row, 1);
    f.screen.printText(std::string(kColumns, static_cast<char>('a' + row - 1)));
  }
  f.screen.setColors(kBlack, kWhite);
  const Grid before = f.screen.grid();

  draw(makeMbr({0x80, 0x07, 2048, 8388608}, {0x00, 0x1C, 1, 1}, {0x00, 0x0F, 1, 1}, {0x00, 0x83, 1, 1}));

  for (int row = 1; row <= kRows; ++row) {
    const bool partitionRow = row >= 4 && row <= 10 && row % 2 == 0;
    for (int column = partitionRow ? 53 : 1; column <= kColumns; ++column) {
      ASSERT_EQ(f.screen.cell(row, column), before[static_cast<std::size_t>((row - 1) * kColumns + column - 1)])
          << "row " << row << ", column " << column;
    }
  }
}

TEST_F(PartitionRows, KindFieldIsBlankedWhenNoLabelApplies) {
  // A label left by an earlier MBR (as after a restore), and leftovers of any kind.
  draw(mbrWithEntry(2, {0x00, 0x07, 1000, 0}));
  ASSERT_EQ(f.text(6, 7, 24), kPrimary);
  f.screen.moveCursor(8, 7);
  f.screen.printText("leftover text here");

  draw(mbrWithEntry(2, {0x00, 0x83, 1000, 0}));
  EXPECT_EQ(f.text(6, 7, 24), kNoKind);
  EXPECT_EQ(f.text(8, 7, 24), kNoKind);
  EXPECT_TRUE(f.spanHasColours(6, 7, 24, kBlack, kWhite));
}

TEST_F(PartitionRows, AnAllZeroSectorShowsFourEmptyRows) {
  draw(Sector{});
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(::testing::Message() << "entry " << n);
    EXPECT_EQ(f.text(2 * n + 2, 1, 52), "   " + std::to_string(n) + "                       0 GB  InAkt.  Zichtbaar  ");
  }
}

TEST_F(PartitionRows, FirstPartitionStartFrom1To2048SetsTheIndexSectorNumber) {
  struct Case {
    std::uint32_t start;
    std::int32_t indexSector;
  };
  const Case cases[] = {{1, -2}, {9, 6}, {10, 7}, {63, 60}, {2047, 2044}, {2048, 2045}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.start);
    f.state.area = AreaPlace{12345};
    EXPECT_EQ(drawAndCheck(makeMbr({0x00, 0x07, c.start, 100})), std::nullopt);
    EXPECT_EQ(f.state.area.indexSector, c.indexSector);
    EXPECT_EQ(f.rowText(12), std::string(kColumns, ' '));
    EXPECT_EQ(f.display.now(), 0);  // no wait for a key
  }
}

struct RefusedStart {
  const char* name;
  Sector mbr;
  std::string_view message;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const RefusedStart& c, std::ostream* os) { *os << c.name; }

class FirstPartitionStartRefused : public PartitionRows, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(FirstPartitionStartRefused, ShowsItsMessageOnRow12WaitsForAKeyAndEndsWithStatus0) {
  const RefusedStart& c = GetParam();
  const int length = static_cast<int>(c.message.size());
  f.display.wait(300).key('x');

  EXPECT_EQ(drawAndCheck(c.mbr), 0);

  EXPECT_GE(f.display.now(), 300) << "ended before a key was pressed";
  EXPECT_EQ(f.text(12, 1, length), c.message);
  EXPECT_EQ(f.text(12, length + 1, kColumns), std::string(kColumns - c.message.size(), ' '));
  EXPECT_TRUE(f.spanHasColours(12, 1, length, kBlack, kWhite));
  EXPECT_EQ(f.rowText(11), std::string(kColumns, ' '));
  EXPECT_EQ(f.rowText(13), std::string(kColumns, ' '));
  EXPECT_EQ(f.text(4, 1, 4), "   1");  // the table stays visible while the program waits
  // What the user sees while the program waits is the message.
  EXPECT_EQ(testing::textOf(f.display.frameAt(299), 12, 1, length), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FirstPartitionStartRefused,
    ::testing::Values(RefusedStart{"Start0", makeMbr({0x80, 0x07, 0, 100}), kNoEntry},
                      RefusedStart{"Entry1EmptyEntry2InUse", makeMbr({}, {0x80, 0x07, 2048, 100}), kNoEntry},
                      RefusedStart{"AllZero", Sector{}, kNoEntry},
                      RefusedStart{"Start2049", makeMbr({0x80, 0x07, 2049, 100}), kBadEntry},
                      RefusedStart{"Start0x7FFFFFFF", makeMbr({0x80, 0x07, 0x7FFFFFFFu, 100}), kBadEntry},
                      RefusedStart{"Bytes00000080", makeMbr({0x80, 0x07, 0x80000000u, 100}), kBadEntry},
                      RefusedStart{"BytesFFFFFFFF", makeMbr({0x80, 0xEE, 0xFFFFFFFFu, 100}), kBadEntry},
                      RefusedStart{"Bytes00080080", makeMbr({0x80, 0x07, 0x80000800u, 100}), kBadEntry}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vastrel
