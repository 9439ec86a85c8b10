// SPDX-License-Identifier: GPL-3.0-or-later
// A drive of 4096-byte logical sectors, in memory: the sector numbers of the
// table and of the backup area count 4096-byte units, every write is one whole
// logical sector, the bytes of sector 0 after the MBR stay as they are, a slot
// holds the whole sector 0 and the index sector its 512 bytes and zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "disk/drive_steps.h"
#include "support/screen_texts.h"

namespace vastrel::testing {
namespace {

constexpr std::int64_t kLarge = 4096;
// 16 MiB: 4096 sectors of 4096 bytes.
constexpr std::int64_t kLargeSectors = 4096;
// Entry 1 at 1 MiB, as partitioning tools put it on such a disk: the index
// sector at 256 - 3.
constexpr std::int32_t kLargeStart = 256;
constexpr std::int32_t kLargeIndex = kLargeStart - 3;

using Bytes = std::vector<std::uint8_t>;
using Transfers = std::vector<MemoryDrive::Transfer>;
MemoryDrive::Transfer read(std::int64_t sector, int count = 1) { return {false, sector, true, count}; }
MemoryDrive::Transfer write(std::int64_t sector) { return {true, sector, true}; }

Sector largeMbr() {
  return makeMbr({0x80, 0x07, kLargeStart, 2097152},  // 8 GiB in 4096-byte sectors
                 {0x00, 0x0C, 2097408, 262144}, {0x00, 0x0F, 2359552, 4294967295u});
}

// 4096 bytes: `first` and then 3584 bytes of a pattern of `seed` (no zero).
Bytes logical(const Sector& first, int seed) {
  Bytes bytes(static_cast<std::size_t>(kLarge));
  std::copy(first.begin(), first.end(), bytes.begin());
  for (std::size_t i = kSectorSize; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(1 + (static_cast<std::size_t>(seed) * 53 + i * 7) % 251);
  }
  return bytes;
}
// `first` and zeros after it.
Bytes withZeros(const Sector& first) {
  Bytes bytes(static_cast<std::size_t>(kLarge), 0);
  std::copy(first.begin(), first.end(), bytes.begin());
  return bytes;
}

Bytes onDisk(const MemoryDrive& drive, std::int64_t number) {
  const auto bytes = drive.logicalSector(number);
  return Bytes(bytes.begin(), bytes.end());
}
void putOn(MemoryDrive& drive, std::int64_t number, const Bytes& bytes) {
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kLarge));
  std::copy(bytes.begin(), bytes.end(), drive.logicalSector(number).begin());
}

// An area in use at kLargeIndex: slot k holds slotContents(k) followed by a
// pattern of its own, so that each slot's whole sector is told apart.
void putLargeAreaInUse(MemoryDrive& drive, int count) {
  putOn(drive, kLargeIndex, withZeros(indexSector(count)));
  for (int slot = 1; slot <= count; ++slot) putOn(drive, kLargeIndex - slot, logical(slotContents(slot), 200 + slot));
}

class LargeSectorsTest : public ::testing::Test {
 protected:
  LargeSectorsTest() { putOn(f.drive, 0, logical(largeMbr(), 1)); }

  // The steps as the program runs them, on what the drive holds.
  MemoryDrive& drive() { return f.drive; }
  AreaFinding locate() { return locateArea(f.drive, Mbr(largeMbr())); }

  ProgramFixture f{kLargeSectors, kLarge};
};

TEST_F(LargeSectorsTest, TheScreenCountsSizesInTheDrivesSectorsInTheCellsOfA512ByteDisk) {
  // Entry 3's count of 2^32 - 1 sectors is 16383 GB: five digits, in the same cells.
  Script(f.display).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.text(4, 1, 41), "   1  Primaire partitie    8 GB  Aktief  ");
  EXPECT_EQ(f.text(6, 1, 41), "   2  Primaire partitie    1 GB  InAkt.  ");
  EXPECT_EQ(f.text(8, 1, 41), "   3  Extended partitie 16383 GB InAkt.  ");
  EXPECT_EQ(f.text(10, 1, 41), "   4                       0 GB  InAkt.  ");
  EXPECT_EQ(f.state.unit, SectorUnit::large());
}

// The program as a user drives it: a backup, a toggle, and the backup put
// back; sector 0 ends as it began, the bytes after the MBR never touched, and
// the slot holds the whole sector 0 as it stood.
TEST_F(LargeSectorsTest, ABackupAToggleAndARestoreByThePointer) {
  const Bytes before = onDisk(f.drive, 0);
  Script script(f.display);
  script.click(13, 6);
  const std::int64_t afterBackup = script.now() + 20;
  script.wait(40).click(6, 35);
  const std::int64_t afterToggle = script.now() + 20;
  script.wait(40).click(13, 60).key('J').wait(40);
  const std::int64_t afterRestore = script.justBeforeNextStep();
  script.key('\x1b');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(textOf(f.display.frameAt(afterBackup), 13, 54, 69), "07-03-2010 00:05");
  EXPECT_EQ(textOf(f.display.frameAt(afterToggle), 6, 34, 39), "Aktief");
  EXPECT_EQ(textOf(f.display.frameAt(afterToggle), 4, 34, 39), "InAkt.");
  EXPECT_EQ(onDisk(f.drive, 0), before);
  EXPECT_EQ(onDisk(f.drive, kLargeIndex - 1), before);
  EXPECT_EQ(f.text(4, 34, 39), "Aktief");
  EXPECT_EQ(textOf(f.display.frameAt(afterRestore), 19, 18, 35), std::string(texts::kRestored));
  // The claim, the backup (slot 1, then the index), the toggle and the
  // restore: every one a whole 4096-byte sector.
  EXPECT_EQ(f.drive.sectorsWritten(), (std::vector<std::int64_t>{kLargeIndex, kLargeIndex - 1, kLargeIndex, 0, 0}));
}

TEST_F(LargeSectorsTest, AnEmptyAreaIsClaimedWithTheIndexAndZerosInOneWholeSector) {
  Script(f.display).key('\x1b');

  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(onDisk(f.drive, kLargeIndex), withZeros(BackupIndex::initial().bytes()));
  // Sector 0, sector 1 (for a GPT header), the seven sectors of the area, all
  // counted in 4096-byte sectors; then the claim under the lock.
  const Transfers expected{
      read(0),          read(1), read(kLargeIndex - 6, 7), read(0), read(kLargeIndex - 6, 7), write(kLargeIndex),
      read(kLargeIndex)};
  EXPECT_EQ(f.drive.log, expected);
  EXPECT_EQ(f.text(13, 3, 53), std::string(texts::kButtonAndHeading));
}

TEST_F(LargeSectorsTest, AToggleWritesTheWholeSectorZeroWithTheBytesAfterTheMbrAsTheyWere) {
  const Bytes before = onDisk(f.drive, 0);
  const Mbr shown(largeMbr());
  const Edited edited = withActiveToggled(shown, 2);

  const MbrStep step = writeMbr(f.drive, shown, edited.mbr);

  EXPECT_EQ(step.outcome, DiskOutcome::kDone);
  Bytes expected = before;
  std::copy(edited.mbr.bytes().begin(), edited.mbr.bytes().end(), expected.begin());
  EXPECT_EQ(onDisk(f.drive, 0), expected);
  EXPECT_EQ(f.drive.log, (Transfers{read(0), write(0), read(0)}));
}

TEST_F(LargeSectorsTest, ABackupHoldsTheWholeSectorZeroAndTheIndexItsBytesAndZeros) {
  putLargeAreaInUse(f.drive, 2);
  const AreaFinding area = locate();
  ASSERT_EQ(area.state, AreaState::kUsable);
  ASSERT_EQ(area.count(), 2);
  f.clock.time = {1, 2, 2011, 0, 5};

  const BackupStep step = writeBackup(f.drive, f.clock, Mbr(largeMbr()), AreaPlace{kLargeIndex}, area.index);

  EXPECT_EQ(step.outcome, DiskOutcome::kDone);
  EXPECT_EQ(onDisk(f.drive, kLargeIndex - 3), onDisk(f.drive, 0));
  std::vector<std::string> descriptions = kDescriptions;
  descriptions[2] = "01-02-2011 00:05";
  EXPECT_EQ(onDisk(f.drive, kLargeIndex), withZeros(indexSector(3, descriptions)));
  for (int slot = 1; slot <= 2; ++slot) {
    EXPECT_EQ(onDisk(f.drive, kLargeIndex - slot), logical(slotContents(slot), 200 + slot)) << slot;
  }
}

// Six backups, and a seventh: each slot takes the whole sector of the slot
// above it, slot 6 the whole sector 0; every write is one sector of 4096
// bytes (the memory drive refuses any other), read back once it is made.
TEST_F(LargeSectorsTest, TheRotationOfAFullAreaMovesWholeSectors) {
  putLargeAreaInUse(f.drive, 6);
  const AreaFinding area = locate();
  ASSERT_EQ(area.count(), 6);
  std::vector<Bytes> slots;
  for (int slot = 1; slot <= 6; ++slot) slots.push_back(onDisk(f.drive, kLargeIndex - slot));
  f.drive.log.clear();

  const BackupStep step = writeBackup(f.drive, f.clock, Mbr(largeMbr()), AreaPlace{kLargeIndex}, area.index);

  ASSERT_EQ(step.outcome, DiskOutcome::kDone);
  for (int slot = 1; slot <= 5; ++slot) {
    EXPECT_EQ(onDisk(f.drive, kLargeIndex - slot), slots[static_cast<std::size_t>(slot)]) << slot;
  }
  EXPECT_EQ(onDisk(f.drive, kLargeIndex - 6), onDisk(f.drive, 0));
  const Bytes index = onDisk(f.drive, kLargeIndex);
  EXPECT_TRUE(std::all_of(index.begin() + kSectorSize, index.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(index[13], '6');
  int writes = 0;
  for (const MemoryDrive::Transfer& transfer : f.drive.log) {
    EXPECT_TRUE(transfer.succeeded);
    if (transfer.write) ++writes;
  }
  EXPECT_EQ(writes, 13);  // the index and slot k for k = 1 to 5, the index, slot 6, the index
}

TEST_F(LargeSectorsTest, ARestorePutsTheSlotsMbrBackAndKeepsTheRestOfSectorZero) {
  putLargeAreaInUse(f.drive, 3);
  const AreaFinding area = locate();
  const Bytes before = onDisk(f.drive, 0);

  const MbrStep step = restoreSlot(f.drive, Mbr(largeMbr()), AreaPlace{kLargeIndex}, area.index, 2);

  EXPECT_EQ(step.outcome, DiskOutcome::kRestored);
  EXPECT_EQ(step.mbr.bytes(), slotContents(2));
  Bytes expected = before;
  const Sector table = slotContents(2);
  std::copy(table.begin(), table.end(), expected.begin());
  EXPECT_EQ(onDisk(f.drive, 0), expected);
}

// What lies beyond the first 512 bytes counts: an index sector of this
// program holds zeros there, and an area is empty only when every byte is.
TEST_F(LargeSectorsTest, DataAfterTheFirst512BytesMakesAnAreaForeign) {
  {
    SCOPED_TRACE("the index sector");
    putOn(f.drive, kLargeIndex, logical(indexSector(1), 7));
    putOn(f.drive, kLargeIndex - 1, logical(slotContents(1), 8));
    const AreaFinding area = locate();
    EXPECT_EQ(area.state, AreaState::kForeign);
    EXPECT_EQ(area.reason, ForeignReason::kIndexTail);
  }
  {
    SCOPED_TRACE("a slot under an empty index");
    putOn(f.drive, kLargeIndex, Bytes(static_cast<std::size_t>(kLarge), 0));
    Bytes slot(static_cast<std::size_t>(kLarge), 0);
    slot.back() = 1;
    putOn(f.drive, kLargeIndex - 1, Bytes(static_cast<std::size_t>(kLarge), 0));
    putOn(f.drive, kLargeIndex - 4, slot);
    const AreaFinding area = locate();
    EXPECT_EQ(area.state, AreaState::kForeign);
    EXPECT_EQ(area.reason, ForeignReason::kSlotData);
    EXPECT_EQ(area.slotWithData, SlotNumber::of(4));
    f.drive.log.clear();
    EXPECT_EQ(claimEmptyArea(f.drive, Mbr(largeMbr()), AreaPlace{kLargeIndex}).outcome, DiskOutcome::kNotClaimed);
    EXPECT_TRUE(f.drive.sectorsWritten().empty());
  }
}

// Entry 1 gives no area (no start): the one found by its signature, its
// index and slots in 4096-byte sectors, in the first 32 MiB read at once.
TEST_F(LargeSectorsTest, AnAreaIsFoundByItsSignatureInTheDrivesSectors) {
  putLargeAreaInUse(f.drive, 2);
  const Sector noStart = makeMbr({0x00, 0x07, 0, 0});
  putOn(f.drive, 0, logical(noStart, 1));
  f.drive.log.clear();

  const AreaFinding area = locateArea(f.drive, Mbr(noStart));

  EXPECT_EQ(area.state, AreaState::kFound);
  EXPECT_EQ(area.indexSector, kLargeIndex);
  EXPECT_EQ(area.count(), 2);
  EXPECT_EQ(f.drive.log.back(), read(0, static_cast<int>(kLargeSectors)));
}

}  // namespace
}  // namespace vastrel::testing
