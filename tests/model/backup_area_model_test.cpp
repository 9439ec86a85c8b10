// SPDX-License-Identifier: GPL-3.0-or-later
// The backup area as values: what classifyArea makes of an area from its
// sectors (and which it reads), and the indexes a backup writes as a full
// area rotates, each as a table of cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/backup_area.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

// A disk of 32 sectors in memory; the first partition starts at 20, so the
// index sector is 17 and slot k is sector 17 - k (slot 6: 11).
constexpr std::uint32_t kStart = 20;
constexpr std::int64_t kIndex = 17;

struct Disk {
  std::vector<Sector> sectors = std::vector<Sector>(32);
  std::set<std::int64_t> unreadable;
  // A read is logged before it is tried, so one that fails is in the list too.
  std::vector<std::pair<std::int64_t, std::size_t>> reads;  // (first sector, count) of every read asked for

  // The callback holds a pointer to this Disk, so the Disk must stay alive and in place for as
  // long as the callback is used. Sector numbers have to lie in 0..31, as nothing here checks
  // them.
  ReadSectors reader() {
    return [this](std::int64_t first, std::span<Sector> into) {
      reads.emplace_back(first, into.size());
      for (std::size_t i = 0; i < into.size(); ++i) {
        const std::int64_t number = first + static_cast<std::int64_t>(i);
        // One bad sector fails the whole read, with the sectors before it already copied. With
        // sector 13 unreadable, a read of 7 from 11 fills in 11 and 12 and then gives false.
        if (unreadable.contains(number)) return false;
        into[i] = sectors[static_cast<std::size_t>(number)];
      }
      return true;
    };
  }
};

// The signature is 13 bytes long, its closing blank included, so the count follows at byte 13 as a
// character ('2', not 2). All bytes after it stay zero, the six descriptions among them.
Sector signedIndex(char countDigit) {
  Sector index{};
  const std::string signature = "Vastrel-2010 ";
  std::copy(signature.begin(), signature.end(), index.begin());
  index[13] = static_cast<std::uint8_t>(countDigit);
  return index;
}

// The single byte that is set lies at 300, past the signature, the count and the descriptions
// (which end at 111), so only a check of the whole sector tells this one from an empty one.
Sector someData() {
  Sector data{};
  data[300] = 0x42;
  return data;
}

using Reads = std::vector<std::pair<std::int64_t, std::size_t>>;

// The expected reads show the order of the decisions. What entry 1 or another entry rules out
// costs no read; sector 1 comes next, and then the area in one read of 7 from sector 11. If that
// read fails, the index is read alone, and only under an empty index are the slots read singly,
// from the lowest sector up to the first that fails: 11, 12, 13 when slot 4 is bad.
TEST(ClassifyArea, EveryStateFromTheSectorsAndTheReadsItTakes) {
  const Sector mbr = testing::makeMbr({0x80, 0x07, kStart, 1000});
  const struct Case {
    const char* name;
    Sector mbr;
    void (*put)(Disk&);
    AreaState state;
    ForeignReason reason;
    int count;
    std::optional<EntryNumber> entryHolding;
    std::optional<SlotNumber> slotWithData;
    // Compared only where the state is kUnreadable; the 0 in the other cases is a filler.
    std::int64_t unreadableSector;
    Reads reads;
  } cases[] = {
      {"entry 1 starts nowhere",
       testing::makeMbr({0x80, 0x07, 0, 1000}),
       [](Disk&) {},
       AreaState::kNoFirstPartition,
       ForeignReason::kNone,
       0,
       {},
       {},
       0,
       {}},
      {"entry 1 starts beyond 2048",
       testing::makeMbr({0x80, 0x07, 4096, 1000}),
       [](Disk&) {},
       AreaState::kBadFirstStart,
       ForeignReason::kNone,
       0,
       {},
       {},
       0,
       {}},
      {"entry 1 starts below 10",
       testing::makeMbr({0x80, 0x07, 9, 1000}),
       [](Disk&) {},
       AreaState::kNoRoom,
       ForeignReason::kNone,
       0,
       {},
       {},
       0,
       {}},
      {"entry 2 covers slot 5",
       testing::makeMbr({0x80, 0x07, kStart, 1000}, {0x00, 0x83, 12, 1}),
       [](Disk&) {},
       AreaState::kInsidePartition,
       ForeignReason::kNone,
       0,
       EntryNumber(2),
       {},
       0,
       {}},
      {"sector 1 holds a GPT header",
       mbr,
       [](Disk& d) {
         // With the header found, the one read of sector 1 is all that is expected: the area's own
         // sectors are left alone.
         const std::string gpt = "EFI PART";
         std::copy(gpt.begin(), gpt.end(), d.sectors[1].begin());
       },
       AreaState::kGpt,
       ForeignReason::kNone,
       0,
       {},
       {},
       0,
       {{1, 1}}},
      {"seven sectors of zeros",
       mbr,
       [](Disk&) {},
       AreaState::kEmpty,
       ForeignReason::kNone,
       0,
       {},
       {},
       0,
       {{1, 1}, {11, 7}}},
      {"an index without the signature",
       mbr,
       [](Disk& d) { d.sectors[kIndex] = someData(); },
       AreaState::kForeign,
       ForeignReason::kSignature,
       0,
       {},
       {},
       0,
       {{1, 1}, {11, 7}}},
      {"a count byte beyond 6",
       mbr,
       [](Disk& d) { d.sectors[kIndex] = signedIndex('7'); },
       AreaState::kForeign,
       ForeignReason::kCount,
       0,
       {},
       {},
       0,
       {{1, 1}, {11, 7}}},
      {"an empty index over slots 3 and 5 that hold data",
       mbr,
       [](Disk& d) {
         // The slots are sectors 14 and 12. Slot 3 is the one to be named, the lowest slot number,
         // although slot 5 comes first on the disk.
         d.sectors[kIndex - 3] = someData();
         d.sectors[kIndex - 5] = someData();
       },
       AreaState::kForeign,
       ForeignReason::kSlotData,
       0,
       {},
       SlotNumber(3),
       0,
       {{1, 1}, {11, 7}}},
      {"this program's index listing two",
       mbr,
       [](Disk& d) { d.sectors[kIndex] = signedIndex('2'); },
       AreaState::kUsable,
       ForeignReason::kNone,
       2,
       {},
       {},
       0,
       {{1, 1}, {11, 7}}},
      {"sector 1 cannot be read",
       mbr,
       [](Disk& d) { d.unreadable = {1}; },
       AreaState::kUnreadable,
       ForeignReason::kNone,
       0,
       {},
       {},
       1,
       {{1, 1}}},
      {"slot 4 and the index cannot be read",
       mbr,
       [](Disk& d) {
         // These are sectors 13 and 17. The index is retried before any slot, so 17 is the sector
         // reported, and no slot is read singly.
         d.unreadable = {kIndex - 4, kIndex};
       },
       AreaState::kUnreadable,
       ForeignReason::kNone,
       0,
       {},
       {},
       kIndex,
       {{1, 1}, {11, 7}, {kIndex, 1}}},
      {"slot 4 cannot be read under this program's index",
       mbr,
       [](Disk& d) {
         // An index with the signature and a valid count settles the state, so the area is usable
         // and slot 4 is not tried again, even though it is listed.
         d.sectors[kIndex] = signedIndex('6');
         d.unreadable = {kIndex - 4};
       },
       AreaState::kUsable,
       ForeignReason::kNone,
       6,
       {},
       {},
       0,
       {{1, 1}, {11, 7}, {kIndex, 1}}},
      {"slot 4 cannot be read under an empty index",
       mbr,
       [](Disk& d) { d.unreadable = {kIndex - 4}; },
       AreaState::kUnreadable,
       ForeignReason::kNone,
       0,
       {},
       {},
       kIndex - 4,
       {{1, 1}, {11, 7}, {kIndex, 1}, {11, 1}, {12, 1}, {13, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    c.put(disk);
    // Each case has a fresh Disk, so the log holds the reads of this one call.
    const AreaFinding area = classifyArea(Mbr(c.mbr), disk.reader());
    EXPECT_EQ(area.state, c.state);
    EXPECT_EQ(area.reason, c.reason);
    EXPECT_EQ(area.count(), c.count);
    EXPECT_EQ(area.entryHolding, c.entryHolding);
    EXPECT_EQ(area.slotWithData, c.slotWithData);
    if (c.state == AreaState::kUnreadable) {
      EXPECT_EQ(area.unreadableSector, c.unreadableSector);
    }
    // In these three states entry 1's start gives no place for an area. An area inside another
    // entry, or one that cannot be read, still has its place reported.
    const bool located = c.state != AreaState::kNoFirstPartition && c.state != AreaState::kBadFirstStart &&
                         c.state != AreaState::kNoRoom;
    EXPECT_EQ(area.located, located);
    if (located) {
      EXPECT_EQ(area.indexSector, kIndex);
      EXPECT_EQ(area.lowestSector, kIndex - 6);
    }
    // The whole list is compared, so an extra read, a missing one or another order fails the case.
    EXPECT_EQ(disk.reads, c.reads);
  }
}

// A full area's index: slot k under the date "0k-01-2010 10:0k", and beyond
// the six descriptions (bytes 112..511) each byte its own number.
std::string dated(int slot) { return "0" + std::to_string(slot) + "-01-2010 10:0" + std::to_string(slot); }
// 16 blanks mark a slot in transit; 16 zero bytes are a different description.
const std::string kBlanks(16, ' ');

BackupIndex indexListing(char countDigit, int listed) {
  Sector bytes = signedIndex(countDigit);
  for (int slot = 1; slot <= listed; ++slot) {
    const std::string text = dated(slot);
    std::copy(text.begin(), text.end(), bytes.begin() + 16 * slot);
  }
  // Each byte takes the low eight bits of its position (byte 300 holds 44), so a move by 16 bytes
  // shows up in the values.
  for (std::size_t i = 112; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return BackupIndex(bytes);
}

// All 16 bytes are kept, zeros included, so an unused slot gives 16 zero bytes and not an empty
// string.
std::string descriptionOf(const BackupIndex& index, int slot) {
  const auto text = index.description(*SlotNumber::of(slot));
  return std::string(text.begin(), text.end());
}

// Before slot k moves, the slots below it list the dates of the tables they
// hold by then (one slot further up), slot k none, and the slots above it
// what they held: wherever the rotation stops, no date names another table.
TEST(Rotation, TheIndexBeforeEachSlotMoves) {
  const BackupIndex full = indexListing('6', 6);
  // Row k - 1 is the index while slot k is being replaced. In the third row slots 1 and 2 already
  // list dates 2 and 3, slot 3 is blank, and slots 4 to 6 are untouched. Date 1 is in no row, as
  // the oldest backup is the one given up.
  const std::array<std::array<std::string, 6>, 6> expected = {{
      {kBlanks, dated(2), dated(3), dated(4), dated(5), dated(6)},
      {dated(2), kBlanks, dated(3), dated(4), dated(5), dated(6)},
      {dated(2), dated(3), kBlanks, dated(4), dated(5), dated(6)},
      {dated(2), dated(3), dated(4), kBlanks, dated(5), dated(6)},
      {dated(2), dated(3), dated(4), dated(5), kBlanks, dated(6)},
      {dated(2), dated(3), dated(4), dated(5), dated(6), kBlanks},
  }};
  for (const SlotNumber moving : SlotNumber::all()) {
    SCOPED_TRACE("before slot " + std::to_string(moving.value()) + " moves");
    // Each step is made from the full index, not from the step before it.
    const BackupIndex step = indexWhileMoving(full, moving);
    for (int slot = 1; slot <= 6; ++slot) {
      EXPECT_EQ(descriptionOf(step, slot), expected[static_cast<std::size_t>(moving.value() - 1)][slot - 1])
          << "slot " << slot;
      EXPECT_EQ(step.inTransit(*SlotNumber::of(slot)), slot == moving.value()) << "slot " << slot;
    }
    // The blank slot still counts, so the count stays at 6 throughout.
    EXPECT_EQ(step.count(), 6);
    EXPECT_TRUE(std::equal(step.bytes().begin() + 112, step.bytes().end(), full.bytes().begin() + 112))
        << "nothing beyond the six descriptions changes";
    EXPECT_TRUE(std::equal(step.bytes().begin(), step.bytes().begin() + 16, full.bytes().begin()));
  }
}

TEST(Rotation, TheIndexThatListsTheNewBackup) {
  const std::string made = "07-03-2010 00:05";
  const struct Case {
    const char* name;
    BackupIndex before;
    int slot;  // where the new backup goes
    // An empty string here stands for a description of 16 zero bytes.
    std::array<std::string, 6> descriptions;
    char countDigit;
  } cases[] = {
      {"an empty list", indexListing('0', 0), 1, {made, "", "", "", "", ""}, '1'},
      {"two backups", indexListing('2', 2), 3, {dated(1), dated(2), made, "", "", ""}, '3'},
      {"five backups", indexListing('5', 5), 6, {dated(1), dated(2), dated(3), dated(4), dated(5), made}, '6'},
      {"six: the list rotated", indexListing('6', 6), 6, {dated(2), dated(3), dated(4), dated(5), dated(6), made}, '6'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Below six backups the new one goes into the slot after the last: 2 listed, slot 3. At six
    // the list moves down by one and slot 6 is used again.
    EXPECT_EQ(slotOfNewBackup(c.before), SlotNumber::of(c.slot));
    const BackupIndex after = indexWithBackup(c.before, made);
    EXPECT_EQ(after.countByte(), c.countDigit);
    EXPECT_TRUE(after.hasSignature());
    for (int slot = 1; slot <= 6; ++slot) {
      const std::string shown = c.descriptions[static_cast<std::size_t>(slot - 1)];
      EXPECT_EQ(descriptionOf(after, slot), shown.empty() ? std::string(16, '\0') : shown) << "slot " << slot;
    }
  }
  // Bytes 112..495 of a rotated index take the bytes 16 further on; the last
  // 16 stay as they were.
  const BackupIndex rotated = indexWithBackup(indexListing('6', 6), made);
  for (std::size_t i = 112; i < 512; ++i) {
    // Byte 112 takes the value of byte 128, and byte 495 that of byte 511, which is 255. Byte 496
    // keeps its own, 240.
    EXPECT_EQ(rotated.bytes()[i], static_cast<std::uint8_t>(i < 496 ? i + 16 : i)) << "byte " << i;
  }
  const BackupIndex notRotated = indexWithBackup(indexListing('5', 5), made);
  // With a slot still free nothing is shifted, so the same bytes keep their values.
  for (std::size_t i = 112; i < 512; ++i) EXPECT_EQ(notRotated.bytes()[i], static_cast<std::uint8_t>(i)) << i;
}

}  // namespace
}  // namespace vastrel
