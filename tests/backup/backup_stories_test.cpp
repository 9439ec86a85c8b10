// SPDX-License-Identifier: GPL-3.0-or-later
// Whole scripted runs of the program on an in-memory drive: an empty area is
// initialised, a foreign one refused, seven backups rotate, and restores are
// answered every way, move the area, or end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "screen/partition_rows.h"
#include "support/screen_texts.h"

namespace vastrel::testing {
namespace {

// Hands out the given times one after the other, the last one from then on.
class SequenceClock : public Clock {
 public:
  explicit SequenceClock(std::vector<LocalDateTime> times) : times_(std::move(times)) {}
  LocalDateTime now() override {
    const LocalDateTime time = times_.at(next_);
    if (next_ + 1 < times_.size()) ++next_;
    return time;
  }

 private:
  std::vector<LocalDateTime> times_;
  std::size_t next_ = 0;
};

bool gridShows(const Grid& grid, int row, int column, std::string_view text) {
  return textOf(grid, row, column, column + static_cast<int>(text.size()) - 1) == text;
}

// Two MBRs that a backup may hold, both with the first partition at 2048.
Sector secondEntryActive() {
  return makeMbr({0x00, 0x07, 2048, 8388608}, {0x80, 0x1C, 8390656, 4194304}, {0x00, 0x0F, 12584960, 20971520});
}
Sector firstEntryHidden() { return makeMbr({0x80, 0x17, 2048, 8388608}, {0x00, 0x0C, 8390656, 4194304}); }

class BackupStoryTest : public ::testing::Test {
 protected:
  BackupStoryTest() { f.putSector(0, mbr); }

  // Two backups: slot 1 (row 15) and slot 2 (row 13).
  void putTwoBackups() {
    f.putSector(kIndex, indexSector(2));
    f.putSector(slotSector(1), firstEntryHidden());
    f.putSector(slotSector(2), secondEntryActive());
  }
  std::size_t firstLogEntryAfterWriteOfSectorZero() const {
    for (std::size_t i = 0; i < f.drive.log.size(); ++i) {
      if (f.drive.log[i].write && f.drive.log[i].sector == 0) return i + 1;
    }
    return f.drive.log.size();
  }

  ProgramFixture f;
  Script script{f.display};
  const Sector mbr = typicalMbr();
};

TEST_F(BackupStoryTest, AnEmptyAreaIsInitialisedAndShownEmpty) {
  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(0));
  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{kIndex});
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(0)), "");
}

TEST_F(BackupStoryTest, AForeignAreaIsRefusedAndNothingOfTheStoreActs) {
  Sector foreign{};
  foreign[300] = 0x42;
  f.putSector(slotSector(3), foreign);
  script.click(13, 5).hover(13, 60);
  for (int i = 0; i < 4; ++i) script.arrow(kScanDown);  // from row 4 to row 10, then stays

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(panelDifferences(f.screen.grid(), noRoomLabels()), "");
  EXPECT_EQ(f.text(15, 7, 38), "Geen ruimte om backups te maken.");
  EXPECT_EQ(f.selectionShown(), (Span{10, 33, 40})) << "Down from row 10 stays";
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_EQ(f.sectorOnDisk(kIndex), Sector{});
  EXPECT_EQ(f.sectorOnDisk(slotSector(3)), foreign);
}

TEST_F(BackupStoryTest, DownFromTheVisibilityButtonOfRowTenStaysWhenThereIsNoRoom) {
  f.putSector(kIndex, patternSector(3));
  script.arrow(kScanRight);
  for (int i = 0; i < 5; ++i) script.arrow(kScanDown);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.selectionShown(), (Span{10, 41, 51}));
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
}

// Another program takes the lock, re-partitions (partition 1 now at 63) and
// makes a file system, which zeroes the old area, while a backup waits for
// the lock: "Schijf is bezet.". The next cycle would claim the old area from
// the MBR shown; under the lock sector 0 reads back changed, so nothing is
// written there, "Schijf gewijzigd." is shown and the new table with it; the
// area below 63 is then claimed.
TEST_F(BackupStoryTest, AnAreaIsNotClaimedFromATableThatIsNoLongerOnTheDisk) {
  f.putSector(kIndex, indexSector(1));
  f.putSector(slotSector(1), mbr);
  const Sector repartitioned = makeMbr({0x00, 0x83, 63, 200000});
  int locks = 0;
  f.drive.beforeLock = [&](MemoryDrive& d) {
    d.lockBusy = ++locks == 1;
    if (locks == 1) {
      putSectorOn(d, 0, repartitioned);
      for (std::int64_t s = slotSector(6); s <= kIndex; ++s) putSectorOn(d, s, Sector{});
    }
  };
  script.click(13, 5);
  const std::int64_t clickedAt = script.now();
  script.wait(100);

  EXPECT_EQ(f.run(), 0);

  for (const std::int64_t sector : f.drive.sectorsWritten()) {
    EXPECT_TRUE(sector >= 54 && sector <= 60) << "sector " << sector << " written";
  }
  EXPECT_EQ(f.sectorOnDisk(60), indexSector(0)) << "the area below 63 is claimed";
  EXPECT_EQ(f.sectorOnDisk(kIndex), Sector{});
  EXPECT_EQ(f.sectorOnDisk(0), repartitioned);
  const Grid& after = f.display.frameAt(clickedAt + 50);
  EXPECT_TRUE(gridShows(after, 19, 18, "Schijf gewijzigd.")) << textOf(after, 19, 1, 80);
  EXPECT_TRUE(gridShows(after, 6, 7, std::string(18, ' ') + "   0 GB  InAkt.  Zichtbaar"))
      << "entry 2 is empty now: " << textOf(after, 6, 1, 80);
  EXPECT_TRUE(gridShows(after, 13, 54, "< Geen backups >")) << textOf(after, 13, 1, 80);
}

// Another program re-partitions while the tool shows three backups: entry 1
// now starts past sector 2048 and entry 2 covers the old area. A toggle finds
// sector 0 changed ("Schijf gewijzigd."), and the next cycle shows the new
// table with its message on row 12: rows 13 to 23 then hold nothing of the
// old panel, only the message place with its text.
TEST_F(BackupStoryTest, AMessageOnRow12AfterAChangedDiskErasesTheOldPanel) {
  putAreaInUse(f.drive, 3);
  const Sector repartitioned = makeMbr({0x00, 0x07, 4096, 200000}, {0x00, 0x83, 63, 4033});
  f.drive.beforeLock = [&](MemoryDrive& d) { putSectorOn(d, 0, repartitioned); };
  script.click(6, 45);
  const std::int64_t waiting = script.now() + 50;
  script.wait(100).key(' ');

  EXPECT_EQ(f.run(), 0);

  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  const Grid& shown = f.display.frameAt(waiting);
  EXPECT_TRUE(gridShows(shown, 12, 1, "   Foute partitievermelding in het MBR aanwezig.")) << textOf(shown, 12, 1, 80);
  EXPECT_TRUE(gridShows(shown, 19, 18, "Schijf gewijzigd.")) << textOf(shown, 19, 1, 80);
  EXPECT_EQ(panelDifferences(shown, {{19, 18, "Schijf gewijzigd.", kRed}}), "");
}

// A drive that acknowledges every write of the index sector and keeps the old
// one (as failing USB sticks and fake-capacity cards do), under six backups:
// a new backup stops at its first write, which does not stay, and says so;
// the oldest backup, on row 23, still puts back the table saved under its
// date, not the one of the slot above it.
TEST_F(BackupStoryTest, ADriveThatDropsIndexWritesLeavesEveryDateOverItsTable) {
  putAreaInUse(f.drive, 6);
  f.drive.dropWrites = {kIndex};
  script.click(13, 5);
  const std::int64_t afterBackup = script.now() + 30;
  script.wait(60).click(23, 60).key('J');

  EXPECT_EQ(f.run(), 0);

  EXPECT_TRUE(gridShows(f.display.frameAt(afterBackup), 19, 18, "Schrijven mislukt."));
  for (int slot = 1; slot <= 6; ++slot) {
    EXPECT_TRUE(gridShows(f.display.frameAt(afterBackup), 13 + 2 * (6 - slot), 54, kDescriptions[slot - 1]))
        << "slot " << slot << " listed as before";
  }
  EXPECT_EQ(f.sectorOnDisk(0), slotContents(1)) << "the oldest backup's own table";
  for (int slot = 1; slot <= 6; ++slot) EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), slotContents(slot)) << slot;
}

// An outside lock (here shared, as udev or a listing holds it) keeps the
// empty area from being claimed at start-up: "Schijf is bezet." on a blank
// panel, not "Geen ruimte om backups te maken.", and the area is claimed and
// offered in a later cycle, once the lock is free.
TEST_F(BackupStoryTest, AnAreaThatCouldNotBeClaimedAtStartIsOfferedOnceTheLockIsFree) {
  int locks = 0;
  f.drive.beforeLock = [&](MemoryDrive& d) { d.lockBusy = ++locks == 1; };
  script.wait(50);
  const std::int64_t startedAt = script.now();
  script.click(6, 36);  // a toggle: the next cycle comes
  const std::int64_t toggledAt = script.now();
  script.wait(50);

  EXPECT_EQ(f.run(), 0);

  const Grid& busy = f.display.frameAt(startedAt);
  EXPECT_TRUE(gridShows(busy, 19, 18, "Schijf is bezet.")) << textOf(busy, 19, 1, 80);
  EXPECT_EQ(panelDifferences(busy, {}, true), "") << "a blank panel, no 'no room'";
  const Grid& later = f.display.frameAt(toggledAt + 40);
  EXPECT_EQ(panelDifferences(later, panelLabels(0)), "");
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(0));
  EXPECT_EQ(f.drive.sectorsWritten(), (std::vector<std::int64_t>{0, kIndex}));
}

// Another program holds the disk's lock for the first two seconds (virtual
// time) while nobody touches anything: "Schijf is bezet." on a blank panel;
// the program looks again about once a second without waiting for the lock
// (the screen stays live), and once the lock is free it claims the area,
// shows the panel and erases the message, with no key pressed. Waiting for
// the disk is the one state with a timed wait: afterwards none.
TEST_F(BackupStoryTest, ABusyLockAtStartIsTriedAgainAboutOnceASecondUntilItIsFree) {
  std::vector<std::int64_t> asked;
  std::vector<LockWait> waits;
  f.drive.beforeLock = [&](MemoryDrive& d) {
    asked.push_back(f.display.now());
    waits.push_back(*d.lastLockWait);
    d.lockBusy = f.display.now() < 2000;
  };
  script.wait(6000);

  EXPECT_EQ(f.run(), 0);

  const Grid& busy = f.display.frameAt(1500);
  EXPECT_TRUE(gridShows(busy, 19, 18, "Schijf is bezet.")) << textOf(busy, 19, 1, 80);
  EXPECT_EQ(panelDifferences(busy, {}, true), "") << "a blank panel";
  const Grid& later = f.display.frameAt(3500);
  EXPECT_EQ(panelDifferences(later, panelLabels(0)), "") << "the panel, and the message erased";
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(0));
  ASSERT_GE(asked.size(), 3u);
  ASSERT_LE(asked.size(), 4u) << "about once a second";
  EXPECT_EQ(waits.front(), LockWait::kAboutASecond);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_EQ(waits[i], LockWait::kNoWait) << "a look again does not wait";
    EXPECT_GE(asked[i] - asked[i - 1], 900);
    EXPECT_LE(asked[i] - asked[i - 1], 1100);
  }
  EXPECT_GE(asked.back(), 2000);
  EXPECT_LE(f.display.timedWaits(), static_cast<int>(asked.size()));
}

// Idle with the disk free, the program never waits with a time limit.
TEST_F(BackupStoryTest, IdleWithTheDiskFreeThereIsNoTimedWait) {
  putTwoBackups();
  script.wait(5000);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.display.timedWaits(), 0);
}

// Sector 0's four entries wiped (as dd if=/dev/zero seek=446 count=64 bs=1
// leaves them) over six backups at 2039..2045: the message on row 12, and
// under it the six backups found by their signature, newest on row 13, under
// the heading and no button; the partition rows are not offered (a click on
// one does nothing), nor a new backup. The keys reach the oldest, and Ja puts
// it back: sector 0 alone is written, and the next screen is the usual one.
TEST_F(BackupStoryTest, AWipedTableShowsTheSixBackupsFoundUnderTheMessage) {
  putAreaInUse(f.drive, 6);
  Sector wiped = mbr;
  std::fill(wiped.begin() + 446, wiped.begin() + 510, 0);
  f.putSector(0, wiped);
  f.putSector(slotSector(1), secondEntryActive());
  script.wait(30);
  const std::int64_t shownAt = script.now() - 1;
  script.click(4, 36).click(13, 5).wait(30);
  const std::int64_t clickedAt = script.now() - 1;
  script.pointerAway();
  for (int i = 0; i < 5; ++i) script.arrow(kScanDown);
  script.key('\r').arrow(kScanLeft).key('\r').wait(60);
  const std::int64_t restoredAt = script.now() - 1;

  EXPECT_EQ(f.run(), 0);

  const Grid& shown = f.display.frameAt(shownAt);
  EXPECT_TRUE(gridShows(shown, 12, 1, texts::kNoEntry)) << textOf(shown, 12, 1, 80);
  const Grid& clicked = f.display.frameAt(clickedAt);
  EXPECT_TRUE(gridShows(clicked, 13, 1, std::string(22, ' ') + "           Bestaande backups:  " + kDescriptions[5]))
      << "no button: " << textOf(clicked, 13, 1, 80);
  for (int slot = 1; slot <= 5; ++slot)
    EXPECT_TRUE(gridShows(clicked, 13 + 2 * (6 - slot), 54, kDescriptions[slot - 1]));
  EXPECT_TRUE(gridSpanHasColours(clicked, 13, 53, 70, kBlack, kLightGreen)) << "the newest selected";
  EXPECT_TRUE(gridSpanHasColours(clicked, 4, 34, 39, kRed, kWhite)) << "entry 1's state not offered";
  EXPECT_EQ(f.sectorOnDisk(0), secondEntryActive());
  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{0});
  const Grid& after = f.display.frameAt(restoredAt);
  EXPECT_TRUE(gridShows(after, 12, 1, std::string(80, ' ')));
  EXPECT_TRUE(gridShows(after, 13, 4, "Nieuwe backup maken"));
  EXPECT_TRUE(gridShows(after, 19, 18, "Backup teruggezet."));
}

// Under "Foute partitievermelding" (entry 1 starting past sector 2048) the
// six backups found by their signature; as one is put back, another program
// wipes the table: "Schijf gewijzigd.", and the next cycle's shorter message
// stands alone on row 12, nothing of the longer one's end after it.
TEST_F(BackupStoryTest, AShorterMessageOnRow12LeavesNothingOfTheLongerOneBefore) {
  putAreaInUse(f.drive, 6);
  f.putSector(0, makeMbr({0x00, 0x07, 4096, 200000}));
  Sector wiped = mbr;
  std::fill(wiped.begin() + 446, wiped.begin() + 510, 0);
  f.drive.beforeLock = [&](MemoryDrive& d) { putSectorOn(d, 0, wiped); };
  script.wait(30);
  const std::int64_t shownAt = script.now() - 1;
  script.key('\r').key('J').wait(30);
  const std::int64_t changedAt = script.now() - 1;

  EXPECT_EQ(f.run(), 0);

  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  const Grid& shown = f.display.frameAt(shownAt);
  EXPECT_TRUE(gridShows(shown, 12, 1, texts::kBadEntry)) << textOf(shown, 12, 1, 80);
  EXPECT_TRUE(gridShows(shown, 13, 54, kDescriptions[5])) << textOf(shown, 13, 1, 80);
  const Grid& changed = f.display.frameAt(changedAt);
  std::string row12(texts::kNoEntry);
  row12.resize(80, ' ');
  EXPECT_TRUE(gridShows(changed, 12, 1, row12)) << textOf(changed, 12, 1, 80);
  EXPECT_TRUE(gridShows(changed, 19, 18, "Schijf gewijzigd.")) << textOf(changed, 19, 1, 80);
  EXPECT_TRUE(gridShows(changed, 13, 54, kDescriptions[5])) << textOf(changed, 13, 1, 80);
}

// Two areas found by their signature: none is offered; the message alone,
// and a key ends the program, as without any.
TEST_F(BackupStoryTest, TwoAreasFoundByTheirSignatureOfferNone) {
  putAreaInUse(f.drive, 2);
  putAreaInUse(f.drive, 1, 1021);
  f.putSector(0, makeMbr({}, {}, {}, {}));
  script.wait(30).key('x');

  EXPECT_EQ(f.run(), 0);

  EXPECT_TRUE(gridShows(f.screen.grid(), 12, 1, texts::kNoEntry));
  EXPECT_EQ(panelDifferences(f.screen.grid(), {}), "");
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_LE(f.display.now(), 100) << "ended by the key";
}

TEST_F(BackupStoryTest, SevenBackupsKeepTheSixNewestByteForByte) {
  const std::vector<LocalDateTime> times = {{1, 1, 2010, 0, 5},    {2, 2, 2010, 1, 10}, {3, 3, 2011, 2, 15},
                                            {4, 4, 2012, 3, 20},   {5, 5, 2013, 4, 25}, {6, 6, 2014, 5, 30},
                                            {31, 12, 2015, 23, 59}};
  const std::vector<std::string> descriptions = {"01-01-2010 00:05", "02-02-2010 01:10", "03-03-2011 02:15",
                                                 "04-04-2012 03:20", "05-05-2013 04:25", "06-06-2014 05:30",
                                                 "31-12-2015 23:59"};
  SequenceClock clock(times);
  Session session{f.screen, f.drive, clock};
  // Between two backups the hidden bit of one entry flips, so that every
  // backup holds another MBR: state k is what backup k + 1 copies.
  const int flippedRows[] = {4, 6, 4, 8, 4, 6};
  std::vector<Sector> states = {mbr};
  for (int backup = 0; backup < 7; ++backup) {
    script.click(13, 5);
    if (backup == 6) break;
    const int row = flippedRows[backup];
    script.click(row, 45);
    Sector next = states.back();
    next[static_cast<std::size_t>(446 + 16 * (row / 2 - 2) + 4)] ^= 0x10;
    states.push_back(next);
  }

  EXPECT_EQ(runProgram(session), 0);

  const std::vector<std::string> kept(descriptions.begin() + 1, descriptions.end());
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(6, kept));
  for (int slot = 1; slot <= 6; ++slot) {
    EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), states[static_cast<std::size_t>(slot)]) << "slot " << slot;
  }
  EXPECT_EQ(f.sectorOnDisk(0), states.back());
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(6, kept)), "");
  EXPECT_EQ(f.text(13, 54, 69), "31-12-2015 23:59");
  EXPECT_EQ(f.text(23, 54, 69), "02-02-2010 01:10");
}

class RestoreAnswerStoryTest : public BackupStoryTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(RestoreAnswerStoryTest, SectorZeroChangesOnlyOnJa) {
  putTwoBackups();
  script.click(13, 60);  // row 13: the newest backup, slot 2
  const std::int64_t answeredAt = script.now();
  answerThenOpposite(script, GetParam());

  EXPECT_EQ(f.run(), 0);

  if (GetParam().yes) {
    EXPECT_EQ(f.sectorOnDisk(0), secondEntryActive());
    EXPECT_EQ(f.state.shownMbr.bytes(), secondEntryActive());
    EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{0});
  } else {
    EXPECT_EQ(f.sectorOnDisk(0), mbr);
    EXPECT_TRUE(f.drive.sectorsWritten().empty());
  }
  bool restoredShown = false;
  for (const auto& frame : f.display.frames()) {
    if (frame.at >= answeredAt && gridShows(frame.grid, 19, 18, "Backup teruggezet.")) restoredShown = true;
  }
  EXPECT_EQ(restoredShown, GetParam().yes);
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(2)) << "the list stays";
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(2)), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoreAnswerStoryTest, ::testing::ValuesIn(everyAnswer()),
                         [](const auto& info) { return info.param.name; });

TEST_F(BackupStoryTest, ARestoreByKeyboardAloneTakesTheSelectedRow) {
  putTwoBackups();
  for (int i = 0; i < 4; ++i) script.arrow(kScanDown);  // to the new-backup button
  script.arrow(kScanRight).arrow(kScanDown).key('\r');  // backup row 15: slot 1
  script.key('J');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.sectorOnDisk(0), firstEntryHidden());
  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{0});
}

TEST_F(BackupStoryTest, TheButtonThatOpenedTheDialogAnswersNothingUntilReleased) {
  putTwoBackups();
  // Pressed on backup row 13, dragged over Ja while held, released there:
  // the release leaves Ja highlighted, and Enter then says yes.
  script.hover(13, 60).pointerOn(13, 60, 1).pointerOn(14, 30, 1).wait(40);
  script.pointerOn(14, 30, 0).key('\r');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.sectorOnDisk(0), secondEntryActive());
}

TEST_F(BackupStoryTest, EscapeInTheDialogOnlyAnswersIt) {
  putTwoBackups();
  script.click(13, 60).key('\x1b').click(13, 5);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.sectorOnDisk(0), mbr);
  EXPECT_EQ(f.sectorOnDisk(kIndex)[13], '3') << "the backup made after the dialog";
  EXPECT_EQ(f.sectorOnDisk(slotSector(3)), mbr);
}

// What lies below the first partition that a restore moves to 1024.
struct MovedArea {
  std::string name;
  void (*put)(MemoryDrive&);
  std::vector<Label> panel;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const MovedArea& c, std::ostream* os) { *os << c.name; }

class MovedAreaStoryTest : public BackupStoryTest, public ::testing::WithParamInterface<MovedArea> {};

TEST_P(MovedAreaStoryTest, ARestoreThatMovesTheFirstPartitionMovesTheArea) {
  // The oldest of three backups (row 17) puts the first partition at 1024.
  const Sector movedMbr = makeMbr({0x80, 0x07, 1024, 8388608}, {0x00, 0x83, 8389632, 4194304});
  const std::int32_t movedIndex = 1021;
  putAreaInUse(f.drive, 3);
  f.putSector(slotSector(1), movedMbr);
  GetParam().put(f.drive);
  script.click(17, 60).key('J');
  const std::int64_t restoredAt = script.now();
  script.wait(60);
  const std::int64_t enterAt = script.now();
  script.key('\r');  // the backup row 17 is no longer listed

  EXPECT_EQ(f.run(), 0);

  // The restored sector 0 read back; then sector 1 and the area below 1024.
  const std::size_t afterRestore = firstLogEntryAfterWriteOfSectorZero();
  ASSERT_LT(afterRestore + 2, f.drive.log.size());
  EXPECT_EQ(f.drive.log[afterRestore], (MemoryDrive::Transfer{false, 0, true})) << "the write read back";
  EXPECT_EQ(f.drive.log[afterRestore + 1], (MemoryDrive::Transfer{false, kSectorOne, true})) << "no GPT";
  EXPECT_EQ(f.drive.log[afterRestore + 2], (MemoryDrive::Transfer{false, movedIndex - 6, true, 7}))
      << "looked for below 1024";
  for (std::size_t i = afterRestore; i < f.drive.log.size(); ++i) {
    const std::int64_t s = f.drive.log[i].sector;
    const bool slot = (s >= slotSector(6) && s < kIndex) || (s >= slotSector(6, movedIndex) && s < movedIndex);
    EXPECT_FALSE(slot && f.drive.log[i].write) << "transfer " << i << " writes slot sector " << s;
  }
  EXPECT_EQ(panelDifferences(f.screen.grid(), GetParam().panel), "");
  // The selection left the vanished row for the start selection before Enter.
  EXPECT_TRUE(gridSpanHasColours(f.display.frameAt(enterAt - 1), 4, 33, 40, kBlack, kLightGreen));
  EXPECT_EQ(f.state.selection.current, kStartSelection);
  for (const auto& frame : f.display.frames()) {
    if (frame.at > restoredAt + 10) {
      EXPECT_FALSE(gridShows(frame.grid, 12, 22, "   BackUp terugzetten.")) << "no dialog at " << frame.at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, MovedAreaStoryTest,
                         ::testing::Values(MovedArea{"OneBackupOfItsOwn",
                                                     [](MemoryDrive& d) {
                                                       putSectorOn(d, 1021, indexSector(1, {"21-02-2021 21:21"}));
                                                       putSectorOn(d, 1020, patternSector(55));
                                                     },
                                                     panelLabels(1, {"21-02-2021 21:21"})},
                                           MovedArea{"Foreign",
                                                     [](MemoryDrive& d) { putSectorOn(d, 1021, patternSector(77)); },
                                                     noRoomLabels()}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BackupStoryTest, TheDialogShadowShowsTheListedDescriptionsBeneathIt) {
  putTwoBackups();
  script.click(13, 60);
  const std::int64_t openAt = script.now();
  script.wait(60).key('N');

  EXPECT_EQ(f.run(), 0);

  const Grid& open = f.display.frameAt(openAt + 40);
  ASSERT_TRUE(gridShows(open, 12, 22, "   BackUp terugzetten. Zeker weten?   "));
  // Column 60 is the seventh character of each description.
  EXPECT_EQ(textOf(open, 13, 60, 60), kDescriptions[1].substr(6, 1));
  EXPECT_EQ(textOf(open, 15, 60, 60), kDescriptions[0].substr(6, 1));
  EXPECT_EQ(coloursAt(open, 13, 60), coloursOf(kBlack, kLightGrey));
  EXPECT_EQ(coloursAt(open, 15, 60), coloursOf(kBlack, kLightGrey));
  EXPECT_EQ(textOf(open, 13, 61, 69), kDescriptions[1].substr(7)) << "beside the shadow, unchanged";
}

struct UnusableStart {
  std::string name;
  std::uint32_t start;
  std::string_view message;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const UnusableStart& c, std::ostream* os) { *os << c.name; }

class RestoredStartStoryTest : public BackupStoryTest, public ::testing::WithParamInterface<UnusableStart> {};

// A restored table whose entry 1 places no area: the next cycle shows its
// message on row 12 and, under it, the backups of the area it came from,
// found by their signature, to put back only (no new-backup button, no
// partition row offered); putting back the older one brings back a table
// whose entry 1 points at the area, and the screen as usual, row 12 blank.
TEST_P(RestoredStartStoryTest, ShowsTheFirstStartMessageOverTheAreaFoundByItsSignature) {
  putTwoBackups();
  const Sector unusable = makeMbr({0x80, 0x07, GetParam().start, 1000});
  f.putSector(slotSector(2), unusable);
  script.click(13, 60).pointerAway().key('j');
  const std::int64_t restoredAt = script.now() + 30;
  script.wait(60).arrow(kScanUp).arrow(kScanDown).key('\r').key('j');
  const std::int64_t againAt = script.now() + 30;
  script.wait(60);

  EXPECT_EQ(f.run(), 0);

  const Grid& found = f.display.frameAt(restoredAt);
  EXPECT_TRUE(gridShows(found, 12, 1, GetParam().message)) << textOf(found, 12, 1, 80);
  EXPECT_TRUE(gridShows(found, 13, 1, std::string(22, ' ') + "           Bestaande backups:  " + kDescriptions[1]))
      << textOf(found, 13, 1, 80);
  EXPECT_TRUE(gridShows(found, 15, 54, kDescriptions[0]));
  EXPECT_TRUE(gridSpanHasColours(found, 13, 53, 70, kBlack, kLightGreen)) << "the selection on the row put back";
  EXPECT_EQ(f.sectorOnDisk(0), firstEntryHidden());
  const Grid& again = f.display.frameAt(againAt);
  EXPECT_TRUE(gridShows(again, 12, 1, std::string(80, ' '))) << textOf(again, 12, 1, 80);
  EXPECT_TRUE(gridShows(again, 13, 3, " Nieuwe backup maken           Bestaande backups:  " + kDescriptions[1]))
      << textOf(again, 13, 1, 80);
  EXPECT_TRUE(gridShows(again, 15, 54, kDescriptions[0]));
  EXPECT_EQ(f.drive.sectorsWritten(), (std::vector<std::int64_t>{0, 0})) << "sector 0 alone, twice";
}

INSTANTIATE_TEST_SUITE_P(Starts, RestoredStartStoryTest,
                         ::testing::Values(UnusableStart{"Zero", 0, texts::kNoEntry},
                                           UnusableStart{"Above2048", 2049, texts::kBadEntry}),
                         [](const auto& info) { return info.param.name; });

struct NextInput {
  std::string name;
  void (*give)(Script&);
  int pressedAfter;  // milliseconds from the start of the input to the key or button press
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const NextInput& c, std::ostream* os) { *os << c.name; }

class RestoredMessageStoryTest : public BackupStoryTest, public ::testing::WithParamInterface<NextInput> {};

TEST_P(RestoredMessageStoryTest, StaysUntilTheNextKeyOrClick) {
  putTwoBackups();
  script.click(13, 60).key('J');
  const std::int64_t restoredAt = script.now();
  script.wait(60).hover(6, 35).wait(60).hover(20, 10).wait(60);  // pointer moves do not erase it
  const std::int64_t pressedAt = script.now() + GetParam().pressedAfter;
  GetParam().give(script);
  script.wait(60);

  EXPECT_EQ(f.run(), 0);

  for (std::int64_t t : {restoredAt + 10, pressedAt - 2}) {
    const Grid& grid = f.display.frameAt(t);
    EXPECT_TRUE(gridShows(grid, 19, 18, "Backup teruggezet.")) << "at " << t;
    EXPECT_TRUE(gridSpanHasColours(grid, 19, 18, 35, kRed, kWhite)) << "at " << t;
  }
  EXPECT_TRUE(gridShows(f.display.frameAt(pressedAt + 10), 19, 18, std::string(18, ' ')));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RestoredMessageStoryTest,
                         ::testing::Values(NextInput{"ArrowKey", [](Script& s) { s.arrow(kScanUp); }, 0},
                                           NextInput{"IgnoredLetter", [](Script& s) { s.key('q'); }, 0},
                                           NextInput{"ClickOnNothing", [](Script& s) { s.click(20, 10); }, 12}),
                         [](const auto& info) { return info.param.name; });

// A backup whose slot was overwritten (no 0x55 0xAA at its end) is refused
// after Ja: sector 0 stays, "Backup beschadigd." stands on the message place
// until the next key, and the list stays as it was.
TEST_F(BackupStoryTest, ADamagedBackupIsNotPutBackAndSaysSoUntilTheNextKey) {
  putTwoBackups();
  Sector noise = patternSector(55);
  noise[510] = 0x12;
  f.putSector(slotSector(2), noise);  // row 13
  script.click(13, 60).key('J');
  const std::int64_t answeredAt = script.now();
  script.wait(60).hover(20, 10).wait(60);
  const std::int64_t keyAt = script.now();
  script.arrow(kScanUp).wait(60);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.sectorOnDisk(0), mbr);
  EXPECT_EQ(f.sectorOnDisk(slotSector(2)), noise);
  for (std::int64_t t : {answeredAt + 10, keyAt - 2}) {
    const Grid& grid = f.display.frameAt(t);
    EXPECT_TRUE(gridShows(grid, 19, 18, "Backup beschadigd.")) << "at " << t;
    EXPECT_TRUE(gridSpanHasColours(grid, 19, 18, 35, kRed, kWhite)) << "at " << t;
    EXPECT_TRUE(gridShows(grid, 13, 54, kDescriptions[1])) << "the list stays";
    EXPECT_TRUE(gridShows(grid, 15, 54, kDescriptions[0])) << "the list stays";
  }
  EXPECT_TRUE(gridShows(f.display.frameAt(keyAt + 10), 19, 18, std::string(18, ' ')));
  for (const auto& transfer : f.drive.log) EXPECT_FALSE(transfer.write) << "sector " << transfer.sector;
}

// A rotation cut short leaves the slot it was moving listed in transit (16
// blanks, no date). Clicks and letters on that row open no dialog and put
// nothing back; the next backup moves it down a slot like any other, and from
// slot 1 it drops out.
class InTransitStoryTest : public BackupStoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(InTransitStoryTest, ASlotInTransitIsNeverPutBackAndMovesDownWithTheNextBackup) {
  const int inTransit = GetParam();
  const int row = 11 + 2 * (7 - inTransit);
  std::vector<std::string> descriptions = kDescriptions;
  descriptions[static_cast<std::size_t>(inTransit - 1)] = std::string(16, ' ');
  putAreaInUse(f.drive, 6);
  f.putSector(kIndex, indexSector(6, descriptions));
  script.click(row, 60).key('J').click(row, 53, 2).key('j').click(row, 70).key('J');
  const std::int64_t beforeBackup = script.now();
  script.wait(60).click(13, 5).wait(60);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(panelDifferences(f.display.frameAt(beforeBackup), panelLabels(6, descriptions)), "");
  const std::vector<std::int64_t> written = f.drive.sectorsWritten();
  EXPECT_EQ(written.size(), 13u) << "the backup's writes, and none before it";
  EXPECT_EQ(std::count(written.begin(), written.end(), 0), 0) << "nothing put back";
  EXPECT_EQ(f.sectorOnDisk(0), mbr);
  std::vector<std::string> moved(descriptions.begin() + 1, descriptions.end());
  moved.push_back("07-03-2010 00:05");
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(6, moved));
  for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), slotContents(slot + 1));
  EXPECT_EQ(f.sectorOnDisk(slotSector(6)), mbr);
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(6, moved)), "");
}

INSTANTIATE_TEST_SUITE_P(Slots, InTransitStoryTest, ::testing::Values(1, 3, 6),
                         [](const auto& info) { return "Slot" + std::to_string(info.param); });

// The newest row is blank while its slot is in transit: Right from the
// new-backup button passes over it to row 15, so that Enter there puts back
// slot 5, the newest dated backup, and never the slot in transit.
TEST_F(BackupStoryTest, EnterAfterRightPastTheNewestRowInTransitPutsBackTheNextDatedOne) {
  std::vector<std::string> descriptions = kDescriptions;
  descriptions[5] = std::string(16, ' ');
  putAreaInUse(f.drive, 6);
  f.putSector(kIndex, indexSector(6, descriptions));
  f.putSector(slotSector(5), secondEntryActive());
  script.hover(13, 5).hover(20, 10).arrow(kScanRight).key('\r').key('J').wait(60);

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{0});
  EXPECT_EQ(f.sectorOnDisk(0), secondEntryActive());
  EXPECT_EQ(panelDifferences(f.screen.grid(), panelLabels(6, descriptions), true), "");
}

TEST_F(BackupStoryTest, PressedColoursFollowABackupButNotTheDialog) {
  putTwoBackups();
  const std::int64_t backupAt = script.now() + 12;  // the press of the click
  script.click(13, 5).wait(30);
  const std::int64_t answeredAt = script.now() + 36;  // after the click that opens the dialog
  script.click(13, 60).key('N').wait(30);

  EXPECT_EQ(f.run(), 0);

  // Pressed until the button is let go, then the hover colours.
  EXPECT_TRUE(gridSpanHasColours(f.display.frameAt(backupAt + 8), 13, 3, 23, kWhite, kRed));
  EXPECT_TRUE(gridSpanHasColours(f.display.frameAt(backupAt + 12 + 8), 13, 3, 23, kBlack, kLightGreen));
  // After the dialog the backup row is shown in the hover colours at once.
  EXPECT_TRUE(gridSpanHasColours(f.display.frameAt(answeredAt + 8), 13, 53, 70, kBlack, kLightGreen));
  for (const auto& frame : f.display.frames()) {
    if (frame.at > answeredAt) {
      EXPECT_FALSE(gridSpanHasColours(frame.grid, 13, 53, 70, kWhite, kRed)) << frame.at;
    }
  }
  EXPECT_EQ(f.sectorOnDisk(kIndex)[13], '3');
}

}  // namespace
}  // namespace vastrel::testing
