// SPDX-License-Identifier: GPL-3.0-or-later
// The backup panel on rows 13 to 23: the new-backup button, the heading and
// the list, or the no-room message; nothing of an earlier panel stays, except
// an action's message on row 19.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_fixture.h"
#include "screen/message_place.h"
#include "screen/selection_loop.h"

namespace vastrel::testing {
namespace {

// Rows 12 to 24 covered with a text that no panel draws.
void coverPanelRows(TextScreen& screen) {
  screen.setColors(kMagenta, kCyan);
  for (int row = 12; row <= 24; ++row) {
    screen.moveCursor(row, 1);
    screen.printText(std::string(kColumns, 'X'));
  }
  screen.setColors(kBlack, kWhite);
}

struct PanelCase {
  std::string name;
  bool noRoom;
  int count;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelTest : public BackupUnitTest, public ::testing::WithParamInterface<PanelCase> {
 protected:
  void show(bool noRoom, int count) {
    state.panel.shows = noRoom ? BackupPanel::Shows::kNoRoom : BackupPanel::Shows::kBackups;
    state.panel.index = BackupIndex(indexSector(count));
    drawBackupPanel(f.screen, state.panel, state.message);
  }
  std::vector<Label> expected(bool noRoom, int count) { return noRoom ? noRoomLabels() : panelLabels(count); }
};

TEST_P(PanelTest, RowsThirteenToTwentyThreeShowExactlyThePanel) {
  const PanelCase& c = GetParam();
  coverPanelRows(f.screen);

  show(c.noRoom, c.count);

  EXPECT_EQ(panelDifferences(f.screen.grid(), expected(c.noRoom, c.count), true), "");
  EXPECT_EQ(f.text(19, 18, 38), std::string(21, 'X')) << "the message place keeps what it shows";
  EXPECT_EQ(f.rowText(12), std::string(kColumns, 'X'));
  EXPECT_EQ(f.rowText(24), std::string(kColumns, 'X'));
  EXPECT_EQ(f.screen.foreground(), kBlack);
  EXPECT_EQ(f.screen.background(), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelTest,
                         ::testing::Values(PanelCase{"NoRoom", true, 0}, PanelCase{"NoRoomWithCountSet", true, 3},
                                           PanelCase{"NoBackups", false, 0}, PanelCase{"OneBackup", false, 1},
                                           PanelCase{"TwoBackups", false, 2}, PanelCase{"ThreeBackups", false, 3},
                                           PanelCase{"SixBackups", false, 6}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PanelTest, TheNewestBackupStandsBesideTheHeadingAndTheOldestAtTheBottom) {
  show(false, 6);

  EXPECT_EQ(f.text(13, 54, 69), "16-06-2006 06:00");
  EXPECT_EQ(f.text(23, 54, 69), "11-01-1991 01:10");
  EXPECT_TRUE(f.spanHasColours(23, 54, 69, kRed, kWhite));
  EXPECT_EQ(f.text(13, 3, 22), " Nieuwe backup maken");
  EXPECT_TRUE(f.spanHasColours(13, 3, 22, kRed, kWhite));
  EXPECT_TRUE(f.spanHasColours(13, 23, 53, kBlack, kWhite));
}

TEST_F(PanelTest, AShorterListOrTheNoRoomMessageLeavesNothingOfTheEarlierPanel) {
  const struct {
    bool noRoom;
    int count;
  } panels[] = {{false, 6}, {false, 1}, {true, 0}, {false, 0}, {false, 3}, {true, 0}, {false, 6}};
  for (const auto& panel : panels) {
    show(panel.noRoom, panel.count);
    EXPECT_EQ(panelDifferences(f.screen.grid(), expected(panel.noRoom, panel.count)), "")
        << "after the panel for " << (panel.noRoom ? "no room" : std::to_string(panel.count) + " backups");
  }
}

TEST_F(PanelTest, AnActionMessageOnRowNineteenStaysThroughTheNextPanel) {
  showActionMessage(f.screen, state.message, kRestoredMessage);

  show(false, 6);

  EXPECT_EQ(f.text(19, 18, 35), "Backup teruggezet.");
  EXPECT_TRUE(f.spanHasColours(19, 18, 35, kRed, kWhite));
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(6), true), "");
  EXPECT_EQ(f.text(19, 1, 17), std::string(17, ' '));
  EXPECT_EQ(f.text(19, 36, 53), std::string(18, ' '));
}

// The message the program's state says is drawn with every panel, over
// whatever the cells of the message place held; a place that says nothing
// is left as the last erase left it.
TEST_F(PanelTest, ThePanelDrawsTheMessageThePlaceSays) {
  coverPanelRows(f.screen);
  state.message.text = kDiskBusyMessage;

  show(false, 2);

  EXPECT_EQ(f.text(19, 18, 35), "Schijf is bezet.XX");
  EXPECT_TRUE(f.spanHasColours(19, 18, 33, kRed, kWhite));
  EXPECT_EQ(f.screen.foreground(), kBlack);
  EXPECT_EQ(f.screen.background(), kWhite);
}

// A message given while another stands replaces it whole: nothing of a
// longer one stays beside a shorter one, which the state alone knew was there.
TEST_F(PanelTest, AShorterMessageLeavesNothingOfTheLongerOne) {
  show(false, 2);
  showOutcome(f.screen, state.message, DiskOutcome::kBusy);
  showOutcome(f.screen, state.message, DiskOutcome::kReadFailed);

  EXPECT_EQ(f.text(19, 18, 35), "Lezen mislukt.    ");
  EXPECT_EQ(state.message.text, "Lezen mislukt.");

  eraseActionMessage(f.screen, state.message);
  show(false, 2);
  EXPECT_EQ(f.text(19, 18, 35), std::string(18, ' '));
  EXPECT_EQ(state.message.text, "");
}

struct ListedRow {
  bool noRoom;
  int count;
  int row;
  bool listed;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const ListedRow& c, std::ostream* os) {
  *os << (c.noRoom ? "NoRoom" : "") << "Count" << c.count << "Row" << c.row;
}

class ListedRowTest : public BackupUnitTest, public ::testing::WithParamInterface<ListedRow> {};

TEST_P(ListedRowTest, OnlyTheRowsOfTheCurrentListAreBackupRows) {
  state.panel.shows = GetParam().noRoom ? BackupPanel::Shows::kNoRoom : BackupPanel::Shows::kBackups;
  state.panel.index = BackupIndex(indexSector(GetParam().count));
  EXPECT_EQ(state.panel.listsRow(GetParam().row), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListedRowTest,
                         ::testing::Values(ListedRow{false, 0, 13, false}, ListedRow{false, 1, 13, true},
                                           ListedRow{false, 1, 15, false}, ListedRow{false, 3, 17, true},
                                           ListedRow{false, 3, 16, false}, ListedRow{false, 3, 19, false},
                                           ListedRow{false, 3, 11, false}, ListedRow{false, 6, 23, true},
                                           ListedRow{false, 6, 25, false}, ListedRow{false, 6, 14, false},
                                           ListedRow{true, 6, 13, false}, ListedRow{true, 3, 15, false}),
                         ::testing::PrintToStringParamName());

// A slot that the index lists in transit (16 blanks: a rotation was cut short
// while it moved that slot) holds no dated backup: its row is drawn blank, and
// neither the pointer nor the restore can take it, wherever it stands.
TEST_F(BackupUnitTest, ASlotListedInTransitIsDrawnBlankAndIsNoBackupRow) {
  for (int inTransit = 1; inTransit <= 6; ++inTransit) {
    SCOPED_TRACE("slot " + std::to_string(inTransit) + " in transit");
    std::vector<std::string> descriptions = kDescriptions;
    descriptions[static_cast<std::size_t>(inTransit - 1)] = std::string(16, ' ');
    openWhiteScreen(f.screen);
    state.panel.shows = BackupPanel::Shows::kBackups;
    state.panel.index = BackupIndex(indexSector(6, descriptions));

    drawBackupPanel(f.screen, state.panel, state.message);

    EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(6, descriptions)), "");
    for (int slot = 1; slot <= 6; ++slot) {
      const int row = 11 + 2 * (7 - slot);
      EXPECT_EQ(state.panel.listsRow(row), slot != inTransit) << "slot " << slot;
      EXPECT_EQ(hitTest(state.panel, row, 60).has_value(), slot != inTransit) << "slot " << slot;
    }
  }
}

}  // namespace
}  // namespace vastrel::testing
