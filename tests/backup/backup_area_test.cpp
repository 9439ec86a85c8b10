// SPDX-License-Identifier: GPL-3.0-or-later
// Examining the backup area below the first partition: which states are
// usable, the one write (initialising an empty area), the count digit, where
// the area lies, and what a failed read does.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backup_fixture.h"

namespace vastrel::testing {
namespace {

using Transfers = std::vector<MemoryDrive::Transfer>;
MemoryDrive::Transfer read(std::int64_t sector) { return {false, sector, true}; }
// The seven sectors of the area below index sector `index`, in one transfer.
MemoryDrive::Transfer readArea(std::int64_t index) { return {false, index - 6, true, 7}; }
MemoryDrive::Transfer write(std::int64_t sector) { return {true, sector, true}; }

Sector withBytes(Sector sector, std::size_t at, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
  return sector;
}

struct AreaState {
  std::string name;
  std::function<void(MemoryDrive&)> put;
  bool noRoom = false;
  int count = 0;  // checked only when the area is usable
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const AreaState& c, std::ostream* os) { *os << c.name; }

Sector singleByte(std::size_t at, std::uint8_t value) {
  Sector sector{};
  sector[at] = value;
  return sector;
}

std::vector<AreaState> areaStates() {
  std::vector<AreaState> states = {
      {"Initialised", [](MemoryDrive& d) { putSectorOn(d, kIndex, indexSector(0)); }, false, 0},
      {"InUseWithOne", [](MemoryDrive& d) { putAreaInUse(d, 1); }, false, 1},
      {"InUseWithFive", [](MemoryDrive& d) { putAreaInUse(d, 5); }, false, 5},
      {"Full", [](MemoryDrive& d) { putAreaInUse(d, 6); }, false, 6},
      {"SignedIndexOverNonZeroSlots",
       [](MemoryDrive& d) {
         putSectorOn(d, kIndex, indexSector(2));
         for (int slot = 1; slot <= 6; ++slot) putSectorOn(d, slotSector(slot), patternSector(slot));
       },
       false, 2},
      {"SignatureWithZeroByteForBlank",
       [](MemoryDrive& d) {
         putSectorOn(d, kIndex,
                     withBytes({}, 0,
                               std::string_view("Vastrel-2010\0"
                                                "3",
                                                14)));
       },
       true},
      {"SignatureInLowerCase", [](MemoryDrive& d) { putSectorOn(d, kIndex, withBytes({}, 0, "vastrel-2010 3")); },
       true},
      {"SignatureInUpperCase", [](MemoryDrive& d) { putSectorOn(d, kIndex, withBytes({}, 0, "VASTREL-2010 3")); },
       true},
      {"OtherYearInSignature", [](MemoryDrive& d) { putSectorOn(d, kIndex, withBytes({}, 0, "Vastrel-2011 3")); },
       true},
      {"LastIndexByteOnly", [](MemoryDrive& d) { putSectorOn(d, kIndex, singleByte(511, 1)); }, true},
      {"ForeignSectorAsIndex", [](MemoryDrive& d) { putSectorOn(d, kIndex, patternSector(7)); }, true},
  };
  // A count byte this program never writes, digit or not: a backup made into
  // such an area would overwrite the slots it lists.
  for (const int byte : std::initializer_list<int>{'7', '8', '9', ' ', 0x00, 'A', 'a', '/', ':', 0xB3, 0xFF}) {
    char name[32];
    std::snprintf(name, sizeof name, "CountByte0x%02x", static_cast<unsigned>(byte));
    states.push_back({name,
                      [byte](MemoryDrive& d) {
                        Sector index = indexSector(3);
                        index[13] = static_cast<std::uint8_t>(byte);  // the count byte
                        putSectorOn(d, kIndex, index);
                        for (int slot = 1; slot <= 3; ++slot) putSectorOn(d, slotSector(slot), patternSector(slot));
                      },
                      true});
  }
  // An all-zero index sector above a slot that holds one non-zero byte.
  const std::size_t bytes[] = {0, 511, 255, 13, 1, 446};
  for (int slot = 1; slot <= 6; ++slot) {
    const std::size_t at = bytes[slot - 1];
    states.push_back({"ZeroIndexOverSlot" + std::to_string(slot) + "Byte" + std::to_string(at),
                      [slot, at](MemoryDrive& d) { putSectorOn(d, slotSector(slot), singleByte(at, 0x01)); }, true});
  }
  return states;
}

class AreaStateTest : public BackupUnitTest, public ::testing::WithParamInterface<AreaState> {};

TEST_P(AreaStateTest, JudgesTheAreaAndWritesNothing) {
  const AreaState& area = GetParam();
  area.put(f.drive);
  const std::vector<std::uint8_t> diskBefore = f.drive.bytes();

  prepareBackupArea(session, state);

  EXPECT_EQ(!state.panel.hasRoom(), area.noRoom);
  if (!area.noRoom) {
    EXPECT_EQ(state.panel.count(), area.count);
    EXPECT_EQ(state.panel.index.bytes(), sectorOf(f.drive, kIndex));
  }
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_TRUE(f.drive.bytes() == diskBefore);
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
  for (const auto& transfer : f.drive.log) {
    if (transfer.sector == kSectorOne) continue;    // read to rule out a GPT
    if (transfer == searchRead(f.drive)) continue;  // an area of ours elsewhere: none here
    EXPECT_GE(transfer.sector, slotSector(6)) << "outside the area";
    EXPECT_LE(transfer.sector + transfer.count - 1, kIndex) << "outside the area";
  }
}

INSTANTIATE_TEST_SUITE_P(States, AreaStateTest, ::testing::ValuesIn(areaStates()),
                         [](const auto& info) { return info.param.name; });

TEST_F(BackupUnitTest, AnEmptyAreaIsInitialisedWithTheIndexSectorAlone) {
  prepareBackupArea(session, state);

  EXPECT_TRUE(state.panel.hasRoom());
  EXPECT_EQ(state.panel.count(), 0);
  Sector initialised{};
  const std::string head = "Vastrel-2010 0";
  std::copy(head.begin(), head.end(), initialised.begin());  // and 498 zero bytes
  EXPECT_EQ(sectorOf(f.drive, kIndex), initialised);
  EXPECT_EQ(state.panel.index.bytes(), initialised);
  EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{kIndex});
  for (int slot = 1; slot <= 6; ++slot) EXPECT_EQ(sectorOf(f.drive, slotSector(slot)), Sector{}) << "slot " << slot;
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
}

TEST_F(BackupUnitTest, TheNextExaminationOfAnInitialisedAreaWritesNothing) {
  prepareBackupArea(session, state);
  f.drive.log.clear();

  prepareBackupArea(session, state);

  EXPECT_TRUE(state.panel.hasRoom());
  EXPECT_EQ(f.drive.log, (Transfers{read(kSectorOne), readArea(kIndex)}));
}

struct CountDigit {
  std::uint8_t byte;
  int count;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const CountDigit& c, std::ostream* os) { *os << "Byte0x" << std::hex << int{c.byte} << std::dec; }

class CountDigitTest : public BackupUnitTest, public ::testing::WithParamInterface<CountDigit> {};

TEST_P(CountDigitTest, ByteThirteenGivesTheCount) {
  Sector index = indexSector(6);
  index[13] = GetParam().byte;
  f.putSector(kIndex, index);

  prepareBackupArea(session, state);

  EXPECT_TRUE(state.panel.hasRoom());
  EXPECT_EQ(state.panel.count(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Digits, CountDigitTest,
                         ::testing::Values(CountDigit{'0', 0}, CountDigit{'1', 1}, CountDigit{'2', 2},
                                           CountDigit{'3', 3}, CountDigit{'4', 4}, CountDigit{'5', 5},
                                           CountDigit{'6', 6}),
                         ::testing::PrintToStringParamName());

// Where the area lies for a first partition start S: index S - 3, slots below.
struct Place {
  std::uint32_t start;
  bool usable;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const Place& c, std::ostream* os) { *os << "Start" << c.start; }

class AreaPlaceTest : public BackupUnitTest, public ::testing::WithParamInterface<Place> {};

TEST_P(AreaPlaceTest, TheAreaLiesBelowTheFirstPartition) {
  const Place place = GetParam();
  const Sector placedMbr = makeMbr({0x80, 0x07, place.start, 100000});
  f.putSector(0, placedMbr);
  state.shownMbr = Mbr(placedMbr);
  state.area = AreaPlace{static_cast<std::int32_t>(place.start) - 3};
  const std::int64_t index = state.area.indexSector;

  prepareBackupArea(session, state);

  EXPECT_EQ(!state.panel.hasRoom(), !place.usable);
  EXPECT_EQ(state.shownMbr.bytes(), placedMbr);
  EXPECT_EQ(f.sectorOnDisk(0), placedMbr);
  if (!place.usable) {
    EXPECT_EQ(f.drive.log, Transfers{searchRead(f.drive)}) << "nothing but the search for an area elsewhere";
    return;
  }
  // Sector 1 (no GPT header) and the seven sectors of the area in one
  // transfer; then, under the lock, sector 0, the seven again, the write and
  // its read-back.
  const Transfers expected = {read(kSectorOne), readArea(index), read(0), readArea(index), write(index), read(index)};
  EXPECT_EQ(f.drive.locksTaken, 1);
  EXPECT_FALSE(f.drive.lockHeld);
  EXPECT_EQ(f.drive.writesWithoutLock, 0);
  EXPECT_EQ(f.drive.log, expected);
}

INSTANTIATE_TEST_SUITE_P(Starts, AreaPlaceTest,
                         ::testing::Values(Place{10, true}, Place{11, true}, Place{2048, true}, Place{9, false},
                                           Place{4, false}, Place{1, false}),
                         [](const auto& info) { return "Start" + std::to_string(info.param.start); });

// A read that fails while an empty area is examined: transfer 0 is sector 1
// (the GPT header's place), 1 the area's seven sectors, then under the lock
// 2 sector 0 and 3 the seven again.
struct FailedRead {
  int transfer;
  bool half;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const FailedRead& c, std::ostream* os) { *os << "Transfer" << c.transfer << (c.half ? "Half" : ""); }

class FailedAreaReadTest : public BackupUnitTest, public ::testing::WithParamInterface<FailedRead> {};

TEST_P(FailedAreaReadTest, LeavesNoRoomAndWritesNothing) {
  faulty.failing = GetParam().transfer;
  faulty.half = GetParam().half;

  prepareBackupArea(session, state);

  ASSERT_GT(f.drive.log.size(), static_cast<std::size_t>(GetParam().transfer));
  EXPECT_FALSE(f.drive.log[static_cast<std::size_t>(GetParam().transfer)].succeeded);
  EXPECT_FALSE(state.panel.hasRoom());
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_EQ(f.sectorOnDisk(kIndex), Sector{});
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedAreaReadTest,
                         ::testing::Values(FailedRead{0, false}, FailedRead{0, true}, FailedRead{2, false},
                                           FailedRead{2, true}, FailedRead{3, false}, FailedRead{3, true}),
                         [](const auto& info) {
                           return "Transfer" + std::to_string(info.param.transfer) + (info.param.half ? "Half" : "");
                         });

// When the seven sectors of an area do not read in one transfer, each is read
// alone, and the area is judged from those; here they all read the second
// time, so the empty area is claimed.
TEST_F(BackupUnitTest, AnAreaThatDoesNotReadInOneIsReadSectorBySector) {
  faulty.failing = 1;

  prepareBackupArea(session, state);

  Transfers expected = {read(kSectorOne), {false, kIndex - 6, false, 7}, read(kIndex)};
  for (std::int64_t s = kIndex - 6; s < kIndex; ++s) expected.push_back(read(s));
  for (const auto& claim : {read(0), readArea(kIndex), write(kIndex), read(kIndex)}) expected.push_back(claim);
  EXPECT_EQ(f.drive.log, expected);
  EXPECT_TRUE(state.panel.hasRoom());
  EXPECT_EQ(f.sectorOnDisk(kIndex), indexSector(0));
}

// The one write that claims an empty area: when it fails, or does not stay
// (read back other than written), the area is not offered, so that no backup
// goes into a slot under an all-zero index.
TEST_F(BackupUnitTest, AFailedInitialisingWriteLeavesNoRoom) {
  for (const int fault : {0, 1, 2}) {
    SCOPED_TRACE(fault == 0 ? "not written" : fault == 1 ? "half written" : "acknowledged and dropped");
    faulty.failing = fault < 2 ? 4 : -1;  // after sector 1, the seven, then under the lock sector 0 and the seven
    faulty.half = fault == 1;
    faulty.restartCount();
    if (fault == 2) f.drive.dropWrites = {kIndex};
    putSectorOn(f.drive, kIndex, Sector{});
    f.drive.log.clear();

    prepareBackupArea(session, state);

    ASSERT_EQ(f.drive.log.size(), fault == 2 ? 6u : 5u);
    EXPECT_EQ(f.drive.log[4].write, true);
    EXPECT_EQ(f.drive.log[4].succeeded, fault == 2);
    EXPECT_FALSE(state.panel.hasRoom());
    EXPECT_EQ(state.shownMbr.bytes(), mbr);
    EXPECT_EQ(f.sectorOnDisk(kIndex) == Sector{}, fault != 1);
  }
}

TEST_F(BackupUnitTest, AFailedIndexReadRefusesAnAreaInUse) {
  putAreaInUse(f.drive, 3);
  f.drive.failReads.insert(kIndex);

  prepareBackupArea(session, state);

  EXPECT_FALSE(state.panel.hasRoom());
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
}

// An area that another partition or a GPT owns: refused like a foreign area,
// nothing of it read, nothing written. Entry 1 starts at 2048 in every case,
// so the area is sectors 2039..2045.
struct OwnedArea {
  std::string name;
  Entry other;  // entry 2
  bool refused = true;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const OwnedArea& c, std::ostream* os) { *os << c.name; }

std::vector<OwnedArea> ownedAreas() {
  return {
      // Partition 2 from sector 63 up to 2047, below partition 1.
      {"LinuxSwapBelowTheFirstPartition", {0x00, 0x82, 63, 1985}},
      {"CoversOnlyTheLowestSlot", {0x00, 0x83, 100, 1940}},      // 100 .. 2039
      {"EndsJustBelowTheArea", {0x00, 0x83, 100, 1939}, false},  // 100 .. 2038
      {"StartsAtTheIndexSector", {0x00, 0x83, 2045, 1}},
      {"StartsAboveTheIndexSector", {0x00, 0x83, 2046, 2}, false},
      {"ExtendedEntry", {0x00, 0x05, 2000, 40}},
      {"GptProtectiveEntry", {0x00, 0xEE, 1, 2044}},
      // Linux makes a partition of it all the same.
      {"EmptyTypeWithASize", {0x00, 0x00, 63, 1985}},
      {"TypeWithSizeZero", {0x00, 0x83, 2040, 0}, false},
      // start + size passes 2^32: in 32 bits it would wrap round to sector 255.
      {"EndBeyond32Bits", {0x00, 0x83, 0xFFFFFF00u, 0x200}, false},
      {"LargestEntryFromSectorOne", {0x00, 0x07, 1, 0xFFFFFFFFu}},
  };
}

class OwnedAreaTest : public BackupUnitTest, public ::testing::WithParamInterface<OwnedArea> {};

TEST_P(OwnedAreaTest, IsRefusedWithoutAReadOrAWrite) {
  const OwnedArea& area = GetParam();
  const Sector withOther = makeMbr({0x80, 0x07, 2048, 100000}, area.other);
  f.putSector(0, withOther);
  state.shownMbr = Mbr(withOther);

  prepareBackupArea(session, state);

  EXPECT_EQ(!state.panel.hasRoom(), area.refused);
  EXPECT_EQ(state.shownMbr.bytes(), withOther);
  if (area.refused) {
    EXPECT_EQ(f.drive.log, Transfers{searchRead(f.drive)}) << "nothing of the area but in the search elsewhere";
  } else {
    EXPECT_EQ(f.drive.sectorsWritten(), std::vector<std::int64_t>{kIndex}) << "the empty area is claimed";
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, OwnedAreaTest, ::testing::ValuesIn(ownedAreas()),
                         [](const auto& info) { return info.param.name; });

// Sector 1: a GPT header (or no way to tell) keeps the area below the first
// partition for the GPT; an area of ours is refused too, and stays untouched.
TEST_F(BackupUnitTest, AGptHeaderInSectorOneRefusesTheArea) {
  struct Case {
    std::string name;
    std::string_view sectorOne;
    bool readFails;
    bool refused;
  };
  const Case cases[] = {
      {"EFI PART", "EFI PART", false, true},
      {"signature with a changed byte", "EFI PARS", false, false},
      {"signature in lower case", "efi part", false, false},
      {"unreadable", "", true, true},
  };
  for (const Case& c : cases) {
    for (const int count : {0, 3}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(count) + " backups");
      for (int s = kIndex - 6; s <= kIndex; ++s) putSectorOn(f.drive, s, Sector{});
      if (count > 0) putAreaInUse(f.drive, count);
      Sector one = patternSector(40);
      std::copy(c.sectorOne.begin(), c.sectorOne.end(), one.begin());
      putSectorOn(f.drive, kSectorOne, one);
      f.drive.failReads.clear();
      if (c.readFails) f.drive.failReads.insert(kSectorOne);
      const std::vector<std::uint8_t> before = f.drive.bytes();
      f.drive.log.clear();

      prepareBackupArea(session, state);

      EXPECT_EQ(!state.panel.hasRoom(), c.refused);
      EXPECT_EQ(state.shownMbr.bytes(), mbr);
      if (c.refused) {
        EXPECT_EQ(f.drive.log, (Transfers{{false, kSectorOne, !c.readFails}}));
        EXPECT_TRUE(f.drive.bytes() == before);
      } else {
        EXPECT_EQ(state.panel.count(), count);
      }
    }
  }
}

// The empty area is claimed only when it still reads empty under the lock.
TEST_F(BackupUnitTest, AnAreaWrittenBeforeTheLockIsNotClaimed) {
  for (const int sector : {kIndex, static_cast<int>(slotSector(1)), static_cast<int>(slotSector(6))}) {
    SCOPED_TRACE("sector " + std::to_string(sector) + " written from outside");
    for (int s = kIndex - 6; s <= kIndex; ++s) putSectorOn(f.drive, s, Sector{});
    f.drive.beforeLock = [sector](MemoryDrive& d) { d.sector(sector)[300] = 0x41; };
    const std::vector<std::uint8_t> expected = [&] {
      MemoryDrive copy = f.drive;
      copy.sector(sector)[300] = 0x41;
      return copy.bytes();
    }();

    prepareBackupArea(session, state);

    EXPECT_FALSE(state.panel.hasRoom());
    EXPECT_TRUE(f.drive.bytes() == expected) << "nothing written";
    EXPECT_FALSE(f.drive.lockHeld);
    EXPECT_EQ(state.shownMbr.bytes(), mbr);
    EXPECT_EQ(f.text(19, 18, 35), std::string(18, ' ')) << "no message";
  }
}

// The area was located from the MBR shown: when sector 0 holds another one
// by the time the lock is held (re-partitioned meanwhile), the seven sectors
// may be anyone's, and nothing is claimed.
TEST_F(BackupUnitTest, AnEmptyAreaIsClaimedOnlyWhileSectorZeroHoldsTheMbrShown) {
  const Sector repartitioned = makeMbr({0x00, 0x83, 63, 200000});
  f.drive.beforeLock = [&](MemoryDrive& d) { putSectorOn(d, 0, repartitioned); };

  const bool sectorZeroChanged = prepareBackupArea(session, state);

  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_FALSE(state.panel.hasRoom());
  EXPECT_TRUE(sectorZeroChanged);
  EXPECT_EQ(state.shownMbr.bytes(), repartitioned) << "the next cycle shows the disk as it is";
  EXPECT_EQ(f.text(19, 18, 35), "Schijf gewijzigd. ");
  EXPECT_FALSE(f.drive.lockHeld);
}

TEST_F(BackupUnitTest, AnEmptyAreaIsNotClaimedWhileTheDiskIsBusy) {
  f.drive.lockBusy = true;

  prepareBackupArea(session, state);

  EXPECT_FALSE(state.panel.hasRoom());
  EXPECT_TRUE((state.panel.shows == BackupPanel::Shows::kNothing));
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_EQ(f.text(19, 18, 35), "Schijf is bezet.  ");
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
}

}  // namespace
}  // namespace vastrel::testing
