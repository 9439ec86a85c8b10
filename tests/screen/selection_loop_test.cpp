// SPDX-License-Identifier: GPL-3.0-or-later
// The selection loop: hot spots, the hover, click and arrow rules, the three
// colour roles, the stop area and the keys that end the loop.
#include "screen/selection_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/backup_area.h"
#include "model/mbr.h"
#include "program/steps.h"
#include "screen/backup_panel.h"
#include "screen/layout.h"
#include "screen/message_place.h"
#include "screen/partition_rows.h"
#include "screen/text_screen.h"
#include "support/program_fixture.h"
#include "support/script.h"

namespace vastrel {
namespace {

using testing::coloursAt;
using testing::coloursOf;
using testing::ProgramFixture;
using testing::Script;
using testing::textOf;
using testing::typicalMbr;

// The backup area below the first partition (which starts at 2048, so the
// index sector is 2045) as the panel then shows it.
// The three with a slot in transit are what a rotation of six backups cut
// short leaves: one blank row among the dates.
enum class Panel { kNoBackups, kThreeBackups, kSixBackups, kNoRoom, kSlot3InTransit, kSlot6InTransit, kSlot1InTransit };

const char* nameOf(Panel panel) {
  switch (panel) {
    case Panel::kNoBackups:
      return "no backups";
    case Panel::kThreeBackups:
      return "three backups (rows 13, 15, 17)";
    case Panel::kSixBackups:
      return "six backups (rows 13 to 23)";
    case Panel::kNoRoom:
      return "no room";
    case Panel::kSlot3InTransit:
      return "six, slot 3 in transit (row 19 blank)";
    case Panel::kSlot6InTransit:
      return "six, slot 6 in transit (row 13 blank)";
    case Panel::kSlot1InTransit:
      return "six, slot 1 in transit (row 23 blank)";
  }
  return "";
}

constexpr std::int64_t kIndexSector = 2045;

Sector indexSectorWith(int count) {
  Sector index{};
  const std::string signature = "Vastrel-2010 ";
  std::copy(signature.begin(), signature.end(), index.begin());
  index[13] = static_cast<std::uint8_t>('0' + count);
  for (int k = 1; k <= count; ++k) {
    const std::string description = "0" + std::to_string(k) + "-03-2010 12:0" + std::to_string(k);
    std::copy(description.begin(), description.end(), index.begin() + 16 * k);
  }
  return index;
}

constexpr Span kState4{4, 33, 40};
constexpr Span kState6{6, 33, 40};
constexpr Span kState8{8, 33, 40};
constexpr Span kState10{10, 33, 40};
constexpr Span kVisibility4{4, 41, 51};
constexpr Span kVisibility6{6, 41, 51};
constexpr Span kVisibility8{8, 41, 51};
constexpr Span kVisibility10{10, 41, 51};
constexpr Span kNewBackup{13, 3, 23};
constexpr Span backupRow(int row) { return Span{row, 53, 70}; }

constexpr int kHover = coloursOf(kBlack, kLightGreen);
constexpr int kPressed = coloursOf(kWhite, kRed);
constexpr int kNormal = coloursOf(kRed, kWhite);

class SelectionLoop : public ::testing::Test {
 protected:
  // The screen as a main cycle draws it before its selection loop.
  // Each call starts a new program on a new drive, display and script.
  void drawScreen(Panel panel) {
    f = std::make_unique<ProgramFixture>();
    script = std::make_unique<Script>(f->display);
    f->putSector(0, typicalMbr());
    switch (panel) {
      case Panel::kNoBackups:
        f->putSector(kIndexSector, indexSectorWith(0));
        break;
      case Panel::kThreeBackups:
        f->putSector(kIndexSector, indexSectorWith(3));
        break;
      case Panel::kSixBackups:
        f->putSector(kIndexSector, indexSectorWith(6));
        break;
      case Panel::kNoRoom: {
        Sector foreign{};
        foreign[100] = 1;
        f->putSector(kIndexSector, foreign);
        break;
      }
      case Panel::kSlot3InTransit:
      case Panel::kSlot6InTransit:
      case Panel::kSlot1InTransit: {
        const int moving = panel == Panel::kSlot3InTransit ? 3 : panel == Panel::kSlot6InTransit ? 6 : 1;
        Sector index = indexSectorWith(6);
        std::fill_n(index.begin() + 16 * moving, 16, ' ');
        f->putSector(kIndexSector, index);
        break;
      }
    }
    f->state.shownMbr = Mbr(typicalMbr());
    f->screen.openTextScreen();
    f->screen.setColors(kBlack, kWhite);
    f->screen.clearScreen();
    f->screen.setColors(kWhite, kRed);
    f->screen.moveCursor(25, 1);
    f->screen.printText(" Activeer met muis, of kies met pijltoetsen en Spatie of Enter    Esc = stoppen ");
    f->screen.setColors(kBlack, kWhite);
    drawPartitionTable(f->screen, f->state.shownMbr);
    ASSERT_EQ(checkFirstPartitionStart(f->session, f->state), std::nullopt);
    prepareBackupArea(f->session, f->state);
    drawBackupPanel(f->screen, f->state.panel, f->state.message);
  }
  // Runs the loop: nothing when it returned a key (Esc included), the exit
  // status when the program ended inside it.
  std::optional<int> runLoop() {
    chosen = runSelectionLoop(f->screen, f->state.panel, f->state.selection, f->state.message);
    return chosen.key == kEscapeKey ? std::nullopt : chosen.end;
  }
  // The colours of a selection's cells in a frame, when they all agree; -1 otherwise.
  static int spanColours(const Grid& grid, const Span& s) {
    const int first = coloursAt(grid, s.row, s.firstColumn);
    for (int c = s.firstColumn; c <= s.lastColumn; ++c) {
      if (coloursAt(grid, s.row, c) != first) return -1;
    }
    return first;
  }
  const Grid& shownAt(std::int64_t t) const { return f->display.frameAt(t); }
  // Selects the hot spot drawn on `span` of the panel shown.
  void select(const Span& span) {
    for (const HotSpot& spot : kHotSpots) {
      if (spot.firstColumn != span.firstColumn || spot.lastColumn != span.lastColumn) continue;
      if (const std::optional<Selected> on = selectedOn(spot, span.row, f->state.panel.count())) {
        f->state.selection.current = *on;
        return;
      }
    }
    ADD_FAILURE() << "no hot spot of the panel shown is drawn on " << span;
  }
  // The cells of the hot spot under a cell, as hitTest finds it.
  std::optional<Span> hitSpan(int row, int column) const {
    const std::optional<Selected> hit = hitTest(f->state.panel, row, column);
    if (!hit) return std::nullopt;
    return spanOf(*hit, f->state.panel.count());
  }

  std::unique_ptr<ProgramFixture> f;
  std::unique_ptr<Script> script;
  Choice chosen;  // what the last loop ended with
};

// The hot spot table is what the drawing, the hit test and the selections
// agree on: every hot spot it offers stands over a label drawn in the
// colours of a hot spot at rest, from the cell after its first one to the one
// before its last, and a click there selects that hot spot.
TEST_F(SelectionLoop, EveryHotSpotOfTheTableStandsOverItsDrawnLabel) {
  drawScreen(Panel::kSixBackups);
  const Grid& grid = f->screen.grid();
  std::vector<Span> offered;
  for (const HotSpot& spot : kHotSpots) {
    for (int row = spot.firstRow; row <= spot.lastRow; row += spot.rowStep) {
      const int first = spot.firstColumn + 1, last = spot.lastColumn - 1;
      const Span cells{row, spot.firstColumn, spot.lastColumn};
      if (hitSpan(row, first) != cells) continue;
      offered.push_back(cells);
      EXPECT_EQ(hitSpan(row, last), cells) << "row " << row << " column " << last;
      EXPECT_NE(f->screen.cell(row, first).character, ' ') << "row " << row << " column " << first;
      EXPECT_NE(f->screen.cell(row, last).character, ' ') << "row " << row << " column " << last;
      for (int column = first; column <= last; ++column) {
        EXPECT_EQ(coloursAt(grid, row, column), kNormal) << "row " << row << " column " << column;
      }
    }
  }
  const std::vector<Span> expected{kState4,       kState6,       kState8,       kState10,      kVisibility4,
                                   kVisibility6,  kVisibility8,  kVisibility10, kNewBackup,    backupRow(13),
                                   backupRow(15), backupRow(17), backupRow(19), backupRow(21), backupRow(23)};
  EXPECT_EQ(offered, expected);
}

TEST_F(SelectionLoop, HitTestFindsTheHotSpotUnderACell) {
  struct Case {
    int row, column;
    // The hot spot found with no backups, three, six, and with no room.
    std::optional<Span> noBackups, three, six, noRoom;
  };
  const std::optional<Span> none;
  const Case cases[] = {
      {4, 32, none, none, none, none},
      {4, 33, kState4, kState4, kState4, kState4},
      {4, 40, kState4, kState4, kState4, kState4},
      {4, 41, kVisibility4, kVisibility4, kVisibility4, kVisibility4},
      {4, 51, kVisibility4, kVisibility4, kVisibility4, kVisibility4},
      {4, 52, none, none, none, none},
      {8, 37, kState8, kState8, kState8, kState8},
      {10, 33, kState10, kState10, kState10, kState10},
      {10, 51, kVisibility10, kVisibility10, kVisibility10, kVisibility10},
      {3, 35, none, none, none, none},
      {5, 35, none, none, none, none},
      {11, 45, none, none, none, none},
      {12, 35, none, none, none, none},
      {13, 2, none, none, none, none},
      {13, 3, kNewBackup, kNewBackup, kNewBackup, none},
      {13, 23, kNewBackup, kNewBackup, kNewBackup, none},
      {13, 24, none, none, none, none},
      {13, 52, none, none, none, none},
      {13, 53, none, backupRow(13), backupRow(13), none},
      {13, 70, none, backupRow(13), backupRow(13), none},
      {13, 71, none, none, none, none},
      {14, 60, none, none, none, none},
      {15, 3, none, none, none, none},
      {15, 60, none, backupRow(15), backupRow(15), none},
      {17, 53, none, backupRow(17), backupRow(17), none},
      {19, 60, none, none, backupRow(19), none},
      {23, 70, none, none, backupRow(23), none},
      {24, 60, none, none, none, none},
      {25, 70, none, none, none, none},  // the stop area is never a selection
      {0, 0, none, none, none, none},
      {1, 35, none, none, none, none},
  };
  const Panel panels[] = {Panel::kNoBackups, Panel::kThreeBackups, Panel::kSixBackups, Panel::kNoRoom};
  for (const Panel panel : panels) {
    drawScreen(panel);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << nameOf(panel) << ", cell (" << c.row << ", " << c.column << ")");
      const std::optional<Span>& expected = panel == Panel::kNoBackups      ? c.noBackups
                                            : panel == Panel::kThreeBackups ? c.three
                                            : panel == Panel::kSixBackups   ? c.six
                                                                            : c.noRoom;
      EXPECT_EQ(hitSpan(c.row, c.column), expected);
    }
  }
}

// What the panel offers is decided from its state alone: the partition
// rows' buttons where it offers them, the new-backup button where the area
// is this program's below entry 1, and a backup row where the index lists its
// slot with a date (not in transit), whatever the date's first character.
TEST(Offered, ComesFromThePanelsStateAlone) {
  Sector bytes = indexSectorWith(4);
  std::fill_n(bytes.begin() + 16 * 2, 16, ' ');  // slot 2 in transit
  const std::string odd = "<4-03-2010 12:04";    // another writer's, as found on a disk
  std::copy(odd.begin(), odd.end(), bytes.begin() + 16 * 4);
  bytes[16 * 3] = ' ';  // " 3-03-2010 12:03"
  const BackupIndex index(bytes);
  using Shows = BackupPanel::Shows;
  const BackupPanel backups{.shows = Shows::kBackups, .index = index};
  const BackupPanel found{.shows = Shows::kFound, .index = index, .entriesOffered = false};
  const BackupPanel noRoom{.shows = Shows::kNoRoom, .index = index};
  const BackupPanel waiting{.shows = Shows::kNothing, .index = index};
  const Selected toggle{Action::kToggleHidden, EntryNumber(3)};
  const Selected newBackup{Action::kNewBackup, std::monostate{}};
  const auto restore = [](SlotNumber slot) { return Selected{Action::kRestoreBackup, slot}; };
  struct Case {
    const char* name;
    Selected selected;
    bool backups, found, noRoom, waiting;  // offered on each panel
  };
  const Case cases[] = {
      {"a partition row's button", toggle, true, false, true, true},
      {"the new-backup button", newBackup, true, false, false, false},
      {"slot 1", restore(1), true, true, false, false},
      {"slot 2, in transit", restore(2), false, false, false, false},
      {"slot 3, a date after a blank", restore(3), true, true, false, false},
      {"slot 4, a date after a '<'", restore(4), true, true, false, false},
      {"slot 5, beyond the list", restore(5), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offered(backups, c.selected), c.backups) << "four backups";
    EXPECT_EQ(offered(found, c.selected), c.found) << "an area found by its signature";
    EXPECT_EQ(offered(noRoom, c.selected), c.noRoom) << "no room";
    EXPECT_EQ(offered(waiting, c.selected), c.waiting) << "waiting for a busy disk";
  }
  // The pointer takes the rows the panel offers: slot 4 on row 13, slot 3 on
  // row 15, not slot 2 on row 17.
  EXPECT_EQ(hitTest(backups, 13, 60), restore(4));
  EXPECT_EQ(hitTest(backups, 15, 53), restore(3));
  EXPECT_EQ(hitTest(backups, 17, 60), std::nullopt);
  EXPECT_EQ(hitTest(found, 13, 10), std::nullopt) << "no new-backup button over a found area";
}

TEST_F(SelectionLoop, FirstEntryShowsTheStartSelectionInHoverColours) {
  drawScreen(Panel::kNoBackups);
  const Grid before = f->screen.grid();
  script->wait(30);
  ASSERT_EQ(runLoop(), std::nullopt);

  const Grid& waiting = shownAt(script->justBeforeNextStep());
  EXPECT_EQ(spanColours(waiting, kState4), kHover);
  EXPECT_EQ(coloursAt(waiting, 4, 32), coloursOf(kBlack, kWhite));
  EXPECT_EQ(coloursAt(waiting, 4, 41), coloursOf(kRed, kWhite));
  EXPECT_EQ(textOf(waiting, 4, 33, 40), " Aktief ");
  // Only the selection changed colour while waiting.
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (row == 4 && column >= 33 && column <= 40) continue;
      ASSERT_EQ(waiting[static_cast<std::size_t>((row - 1) * kColumns + column - 1)],
                before[static_cast<std::size_t>((row - 1) * kColumns + column - 1)])
          << row << "," << column;
    }
  }
  // After the loop the selection is back in the normal colours.
  EXPECT_EQ(chosen.key, kEscapeKey);
  EXPECT_TRUE(f->spanHasColours(4, 33, 40, kRed, kWhite));
  EXPECT_EQ(f->selectionShown(), kState4);
}

TEST_F(SelectionLoop, HoverMovesTheSelectionAndUncoloursThePreviousOne) {
  drawScreen(Panel::kThreeBackups);
  script->hover(4, 34);
  const auto onRow4 = script->justBeforeNextStep();
  script->hover(6, 40);
  const auto onRow6 = script->justBeforeNextStep();
  script->hover(6, 45);
  const auto onVisibility6 = script->justBeforeNextStep();
  script->hover(9, 45);  // between the rows: no hot spot
  const auto between = script->justBeforeNextStep();
  script->pointerAway();
  const auto away = script->justBeforeNextStep();
  script->hover(15, 60);
  const auto onBackup15 = script->justBeforeNextStep();
  ASSERT_EQ(runLoop(), std::nullopt);

  EXPECT_EQ(spanColours(shownAt(onRow4), kState4), kHover);
  EXPECT_EQ(spanColours(shownAt(onRow6), kState6), kHover);
  EXPECT_EQ(spanColours(shownAt(onRow6), kState4), kNormal);
  EXPECT_EQ(spanColours(shownAt(onVisibility6), kVisibility6), kHover);
  EXPECT_EQ(spanColours(shownAt(onVisibility6), kState6), kNormal);
  for (const auto t : {between, away}) {
    SCOPED_TRACE(t == between ? "pointer off every hot spot" : "no usable pointer");
    EXPECT_EQ(spanColours(shownAt(t), kVisibility6), kHover);
    EXPECT_EQ(spanColours(shownAt(t), kState6), kNormal);
  }
  EXPECT_EQ(spanColours(shownAt(onBackup15), backupRow(15)), kHover);
  EXPECT_EQ(spanColours(shownAt(onBackup15), kVisibility6), kNormal);
  EXPECT_EQ(f->selectionShown(), backupRow(15));
  EXPECT_EQ(f->state.selection.previous, backupRow(15));
}

TEST_F(SelectionLoop, PointerOffEveryHotSpotKeepsTheSelection) {
  const struct {
    Panel panel;
    int row, column;
  } cases[] = {
      {Panel::kNoRoom, 13, 10},        // no new-backup button while there is no room
      {Panel::kNoBackups, 13, 60},     // "< Geen backups >"
      {Panel::kThreeBackups, 14, 60},  // between two listed backups
      {Panel::kThreeBackups, 19, 60},  // below the last listed backup
      {Panel::kNoBackups, 25, 70},     // the stop area
      {Panel::kNoBackups, 12, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << nameOf(c.panel) << ", pointer on (" << c.row << ", " << c.column << ")");
    drawScreen(c.panel);
    select(kVisibility8);
    script->hover(c.row, c.column);
    ASSERT_EQ(runLoop(), std::nullopt);
    EXPECT_EQ(f->selectionShown(), kVisibility8);
  }
}

TEST_F(SelectionLoop, AfterAnActivationByKeyTheEntryShowsThePressedColoursForOnePass) {
  struct Case {
    const char* name;
    Key key;  // as the previous cycle left it
    int firstColours;
  };
  const Case cases[] = {{"Space", kSpaceKey, kPressed},
                        {"Enter", kEnterKey, kPressed},
                        {"nothing", Key{}, kHover},
                        {"Esc", kEscapeKey, kHover},
                        {"up arrow", kUpKey, kHover}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawScreen(Panel::kNoBackups);
    select(kVisibility6);
    f->state.selection.lastKey = c.key;
    script->wait(30);
    const std::size_t framesBefore = f->display.frames().size();
    ASSERT_EQ(runLoop(), std::nullopt);

    const auto& frames = f->display.frames();
    ASSERT_GE(frames.size(), framesBefore + 1);
    EXPECT_EQ(spanColours(frames[framesBefore].grid, kVisibility6), c.firstColours);
    if (c.firstColours == kPressed) {
      ASSERT_GE(frames.size(), framesBefore + 2);
      const auto& first = frames[framesBefore];
      const auto& second = frames[framesBefore + 1];
      EXPECT_EQ(spanColours(second.grid, kVisibility6), kHover);
      EXPECT_EQ(second.at - first.at, kPollPauseMilliseconds);  // one pass
    }
  }
}

TEST_F(SelectionLoop, ActivationByClickShowsThePressedColoursUntilTheButtonIsReleased) {
  drawScreen(Panel::kNoBackups);
  select(kState8);
  f->state.selection.lastKey = kSpaceKey;
  // The button that activated the span is still down.
  script->pointerOn(8, 35, 1).wait(200);
  const auto held = script->justBeforeNextStep();
  script->pointerOn(8, 35, 0);
  const auto released = script->justBeforeNextStep();
  ASSERT_EQ(runLoop(), std::nullopt);

  EXPECT_EQ(spanColours(shownAt(held), kState8), kPressed);
  EXPECT_EQ(spanColours(shownAt(released), kState8), kHover);
  EXPECT_EQ(chosen.key, kEscapeKey);
}

TEST_F(SelectionLoop, SpaceAndEnterActivateAndEscEnds) {
  for (const Key key : {kSpaceKey, kEnterKey, kEscapeKey}) {
    SCOPED_TRACE(::testing::Message() << "key " << int{static_cast<unsigned char>(key.character())});
    drawScreen(Panel::kNoBackups);
    select(kVisibility10);
    f->display.setEscapeWhenDone(false);
    script->wait(20).key(key);
    ASSERT_EQ(runLoop(), std::nullopt);
    EXPECT_EQ(chosen.key, key);
    EXPECT_EQ(f->selectionShown(), kVisibility10);
    EXPECT_TRUE(f->spanHasColours(10, 41, 51, kRed, kWhite));
  }
}

TEST_F(SelectionLoop, OtherKeysAreReadAndIgnored) {
  drawScreen(Panel::kNoBackups);
  select(kVisibility6);
  const Key ignored[] = {Key::typed('a'),  Key::typed('J'),    Key::typed('n'),    kTabKey,
                         kCloseRequestKey, Key::extended(';'), Key::extended('G'), Key::typed('\xff')};
  for (const Key key : ignored) script->key(key);
  ASSERT_EQ(runLoop(), std::nullopt);
  EXPECT_TRUE(f->display.scriptDone());
  EXPECT_EQ(chosen.key, kEscapeKey);  // the Esc sent after the script, not one of the keys above
  EXPECT_EQ(f->selectionShown(), kVisibility6);
}

TEST_F(SelectionLoop, AClickOnAHotSpotActivatesItWithAnyButton) {
  struct Case {
    int row, column;
    Span spot;
  };
  const Case cases[] = {
      {4, 33, kState4},    {10, 40, kState10},   {6, 41, kVisibility6},   {8, 51, kVisibility8},
      {13, 3, kNewBackup}, {13, 23, kNewBackup}, {13, 53, backupRow(13)}, {17, 70, backupRow(17)},
  };
  for (const int buttons : {1, 2, 4, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "buttons " << buttons << " on (" << c.row << ", " << c.column << ")");
      drawScreen(Panel::kThreeBackups);
      select(kState6);
      f->display.setEscapeWhenDone(false);
      // Straight onto the spot with the button down: no hover pass before.
      script->wait(20).pointerOn(c.row, c.column, buttons).pointerOn(c.row, c.column, 0);
      ASSERT_EQ(runLoop(), std::nullopt);
      EXPECT_EQ(chosen.key, kSpaceKey);
      EXPECT_EQ(f->selectionShown(), c.spot);
    }
  }
}

TEST_F(SelectionLoop, AClickOutsideEveryHotSpotDoesNothing) {
  const struct {
    Panel panel;
    int row, column;
  } cases[] = {
      {Panel::kNoBackups, 5, 35},     {Panel::kNoBackups, 13, 30},    {Panel::kNoBackups, 13, 60},
      {Panel::kThreeBackups, 14, 60}, {Panel::kThreeBackups, 19, 60}, {Panel::kNoRoom, 13, 5},
      {Panel::kNoRoom, 15, 20},       {Panel::kNoBackups, 1, 40},     {Panel::kNoBackups, 25, 65},
      {Panel::kNoBackups, 25, 1},     {Panel::kNoBackups, 4, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << nameOf(c.panel) << ", click on (" << c.row << ", " << c.column << ")");
    drawScreen(c.panel);
    select(kState8);
    script->click(c.row, c.column, 1).click(c.row, c.column, 2);
    ASSERT_EQ(runLoop(), std::nullopt);
    EXPECT_EQ(chosen.key, kEscapeKey);  // only the Esc after the script ended the loop
    EXPECT_EQ(f->selectionShown(), kState8);
  }
}

TEST_F(SelectionLoop, AClickInTheStopAreaEndsTheProgram) {
  struct Case {
    int column;
    int buttons;
    bool ends;
  };
  const Case cases[] = {{66, 1, true}, {70, 2, true}, {80, 4, true}, {79, 1, true}, {65, 1, false}, {60, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "click on (25, " << c.column << ") with buttons " << c.buttons);
    drawScreen(Panel::kNoBackups);
    script->click(25, c.column, c.buttons).key(' ');
    const std::optional<int> status = runLoop();
    if (c.ends) {
      EXPECT_EQ(status, 0);
      EXPECT_FALSE(f->display.scriptDone());  // the Space after the click was never read
    } else {
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(chosen.key, kSpaceKey);
    }
  }
}

TEST_F(SelectionLoop, AButtonDownInThePassThatReadEscActivatesInstead) {
  drawScreen(Panel::kNoBackups);
  f->display.setEscapeWhenDone(false);
  script->hover(8, 45).key('\x1b').atTheSameMoment().pointerOn(8, 45, 1).pointerOn(8, 45, 0);
  ASSERT_EQ(runLoop(), std::nullopt);
  EXPECT_EQ(chosen.key, kSpaceKey);
  EXPECT_EQ(f->selectionShown(), kVisibility8);
}

TEST_F(SelectionLoop, ArrowKeysMoveTheSelectionByTheTableOfMoves) {
  struct Case {
    Span from;
    char arrow;
    Span noBackups, three, six, noRoom;  // where it lands on each panel
  };
  const Span b13 = backupRow(13), b15 = backupRow(15), b17 = backupRow(17), b19 = backupRow(19), b21 = backupRow(21),
             b23 = backupRow(23);
  const Case cases[] = {
      // State buttons.
      {kState4, kScanDown, kState6, kState6, kState6, kState6},
      {kState8, kScanDown, kState10, kState10, kState10, kState10},
      {kState10, kScanDown, kNewBackup, kNewBackup, kNewBackup, kState10},
      {kState4, kScanUp, kState4, kState4, kState4, kState4},
      {kState6, kScanUp, kState4, kState4, kState4, kState4},
      {kState10, kScanUp, kState8, kState8, kState8, kState8},
      {kState6, kScanLeft, kState6, kState6, kState6, kState6},
      {kState10, kScanLeft, kState10, kState10, kState10, kState10},
      {kState4, kScanRight, kVisibility4, kVisibility4, kVisibility4, kVisibility4},
      {kState10, kScanRight, kVisibility10, kVisibility10, kVisibility10, kVisibility10},
      // Visibility buttons.
      {kVisibility4, kScanDown, kVisibility6, kVisibility6, kVisibility6, kVisibility6},
      {kVisibility8, kScanDown, kVisibility10, kVisibility10, kVisibility10, kVisibility10},
      {kVisibility10, kScanDown, kVisibility10, b13, b13, kVisibility10},
      {kVisibility4, kScanUp, kVisibility4, kVisibility4, kVisibility4, kVisibility4},
      {kVisibility8, kScanUp, kVisibility6, kVisibility6, kVisibility6, kVisibility6},
      {kVisibility10, kScanUp, kVisibility8, kVisibility8, kVisibility8, kVisibility8},
      {kVisibility6, kScanLeft, kState6, kState6, kState6, kState6},
      {kVisibility10, kScanLeft, kState10, kState10, kState10, kState10},
      {kVisibility4, kScanRight, kVisibility4, kVisibility4, kVisibility4, kVisibility4},
      {kVisibility10, kScanRight, kVisibility10, kVisibility10, kVisibility10, kVisibility10},
  };
  // From the new-backup button and the backup rows (not offered with no room,
  // nor the backup rows without backups): only where the panel offers them.
  struct PanelCase {
    Panel panel;
    Span from;
    char arrow;
    Span to;
  };
  const PanelCase panelCases[] = {
      {Panel::kNoBackups, kNewBackup, kScanDown, kNewBackup},
      {Panel::kThreeBackups, kNewBackup, kScanDown, kNewBackup},
      {Panel::kNoBackups, kNewBackup, kScanUp, kState10},
      {Panel::kThreeBackups, kNewBackup, kScanUp, kState10},
      {Panel::kNoBackups, kNewBackup, kScanLeft, kNewBackup},
      {Panel::kNoBackups, kNewBackup, kScanRight, kNewBackup},
      {Panel::kThreeBackups, kNewBackup, kScanRight, b13},
      {Panel::kThreeBackups, b13, kScanDown, b15},
      {Panel::kThreeBackups, b15, kScanDown, b17},
      {Panel::kThreeBackups, b17, kScanDown, b17},  // the last listed backup
      {Panel::kSixBackups, b21, kScanDown, b23},
      {Panel::kSixBackups, b23, kScanDown, b23},  // row 25 column 54 is blank
      {Panel::kThreeBackups, b13, kScanUp, kVisibility10},
      {Panel::kThreeBackups, b17, kScanUp, b15},
      {Panel::kSixBackups, b23, kScanUp, b21},
      {Panel::kThreeBackups, b15, kScanLeft, kNewBackup},
      {Panel::kSixBackups, b23, kScanLeft, kNewBackup},
      {Panel::kThreeBackups, b15, kScanRight, b15},
      {Panel::kSixBackups, b13, kScanRight, b13},
      // A row in transit (blank: no backup to put back) is passed over to
      // the next dated row; where none follows, up leads on to the hot spot
      // above and down stays.
      {Panel::kSlot3InTransit, b17, kScanDown, b21},
      {Panel::kSlot3InTransit, b15, kScanDown, b17},
      {Panel::kSlot3InTransit, b21, kScanUp, b17},
      {Panel::kSlot3InTransit, b23, kScanUp, b21},
      {Panel::kSlot3InTransit, b21, kScanLeft, kNewBackup},
      {Panel::kSlot6InTransit, kNewBackup, kScanRight, b15},
      {Panel::kSlot6InTransit, kVisibility10, kScanDown, b15},
      {Panel::kSlot6InTransit, b15, kScanUp, kVisibility10},
      {Panel::kSlot6InTransit, b15, kScanDown, b17},
      {Panel::kSlot1InTransit, b21, kScanDown, b21},
      {Panel::kSlot1InTransit, b19, kScanDown, b21},
  };
  const auto check = [&](Panel panel, const Span& from, char arrow, const Span& to) {
    SCOPED_TRACE(::testing::Message() << nameOf(panel) << ", from " << from << ", arrow " << arrow);
    drawScreen(panel);
    select(from);
    script->arrow(arrow);
    ASSERT_EQ(runLoop(), std::nullopt);
    EXPECT_EQ(f->selectionShown(), to);
  };
  for (const Case& c : cases) {
    check(Panel::kNoBackups, c.from, c.arrow, c.noBackups);
    check(Panel::kThreeBackups, c.from, c.arrow, c.three);
    check(Panel::kSixBackups, c.from, c.arrow, c.six);
    check(Panel::kNoRoom, c.from, c.arrow, c.noRoom);
  }
  for (const PanelCase& c : panelCases) check(c.panel, c.from, c.arrow, c.to);
}

TEST_F(SelectionLoop, AnArrowMoveUncoloursTheSpanItLeaves) {
  drawScreen(Panel::kThreeBackups);
  script->arrow(kScanRight);
  const auto onVisibility4 = script->justBeforeNextStep();
  script->arrow(kScanDown).arrow(kScanDown).arrow(kScanDown).arrow(kScanDown);
  const auto onBackup13 = script->justBeforeNextStep();
  ASSERT_EQ(runLoop(), std::nullopt);

  EXPECT_EQ(spanColours(shownAt(onVisibility4), kVisibility4), kHover);
  EXPECT_EQ(spanColours(shownAt(onVisibility4), kState4), kNormal);
  const Grid& last = shownAt(onBackup13);
  EXPECT_EQ(spanColours(last, backupRow(13)), kHover);
  for (const Span& s : {kState4, kVisibility4, kVisibility6, kVisibility8, kVisibility10}) {
    EXPECT_EQ(spanColours(last, s), kNormal) << s;
  }
  EXPECT_EQ(f->state.selection.previous, Span{});  // keyboard moves leave it alone
}

// The selection is kept from one cycle to the next as what it stands for; a
// backup row keeps its place on the screen when the list changed under it
// since it was last shown (then standing for the slot listed there now), and
// one the panel no longer offers (no row there, no date, no room) goes back
// to the start.
TEST_F(SelectionLoop, ASelectionTheScreenNoLongerOffersGoesBackToTheStart) {
  constexpr Selected kNewBackupButton{Action::kNewBackup, std::monostate{}};
  constexpr auto restore = [](int slot) { return Selected{Action::kRestoreBackup, *SlotNumber::of(slot)}; };
  struct Case {
    Panel panel;
    Selected selection;
    std::optional<int> listed;  // the backups listed when it was last shown
    Span shown;
    Selected now;
  };
  const Case cases[] = {
      {Panel::kNoBackups, restore(2), 2, kState4, kStartSelection},      // row 13 of two
      {Panel::kThreeBackups, restore(1), 4, kState4, kStartSelection},   // row 19 of four
      {Panel::kThreeBackups, restore(1), 3, backupRow(17), restore(1)},  // the same list
      {Panel::kNoRoom, kNewBackupButton, std::nullopt, kState4, kStartSelection},
      {Panel::kNoRoom, restore(3), 3, kState4, kStartSelection},
      {Panel::kNoBackups, kNewBackupButton, std::nullopt, kNewBackup, kNewBackupButton},
      {Panel::kNoRoom, Selected{Action::kToggleHidden, EntryNumber(4)}, std::nullopt, kVisibility10,
       Selected{Action::kToggleHidden, EntryNumber(4)}},
      {Panel::kSixBackups, restore(2), 3, backupRow(15), restore(5)},               // row 15 of three
      {Panel::kThreeBackups, restore(5), 6, backupRow(15), restore(2)},             // row 15 of six
      {Panel::kThreeBackups, restore(2), std::nullopt, backupRow(15), restore(2)},  // not shown before
      {Panel::kSlot3InTransit, restore(3), 6, kState4, kStartSelection},            // no date on row 19
      {Panel::kSlot3InTransit, restore(2), 5, kState4, kStartSelection},            // row 19 of five: now slot 3's
      {Panel::kSlot3InTransit, restore(4), 6, backupRow(17), restore(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << nameOf(c.panel) << ", case " << (&c - cases));
    drawScreen(c.panel);
    f->state.selection.current = c.selection;
    f->state.selection.listed = c.listed;
    script->wait(20);
    const auto waiting = script->justBeforeNextStep();
    ASSERT_EQ(runLoop(), std::nullopt);
    EXPECT_EQ(f->selectionShown(), c.shown);
    EXPECT_TRUE(f->state.selection.current == c.now);
    EXPECT_EQ(spanColours(shownAt(waiting), c.shown), kHover);
  }
}

TEST_F(SelectionLoop, TheMessagePlaceIsErasedByTheNextKeyOrClickButNotByAHover) {
  struct Case {
    const char* name;
    void (*input)(Script&);
  };
  const Case cases[] = {
      {"an arrow key", [](Script& s) { s.arrow(kScanDown); }},
      {"an ignored key", [](Script& s) { s.key('x'); }},
      {"a click outside every hot spot", [](Script& s) { s.click(5, 5); }},
      {"a right click outside every hot spot", [](Script& s) { s.click(20, 60, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawScreen(Panel::kSixBackups);
    showActionMessage(f->screen, f->state.message, "Backup teruggezet.");
    script->hover(15, 60).hover(7, 60);
    const auto beforeInput = script->justBeforeNextStep();
    c.input(*script);
    script->wait(20);
    const auto afterInput = script->justBeforeNextStep();
    ASSERT_EQ(runLoop(), std::nullopt);

    EXPECT_EQ(textOf(shownAt(beforeInput), 19, 18, 35), "Backup teruggezet.");
    EXPECT_EQ(textOf(shownAt(afterInput), 19, 18, 35), std::string(18, ' '));
    EXPECT_EQ(f->state.message.text, "") << "the place says nothing any more";
    EXPECT_EQ(textOf(shownAt(afterInput), 19, 54, 69), "03-03-2010 12:03");  // the backup listed on row 19 stays
  }
}

}  // namespace
}  // namespace vastrel
