// SPDX-License-Identifier: GPL-3.0-or-later
// Making a backup (with the rotation at six) and putting one back: the disk
// byte for byte, the order of the transfers, and what every failed transfer
// leaves on the disk, in the MBR shown and on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "disk/drive_steps.h"

namespace vastrel::testing {
namespace {

using Transfers = std::vector<MemoryDrive::Transfer>;
MemoryDrive::Transfer read(std::int64_t sector) { return {false, sector, true}; }
MemoryDrive::Transfer write(std::int64_t sector) { return {true, sector, true}; }
// The area's seven sectors in one transfer.
MemoryDrive::Transfer readArea() { return {false, kIndex - 6, true, 7}; }
// A write and the read that looks whether it stayed.
Transfers writeAndReadBack(std::int64_t sector) { return {write(sector), read(sector)}; }
Transfers operator+(Transfers a, const Transfers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The message place on row 19, columns 18..35, holding `message` in red on
// white and blanks after it.
void expectMessage(const ProgramFixture& f, std::string_view message) {
  std::string place(message);
  place.resize(18, ' ');
  EXPECT_EQ(f.text(19, 18, 35), place);
  EXPECT_TRUE(f.spanHasColours(19, 18, 17 + static_cast<int>(message.size()), kRed, kWhite)) << message;
}

struct DescriptionCase {
  LocalDateTime time;
  std::string text;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.text; }

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTest, IsDayMonthYearHourMinuteZeroPadded) {
  EXPECT_EQ(backupDescription(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, DescriptionTest,
                         ::testing::Values(DescriptionCase{{7, 3, 2010, 0, 5}, "07-03-2010 00:05"},
                                           DescriptionCase{{1, 1, 2000, 0, 0}, "01-01-2000 00:00"},
                                           DescriptionCase{{31, 12, 1999, 23, 59}, "31-12-1999 23:59"},
                                           DescriptionCase{{9, 10, 2024, 9, 7}, "09-10-2024 09:07"}),
                         [](const auto& info) {
                           std::string name = "At" + info.param.text;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

using CreateBackupTest = BackupUnitTest;

class CreateBelowSixTest : public CreateBackupTest, public ::testing::WithParamInterface<int> {};

TEST_P(CreateBelowSixTest, StoresSectorZeroInTheNextSlotAndListsItInTheIndex) {
  const int count = GetParam();
  f.clock.time = {1, 2, 2011, 0, 5};
  prepareArea(count);

  createBackup(session, state);

  std::vector<std::string> descriptions = kDescriptions;
  descriptions[static_cast<std::size_t>(count)] = "01-02-2011 00:05";
  const Sector expectedIndex = indexSector(count + 1, descriptions);
  EXPECT_EQ(f.sectorOnDisk(kIndex), expectedIndex);
  EXPECT_EQ(state.panel.index.bytes(), expectedIndex);
  EXPECT_EQ(state.panel.count(), count + 1);
  EXPECT_EQ(f.sectorOnDisk(slotSector(count + 1)), mbr);
  for (int slot = 1; slot <= count; ++slot) EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), slotContents(slot));
  for (int slot = count + 2; slot <= 6; ++slot) EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), Sector{});
  // Under the lock, sector 0 and the index read back as the cycle showed them;
  // then the new slot before the index sector that lists it, each write read
  // back once it is on stable storage.
  EXPECT_EQ(f.drive.log, (Transfers{read(0), read(kIndex), read(0)} + writeAndReadBack(slotSector(count + 1)) +
                          writeAndReadBack(kIndex)));
  EXPECT_EQ(f.drive.locksTaken, 1);
  EXPECT_FALSE(f.drive.lockHeld);
  EXPECT_EQ(f.drive.writesWithoutLock, 0);
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
  EXPECT_EQ(f.text(19, 18, 35), std::string(18, ' ')) << "no message";
}

INSTANTIATE_TEST_SUITE_P(Counts, CreateBelowSixTest, ::testing::Values(0, 1, 2, 5),
                         [](const auto& info) { return "From" + std::to_string(info.param); });

// The transfers of a backup at a full area: sector 0 and the index read
// back; the area's seven sectors (the tables of slots 2 to 6 among them);
// then for slot k = 1 to 5 the index that lists slot k in transit, and slot k
// with slot k + 1's table; the index that lists slot 6 in transit; then
// sector 0 read into the new slot 6, and the index listing all six under
// their dates. Every write is read back once it is on stable storage.
const Transfers kFullAreaTransfers =
    Transfers{read(0), read(kIndex), readArea()} + writeAndReadBack(kIndex) + writeAndReadBack(2044) +
    writeAndReadBack(kIndex) + writeAndReadBack(2043) + writeAndReadBack(kIndex) + writeAndReadBack(2042) +
    writeAndReadBack(kIndex) + writeAndReadBack(2041) + writeAndReadBack(kIndex) + writeAndReadBack(2040) +
    writeAndReadBack(kIndex) + Transfers{read(0)} + writeAndReadBack(2039) + writeAndReadBack(kIndex);

// The table saved under each date: slot k's of putAreaInUse under
// kDescriptions[k - 1], and sector 0 under the new backup's date.
std::map<std::string, Sector> tablesByDate(const std::string& newDate, const Sector& newTable) {
  std::map<std::string, Sector> tables{{newDate, newTable}};
  for (int slot = 1; slot <= 6; ++slot) tables[kDescriptions[static_cast<std::size_t>(slot - 1)]] = slotContents(slot);
  return tables;
}

// The dates of the backups that a backup from `count` must keep listed
// whatever happens: all of them, or at six all but the oldest.
std::vector<std::string> keptDates(int count) {
  return {kDescriptions.begin() + (count == 6 ? 1 : 0), kDescriptions.begin() + count};
}

// A slot listed under 16 blanks is in transit: a rotation was moving it, and
// it is no backup.
const std::string kInTransit(16, ' ');

// Empty when the index on the disk is this program's, every slot it lists
// either in transit or holding the table saved under the date it gives that
// slot, and every date of `kept` listed; otherwise what is wrong.
std::string historyFaults(const MemoryDrive& drive, const std::map<std::string, Sector>& tables,
                          const std::vector<std::string>& kept) {
  const Sector index = sectorOf(drive, kIndex);
  if (!std::equal(index.begin(), index.begin() + 13, "Vastrel-2010 ")) return "the index lost its signature\n";
  if (index[13] < '0' || index[13] > '6') return "the index's count is not a digit from 0 to 6\n";
  std::string wrong;
  std::vector<std::string> listed;
  for (int slot = 1; slot <= index[13] - '0'; ++slot) {
    const std::string date(reinterpret_cast<const char*>(index.data()) + 16 * slot, 16);
    if (date == kInTransit) continue;
    listed.push_back(date);
    const auto table = tables.find(date);
    if (table == tables.end() || sectorOf(drive, slotSector(slot)) != table->second) {
      wrong += "slot " + std::to_string(slot) + " is listed under " + date + " but holds another table\n";
    }
  }
  for (const std::string& date : kept) {
    if (std::find(listed.begin(), listed.end(), date) == listed.end()) wrong += date + " is listed no more\n";
  }
  return wrong;
}

// The area after a write, slot 1 to 6, each slot as two characters: the
// date it is listed under ('1' to '6' for kDescriptions, 'n' for the new
// backup's, '-' in transit, ' ' not listed) and the table it holds ('1' to '6'
// for slotContents, 'n' for sector 0, '?' anything else).
std::string areaPicture(const MemoryDrive& drive, const std::string& newDate, const Sector& newTable) {
  const Sector index = sectorOf(drive, kIndex);
  std::string picture;
  for (int slot = 1; slot <= 6; ++slot) {
    const std::string date(reinterpret_cast<const char*>(index.data()) + 16 * slot, 16);
    char dated = ' ';
    if (slot <= index[13] - '0') dated = date == kInTransit ? '-' : date == newDate ? 'n' : '?';
    char held = sectorOf(drive, slotSector(slot)) == newTable ? 'n' : '?';
    for (int k = 1; k <= 6; ++k) {
      if (dated == '?' && date == kDescriptions[static_cast<std::size_t>(k - 1)]) dated = static_cast<char>('0' + k);
      if (sectorOf(drive, slotSector(slot)) == slotContents(k)) held = static_cast<char>('0' + k);
    }
    picture += std::string(slot > 1 ? " " : "") + dated + held;
  }
  return picture;
}

// Looks at the disk after every write: any write may be the last before the
// power goes.
class HistoryWatch : public ForwardingDrive {
 public:
  HistoryWatch(MemoryDrive& drive, std::string newDate, Sector newTable)
      : ForwardingDrive(drive), newDate_(std::move(newDate)), newTable_(newTable) {}
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override {
    Result<void> written = ForwardingDrive::writeAt(drive, byteOffset, from);
    const std::string wrong = historyFaults(drive_, tablesByDate(newDate_, newTable_), keptDates(6));
    pictures.push_back(areaPicture(drive_, newDate_, newTable_));
    if (!wrong.empty()) failures += "after write " + std::to_string(pictures.size()) + ":\n" + wrong;
    return written;
  }
  std::string failures;
  std::vector<std::string> pictures;

 private:
  std::string newDate_;
  Sector newTable_;
};

TEST_F(CreateBackupTest, AtSixTheOldestIsDroppedAndEverythingMovesDown) {
  // Bytes 112..511 of the index carry data too, so that the move shows.
  Sector index = indexSector(6);
  const Sector filler = patternSector(9);
  std::copy(filler.begin() + 112, filler.end(), index.begin() + 112);
  putAreaInUse(f.drive, 6);
  f.putSector(kIndex, index);
  const std::vector<std::uint8_t> before = f.drive.bytes();
  prepareBackupArea(session, state);
  ASSERT_EQ(state.panel.count(), 6);
  f.drive.log.clear();
  f.clock.time = {28, 2, 2012, 13, 45};

  createBackup(session, state);

  Sector expected = index;
  for (std::size_t i = 16; i <= 495; ++i) expected[i] = index[i + 16];  // 496..511 keep theirs
  const std::string description = "28-02-2012 13:45";
  std::copy(description.begin(), description.end(), expected.begin() + 96);
  EXPECT_EQ(f.sectorOnDisk(kIndex), expected);
  EXPECT_EQ(state.panel.index.bytes(), expected);
  EXPECT_EQ(state.panel.count(), 6);
  for (int slot = 1; slot <= 5; ++slot) {
    EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), slotContents(slot + 1)) << "slot " << slot;
  }
  EXPECT_EQ(f.sectorOnDisk(slotSector(6)), mbr);
  EXPECT_EQ(f.drive.log, kFullAreaTransfers);
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
  EXPECT_EQ(f.drive.writesWithoutLock, 0);
  // Nothing outside the seven sectors of the area changed.
  const std::vector<std::uint8_t>& after = f.drive.bytes();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const auto sector = static_cast<std::int64_t>(i / kSectorSize);
    if (sector >= slotSector(6) && sector <= kIndex) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
}

// Cut after any of the rotation's writes, the disk lists every backup under
// the date of the table it holds and every one but the oldest; the slot being
// moved is listed in transit; the area stays this program's.
TEST_F(CreateBackupTest, TheRotationNeverListsASlotUnderAnotherDate) {
  putAreaInUse(f.drive, 6);
  f.clock.time = {28, 2, 2012, 13, 45};
  HistoryWatch watch(f.drive, "28-02-2012 13:45", mbr);
  Session watched{f.screen, watch, f.clock};
  ProgramState watchedState;
  watchedState.shownMbr = Mbr(mbr);
  watchedState.area = AreaPlace{kIndex};
  prepareBackupArea(watched, watchedState);
  ASSERT_EQ(watchedState.panel.count(), 6);

  createBackup(watched, watchedState);

  EXPECT_EQ(watch.failures, "");
  // Slot by slot: the date listed, then the table held.
  const std::vector<std::string> expected = {
      "-1 22 33 44 55 66",  // the index: slot 1 in transit (the oldest backup gone)
      "-2 22 33 44 55 66",  // slot 1 takes slot 2's table
      "22 -2 33 44 55 66",  // the index: slot 1 under slot 2's date, slot 2 in transit
      "22 -3 33 44 55 66",  //
      "22 33 -3 44 55 66",  //
      "22 33 -4 44 55 66",  //
      "22 33 44 -4 55 66",  //
      "22 33 44 -5 55 66",  //
      "22 33 44 55 -5 66",  //
      "22 33 44 55 -6 66",  //
      "22 33 44 55 66 -6",  // the index: slot 6 in transit
      "22 33 44 55 66 -n",  // slot 6 takes sector 0
      "22 33 44 55 66 nn",  // the index: the new backup listed
  };
  EXPECT_EQ(watch.pictures, expected);
  EXPECT_EQ(f.drive.sectorsWritten().size(), 13u);
  EXPECT_EQ(f.sectorOnDisk(kIndex)[13], '6');
}

// One failing transfer of a backup: transfer `failing` of the transfers that
// a backup from `count` makes fails outright, or moves only half the sector.
struct CreateFault {
  int count;
  int failing;
  bool half;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const CreateFault& c, std::ostream* os) {
  *os << "From" << c.count << "Transfer" << c.failing << (c.half ? "Half" : "");
}

const Transfers& transfersFrom(int count) {
  static const Transfers fromZero =
      Transfers{read(0), read(kIndex), read(0)} + writeAndReadBack(2044) + writeAndReadBack(kIndex);
  static const Transfers fromTwo =
      Transfers{read(0), read(kIndex), read(0)} + writeAndReadBack(2042) + writeAndReadBack(kIndex);
  return count == 0 ? fromZero : count == 2 ? fromTwo : kFullAreaTransfers;
}

std::vector<CreateFault> createFaults() {
  std::vector<CreateFault> faults;
  for (int count : {0, 2, 6}) {
    for (int n = 0; n < static_cast<int>(transfersFrom(count).size()); ++n) {
      // The seven that do not read in one are read again one by one (below).
      if (transfersFrom(count)[static_cast<std::size_t>(n)] == readArea()) continue;
      faults.push_back({count, n, false});
      faults.push_back({count, n, true});
    }
  }
  return faults;
}

class CreateFaultTest : public CreateBackupTest, public ::testing::WithParamInterface<CreateFault> {};

TEST_P(CreateFaultTest, StopsAtTheFailedTransferAndLeavesTheIndexAsItWas) {
  const CreateFault fault = GetParam();
  prepareArea(fault.count);
  const std::int64_t newSlot = slotSector(std::min(fault.count + 1, 6));
  const Sector indexBefore = f.sectorOnDisk(kIndex);
  const Sector newSlotBefore = f.sectorOnDisk(newSlot);
  faulty.failing = fault.failing;
  faulty.half = fault.half;

  createBackup(session, state);

  const Transfers& planned = transfersFrom(fault.count);
  const auto failed = static_cast<std::size_t>(fault.failing);
  ASSERT_EQ(f.drive.log.size(), failed + 1) << "nothing after the failed transfer";
  for (std::size_t i = 0; i < failed; ++i) EXPECT_EQ(f.drive.log[i], planned[i]) << "transfer " << i;
  MemoryDrive::Transfer failedTransfer = planned[failed];
  failedTransfer.succeeded = false;
  EXPECT_EQ(f.drive.log[failed], failedTransfer);

  // Every listed backup holds the table saved under its date, and every one
  // but the oldest stays listed, whatever failed (a torn index sector
  // included).
  EXPECT_EQ(historyFaults(f.drive, tablesByDate("07-03-2010 00:05", mbr), keptDates(fault.count)), "");
  const bool tornIndex = fault.half && failedTransfer.write && failedTransfer.sector == kIndex;
  const bool indexWritten = std::any_of(planned.begin(), planned.begin() + fault.failing,
                                        [](const MemoryDrive::Transfer& t) { return t.write && t.sector == kIndex; });
  if (!tornIndex && !indexWritten) {
    EXPECT_EQ(f.sectorOnDisk(kIndex), indexBefore) << "nothing of the index written yet";
  }
  EXPECT_EQ(state.shownMbr.bytes(), mbr);
  // A read that looks whether a write stayed fails the write with it.
  const bool readBack = failed > 0 && planned[failed - 1].write && planned[failed - 1].sector == failedTransfer.sector;
  expectMessage(f, failedTransfer.write || readBack ? "Schrijven mislukt." : "Lezen mislukt.");
  if (!failedTransfer.write && failedTransfer.sector == 0) {
    EXPECT_EQ(f.sectorOnDisk(newSlot), newSlotBefore) << "a slot receives nothing but a copy of sector 0";
  }
}

INSTANTIATE_TEST_SUITE_P(Transfers, CreateFaultTest, ::testing::ValuesIn(createFaults()), [](const auto& info) {
  return "From" + std::to_string(info.param.count) + "Transfer" + std::to_string(info.param.failing) +
         (info.param.half ? "Half" : "");
});

// A drive that acknowledges a write and keeps the old bytes: whichever write
// of a backup it drops (from two backups, and from six with the rotation),
// the read-back after it sees the old bytes, and the backup stops there, as
// after a failed write: nothing more is written, "Schrijven mislukt." says
// so, every date listed still stands over the table saved under it, every
// backup but the oldest stays listed, and the next cycle shows the disk as
// it is.
TEST_F(CreateBackupTest, AWriteThatDoesNotStayStopsTheBackupThere) {
  for (const int count : {2, 6}) {
    const Transfers& planned = transfersFrom(count);
    const auto writes = static_cast<int>(
        std::count_if(planned.begin(), planned.end(), [](const MemoryDrive::Transfer& t) { return t.write; }));
    for (int dropped = 0; dropped < writes; ++dropped) {
      SCOPED_TRACE("from " + std::to_string(count) + ", write " + std::to_string(dropped + 1) + " dropped");
      openWhiteScreen(f.screen);
      for (std::int64_t s = slotSector(6); s <= kIndex; ++s) f.putSector(s, Sector{});
      prepareArea(count);
      f.drive.dropWriteAfter = dropped;

      createBackup(session, state);

      // The planned transfers up to the dropped write and its read-back.
      std::size_t upTo = 0;
      for (int seen = -1; upTo < planned.size(); ++upTo) {
        if (planned[upTo].write && ++seen == dropped) break;
      }
      ASSERT_EQ(f.drive.log.size(), upTo + 2) << "nothing after the read-back of the dropped write";
      for (std::size_t i = 0; i < upTo + 2; ++i) EXPECT_EQ(f.drive.log[i], planned[i]) << "transfer " << i;
      expectMessage(f, "Schrijven mislukt.");
      EXPECT_EQ(historyFaults(f.drive, tablesByDate("07-03-2010 00:05", mbr), keptDates(count)), "");
      EXPECT_EQ(state.shownMbr.bytes(), mbr);
      f.drive.dropWriteAfter.reset();
      prepareBackupArea(session, state);
      EXPECT_EQ(state.panel.index.bytes(), f.sectorOnDisk(kIndex)) << "the next cycle lists the disk as it is";
    }
  }
}

// When the area's seven sectors do not read in one transfer before a
// rotation, the five tables that move are read one by one, and the backup
// goes on.
TEST_F(CreateBackupTest, ARotationReadsTheFiveTablesItMovesOneByOneWhereTheSevenDoNotReadInOne) {
  prepareArea(6);
  faulty.failing = 2;
  faulty.restartCount();

  createBackup(session, state);

  Transfers expected = {read(0), read(kIndex), {false, kIndex - 6, false, 7}};
  for (std::int64_t sector = 2043; sector >= 2039; --sector) expected.push_back(read(sector));
  expected = expected + Transfers(kFullAreaTransfers.begin() + 3, kFullAreaTransfers.end());
  EXPECT_EQ(f.drive.log, expected);
  EXPECT_EQ(f.sectorOnDisk(slotSector(6)), mbr);
  for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(f.sectorOnDisk(slotSector(slot)), slotContents(slot + 1));
  EXPECT_EQ(f.text(19, 18, 35), std::string(18, ' ')) << "no message";
}

// Restoring: row 13 lists the newest backup (slot count), row 11 + 2 * count
// the oldest (slot 1).
struct RestoreCase {
  int count;
  int row;
  int slot;
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << "Count" << c.count << "Row" << c.row; }

class RestoreTest : public BackupUnitTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, WritesTheListedSlotToSectorZero) {
  const RestoreCase c = GetParam();
  prepareArea(c.count);
  const std::vector<std::uint8_t> before = f.drive.bytes();

  restoreBackup(session, state, *SlotNumber::of(c.slot));

  EXPECT_EQ(f.drive.log, (Transfers{read(0), read(kIndex), read(slotSector(c.slot))} + writeAndReadBack(0)));
  EXPECT_EQ(f.drive.writesWithoutLock, 0);
  EXPECT_FALSE(f.drive.lockHeld);
  EXPECT_EQ(f.sectorOnDisk(0), slotContents(c.slot));
  EXPECT_EQ(state.shownMbr.bytes(), slotContents(c.slot));
  expectMessage(f, "Backup teruggezet.");
  // Only sector 0 changed: the index and every slot stay.
  const std::vector<std::uint8_t>& after = f.drive.bytes();
  EXPECT_TRUE(std::equal(after.begin() + kSectorSize, after.end(), before.begin() + kSectorSize));
}

INSTANTIATE_TEST_SUITE_P(Rows, RestoreTest,
                         ::testing::Values(RestoreCase{1, 13, 1}, RestoreCase{3, 13, 3}, RestoreCase{3, 15, 2},
                                           RestoreCase{3, 17, 1}, RestoreCase{6, 13, 6}, RestoreCase{6, 19, 3},
                                           RestoreCase{6, 23, 1}),
                         [](const auto& info) {
                           return "Count" + std::to_string(info.param.count) + "Row" + std::to_string(info.param.row);
                         });

// A slot that does not end in 0x55 0xAA holds no MBR: nothing is written,
// and the message place says so.
TEST_F(BackupUnitTest, ADamagedSlotIsNotPutBack) {
  const struct {
    const char* name;
    std::uint8_t at510;
    std::uint8_t at511;
    bool zero;
  } cases[] = {
      {"random bytes", 0x3B, 0x91, false}, {"0x55 0x00", 0x55, 0x00, false}, {"0x00 0xAA", 0x00, 0xAA, false},
      {"swapped", 0xAA, 0x55, false},      {"all zero", 0x00, 0x00, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openWhiteScreen(f.screen);
    prepareArea(3);
    Sector damaged = c.zero ? Sector{} : patternSector(77);
    damaged[510] = c.at510;
    damaged[511] = c.at511;
    f.putSector(slotSector(2), damaged);
    const std::vector<std::uint8_t> before = f.drive.bytes();

    restoreBackup(session, state, 2);  // row 15

    EXPECT_EQ(f.drive.log, (Transfers{read(0), read(kIndex), read(slotSector(2))}));
    EXPECT_TRUE(f.drive.bytes() == before) << "nothing written";
    EXPECT_EQ(state.shownMbr.bytes(), mbr);
    EXPECT_FALSE(f.drive.lockHeld);
    expectMessage(f, "Backup beschadigd.");
  }
}

struct RestoreFault {
  std::string name;
  void (*inject)(MemoryDrive&);
  Transfers transfers;
  std::string message;
  bool sectorZeroKept;  // false for a short write, which leaves half of it changed
};

// What GoogleTest prints for a case (and CTest shows with its name).
void PrintTo(const RestoreFault& c, std::ostream* os) { *os << c.name; }

// The transfers before the slot's: sector 0 and the index read back.
Transfers readBackThen(const Transfers& rest) {
  Transfers all = {read(0), read(kIndex)};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

class RestoreFaultTest : public BackupUnitTest, public ::testing::WithParamInterface<RestoreFault> {};

// Count 3, row 15: slot 2, sector 2043. After a failed write the MBR shown
// holds sector 0 as the disk holds it, read back: the old MBR, or a torn one.
TEST_P(RestoreFaultTest, KeepsTheMbrShownAndSaysWhatFailed) {
  const RestoreFault& fault = GetParam();
  prepareArea(3);
  fault.inject(f.drive);

  restoreBackup(session, state, 2);

  EXPECT_EQ(f.drive.log, fault.transfers);
  EXPECT_EQ(state.shownMbr.bytes(), f.sectorOnDisk(0));
  if (fault.sectorZeroKept) {
    EXPECT_EQ(f.sectorOnDisk(0), mbr);
  } else {
    EXPECT_NE(f.sectorOnDisk(0), mbr);
  }
  expectMessage(f, fault.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RestoreFaultTest,
    ::testing::Values(
        RestoreFault{"SlotReadFails", [](MemoryDrive& d) { d.failReads.insert(2043); },
                     readBackThen({{false, 2043, false}}), "Lezen mislukt.", true},
        RestoreFault{"SlotReadShort", [](MemoryDrive& d) { d.shortReads.insert(2043); },
                     readBackThen({{false, 2043, false}}), "Lezen mislukt.", true},
        RestoreFault{"DriveCannotBeOpened", [](MemoryDrive& d) { d.cannotOpen = true; }, {}, "Lezen mislukt.", true},
        RestoreFault{"SectorZeroWriteFails", [](MemoryDrive& d) { d.failWrites.insert(0); },
                     readBackThen({{false, 2043, true}, {true, 0, false}, read(0)}), "Schrijven mislukt.", true},
        RestoreFault{"SectorZeroWriteShort", [](MemoryDrive& d) { d.shortWrites.insert(0); },
                     readBackThen({{false, 2043, true}, {true, 0, false}, read(0)}), "Schrijven mislukt.", false},
        // Acknowledged, and sector 0 kept the old table: the read-back sees
        // it, and the MBR shown stays what the disk holds.
        RestoreFault{"SectorZeroWriteDropped", [](MemoryDrive& d) { d.dropWrites.insert(0); },
                     readBackThen({{false, 2043, true}, write(0), read(0), read(0)}), "Schrijven mislukt.", true}),
    [](const auto& info) { return info.param.name; });

// A backup or a restore over a disk that no longer holds what the cycle
// showed (sector 0 or the index written from outside, as by another instance
// or a partitioning tool), or whose lock another program keeps: nothing is
// written, the MBR shown becomes sector 0 as the disk holds it, and the reason is
// shown.
TEST_F(BackupUnitTest, NothingIsWrittenOverAChangedOrBusyDisk) {
  Sector otherMbr = mbr;
  putEntry(otherMbr, 4, {0x00, 0x07, 40000000, 4194304});
  Sector otherIndex = indexSector(3);
  otherIndex[13] = '4';  // another instance made a fourth backup
  const struct {
    const char* name;
    std::function<void(MemoryDrive&)> change;
    bool busy;
    std::string message;
    Sector buffer;
  } cases[] = {
      {"sector 0 changed", [&](MemoryDrive& d) { putSectorOn(d, 0, otherMbr); }, false, "Schijf gewijzigd. ", otherMbr},
      {"index changed", [&](MemoryDrive& d) { putSectorOn(d, kIndex, otherIndex); }, false, "Schijf gewijzigd. ", mbr},
      {"disk busy", [](MemoryDrive&) {}, true, "Schijf is bezet.  ", mbr},
  };
  const struct {
    const char* name;
    std::function<void(Session&, ProgramState&)> step;
  } steps[] = {
      {"backup", [](Session& s, ProgramState& p) { createBackup(s, p); }},
      {"restore", [](Session& s, ProgramState& p) { restoreBackup(s, p, 2); }},  // row 15
  };
  for (const auto& c : cases) {
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(step.name) + ", " + c.name);
      openWhiteScreen(f.screen);
      f.putSector(0, mbr);
      state.shownMbr = Mbr(mbr);
      f.drive.beforeLock = {};
      f.drive.lockBusy = false;
      prepareArea(3);
      f.drive.beforeLock = c.change;
      f.drive.lockBusy = c.busy;
      MemoryDrive changed = f.drive;
      c.change(changed);
      f.drive.log.clear();

      step.step(session, state);

      EXPECT_TRUE(f.drive.sectorsWritten().empty());
      EXPECT_TRUE(f.drive.bytes() == changed.bytes());
      EXPECT_EQ(state.shownMbr.bytes(), c.buffer);
      EXPECT_EQ(f.text(19, 18, 35), c.message);
      EXPECT_FALSE(f.drive.lockHeld);
    }
  }
}

}  // namespace
}  // namespace vastrel::testing
