// SPDX-License-Identifier: GPL-3.0-or-later
// The MBR as a value: entry numbers that cannot name a fifth entry, one
// entry's fields (the CHS addresses included) read and written at their
// bytes, and the two edits as tables of an MBR and what they make of it.
#include "model/mbr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "support/program_fixture.h"

namespace vastrel {
namespace {

TEST(EntryNumber, OnlyOneToFourNameAnEntry) {
  // 0 and 5 lie just outside the range at either end, so a check that is off by one at one end
  // fails here.
  for (const int number : {-1, 0, 5, 6, 255}) EXPECT_EQ(EntryNumber::of(number), std::nullopt) << number;
  for (const int number : {1, 2, 3, 4}) {
    // ASSERT stops the test when the optional is empty, because the next line dereferences it.
    ASSERT_TRUE(EntryNumber::of(number).has_value()) << number;
    EXPECT_EQ(EntryNumber::of(number)->value(), number);
  }
  const auto all = EntryNumber::all();
  // The size is asserted before front() and back(), which need an element to refer to; together
  // the three checks fix the count and both ends of the order.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front(), EntryNumber(1));
  EXPECT_EQ(all.back(), EntryNumber(4));
  // An entry starts at 446 + 16 * (n - 1): entry 1 at 446, entry 4 at 446 + 48 = 494, which leaves
  // its last byte at 509, just before the boot signature.
  EXPECT_EQ(entryOffset(1), 446);
  EXPECT_EQ(entryOffset(4), 494);
}

// Entry 3's sixteen bytes, 478..493, one field after the other; the CHS
// addresses and the sector numbers little-endian.
TEST(PartitionEntry, EveryFieldHasItsBytes) {
  // Zeroed first, so that the three bytes of entry 2 before its last one are known to be 0 when
  // its sector count is read below.
  Sector bytes{};
  const std::array<std::uint8_t, 16> entry3 = {0x80, 0x01, 0x02, 0x03, 0x07, 0x04, 0x05, 0x06,
                                               0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01};
  std::copy(entry3.begin(), entry3.end(), bytes.begin() + 478);
  bytes[477] = 0xAB;  // entry 2's last byte
  bytes[494] = 0xCD;  // entry 4's first byte

  const PartitionEntry read = Mbr(bytes).entry(3);
  EXPECT_EQ(read.bootIndicator, 0x80);
  // Three bytes with the lowest first: 01 02 03 reads as 0x030201, and the value's top byte stays
  // 0.
  EXPECT_EQ(read.firstChs, 0x030201u);
  EXPECT_EQ(read.type, 0x07);
  EXPECT_EQ(read.lastChs, 0x060504u);
  // Bytes 00 08 00 00 give 0x00000800, which is 2048; read in the other byte order they would give
  // 0x00080000.
  EXPECT_EQ(read.start, 2048u);
  EXPECT_EQ(read.sectorCount, 0x01400000u);
  EXPECT_TRUE(read.active());
  // Type 0x07 has bit 0x10 clear, and that bit is what makes an entry hidden.
  EXPECT_FALSE(read.hidden());
  // Entry 2's sector count is bytes 474 to 477, that is 00 00 00 AB, so the neighbour set at 477
  // is its highest byte. This shows that 477 belongs to entry 2 and not to entry 3.
  EXPECT_EQ(Mbr(bytes).entry(2).sectorCount, 0xAB000000u);

  // The sixteen bytes these fields produce all differ from each other, so a field written at the
  // wrong place or in the wrong byte order cannot match by chance.
  const PartitionEntry written{.bootIndicator = 0x01,
                               .firstChs = 0xA1B2C3,
                               .type = 0x17,
                               .lastChs = 0x0D0E0F,
                               .start = 0x11223344,
                               .sectorCount = 0x55667788};
  const Sector after = Mbr(bytes).withEntry(3, written).bytes();
  const std::array<std::uint8_t, 16> expected = {0x01, 0xC3, 0xB2, 0xA1, 0x17, 0x0F, 0x0E, 0x0D,
                                                 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  // The whole sector is compared, not just the entry: inside 478 to 493 the new bytes are wanted,
  // everywhere else the old ones, the two neighbours at 477 and 494 included.
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::uint8_t wanted = i >= 478 && i < 494 ? expected[i - 478] : bytes[i];
    EXPECT_EQ(after[i], wanted) << "byte " << i;
  }
  // Reading back what was written must give an equal entry, so withEntry and entry agree on the
  // place of each field.
  EXPECT_EQ(Mbr(after).entry(3), written);
}

TEST(Mbr, TheDiskSignatureIsBytes440To443) {
  Sector bytes{};
  bytes[440] = 0x78;
  bytes[441] = 0x56;
  bytes[442] = 0x34;
  bytes[443] = 0x12;
  // The byte just past the signature is set so that a read starting one byte late shows: it would
  // give 0xFF123456.
  bytes[444] = 0xFF;
  EXPECT_EQ(Mbr(bytes).diskSignature(), 0x12345678u);
}

// An MBR by its four boot indicators and four type bytes; every other byte
// of it is its own (boot code, CHS addresses, sectors), so that an edit that
// changes any of them shows.
Sector mbrOf(std::array<std::uint8_t, 4> boot, std::array<std::uint8_t, 4> types) {
  Sector bytes{};
  // The cast keeps the low eight bits. As 7 is odd, 256 bytes in a row all differ, and the pattern
  // repeats only after that (byte 0 and byte 256 are both 3). Bytes 510 and 511 become 0xF5 and
  // 0xFC, so the edits run on a sector without the 0x55 0xAA signature.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t e = 0; e < 4; ++e) {
    // The boot indicator is the first byte of a 16-byte entry and the type byte the fifth, hence
    // 446 and 450 for entry 1, and 494 and 498 for entry 4.
    bytes[446 + 16 * e] = boot[e];
    bytes[450 + 16 * e] = types[e];
  }
  return bytes;
}

// Both edits here are toggles. The active one adds 128 to the boot indicator modulo 256, and only
// a result of exactly 0x80 clears the other three: 0x00 becomes 0x80 and clears them, 0x01 becomes
// 0x81 and does not, 0x81 + 0x80 = 0x101 keeps 0x01. The hidden one flips bit 0x10 of the type, so
// 0x07 becomes 0x17 and 0x15 becomes 0x05.
TEST(Edits, ATableOfMbrsAndWhatEachEditMakesOfThem) {
  enum class Edit { kActive, kHidden };
  // None of these has bit 0x10 set. The rows for the active edit use the list both before and
  // after, so that edit must leave the type bytes alone.
  constexpr std::array<std::uint8_t, 4> kTypes = {0x07, 0x0C, 0x83, 0x05};
  const struct Case {
    const char* name;
    Edit edit;
    // The rows give a plain number, which converts to an EntryNumber.
    EntryNumber entry;
    std::array<std::uint8_t, 4> bootBefore, typesBefore;
    // In a row that expects a refusal these equal the arrays before the edit.
    std::array<std::uint8_t, 4> bootAfter, typesAfter;
    EditRefusal refusal;
  } cases[] = {
      {"an inactive entry becomes the only active one",
       Edit::kActive,
       2,
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       {0x00, 0x80, 0x00, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"the active entry becomes inactive, the others stay",
       Edit::kActive,
       1,
       {0x80, 0x00, 0x01, 0x00},
       kTypes,
       {0x00, 0x00, 0x01, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"an entry that becomes 0x80 clears the other three",
       Edit::kActive,
       4,
       {0x80, 0x7F, 0x01, 0x00},
       kTypes,
       {0x00, 0x00, 0x00, 0x80},
       kTypes,
       EditRefusal::kNone},
      {"0x01 plus 128 is 0x81, not active: the others stay",
       Edit::kActive,
       3,
       {0x80, 0x00, 0x01, 0x00},
       kTypes,
       {0x80, 0x00, 0x81, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"0x81 plus 128 carries out of the byte: 0x01",
       Edit::kActive,
       3,
       {0x00, 0x00, 0x81, 0x80},
       kTypes,
       {0x00, 0x00, 0x01, 0x80},
       kTypes,
       EditRefusal::kNone},
      {"the hidden bit is set",
       Edit::kHidden,
       1,
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       {0x80, 0x00, 0x00, 0x00},
       {0x17, 0x0C, 0x83, 0x05},
       EditRefusal::kNone},
      {"the hidden bit is cleared",
       Edit::kHidden,
       4,
       {0x80, 0x00, 0x00, 0x00},
       {0x07, 0x0C, 0x83, 0x15},
       {0x80, 0x00, 0x00, 0x00},
       {0x07, 0x0C, 0x83, 0x05},
       EditRefusal::kNone},
      {"0xFE is no protective entry: its bit is cleared",
       Edit::kHidden,
       2,
       {0x80, 0x00, 0x00, 0x00},
       {0x07, 0xFE, 0x83, 0x05},
       {0x80, 0x00, 0x00, 0x00},
       {0x07, 0xEE, 0x83, 0x05},
       EditRefusal::kNone},
      {"hiding the GPT's protective entry is refused",
       Edit::kHidden,
       1,
       {0x00, 0x00, 0x00, 0x00},
       {0xEE, 0x00, 0x00, 0x00},
       {0x00, 0x00, 0x00, 0x00},
       {0xEE, 0x00, 0x00, 0x00},
       EditRefusal::kGptProtective},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mbr before(mbrOf(c.bootBefore, c.typesBefore));
    const Edited edited =
        c.edit == Edit::kActive ? withActiveToggled(before, c.entry) : withHiddenToggled(before, c.entry);
    EXPECT_EQ(edited.refusal, c.refusal);
    EXPECT_EQ(edited.refused(), c.refusal != EditRefusal::kNone);
    // Both sides are full sectors built on the same filler, so a change to any byte the row does
    // not name fails too; for a refusal this means the MBR comes back unchanged.
    EXPECT_EQ(edited.mbr.bytes(), mbrOf(c.bootAfter, c.typesAfter));
  }
}

// Only 1 to 2048 is accepted. Values from 0x80000000 up are negative as signed numbers (0x80000000
// is -2147483648, 0xFFFFFFFF is -1) and count as a bad entry, not as an absent one; only 0 means
// no entry.
TEST(FirstPartition, EntryOnesStartReadAsASignedNumber) {
  const struct {
    std::uint32_t start;
    FirstStart verdict;
  } cases[] = {{0, FirstStart::kNoEntry},           {1, FirstStart::kAccepted},
               {2048, FirstStart::kAccepted},       {2049, FirstStart::kBadEntry},
               {0x7FFFFFFF, FirstStart::kBadEntry}, {0x80000000, FirstStart::kBadEntry},
               {0xFFFFFFFF, FirstStart::kBadEntry}};
  for (const auto& c : cases) {
    const Mbr mbr(testing::makeMbr({0x80, 0x07, c.start, 100}));
    const FirstPartition first = checkFirstPartition(mbr);
    EXPECT_EQ(first.verdict, c.verdict) << c.start;
    // The start is handed back for refused values too, with the same 32 bits read as signed.
    EXPECT_EQ(first.start, static_cast<std::int32_t>(c.start)) << c.start;
  }
}

// The edits a script asks for by the state they end in: the entry the only
// active one (0x80, the others 0x00, whatever they held), none active (each
// 0x80 made 0x00, other values left), the hidden bit set or cleared; the MBR
// as it is when it holds that state already.
TEST(Edits, TheStateAScriptAsksForAndWhatItMakesOfEachTable) {
  // Entry 3 is the protective type and entry 4 is hidden from the outset. Each row starts from
  // these types, which is why the cases list only the types afterwards.
  constexpr std::array<std::uint8_t, 4> kTypes = {0x07, 0x0C, 0xEE, 0x17};
  const struct Case {
    const char* name;
    std::optional<int> active;  // --set-active: the entry, 0 for none
    int hide = 0;               // the entry to hide (positive) or show (negative)
    std::array<std::uint8_t, 4> bootBefore, bootAfter;
    std::array<std::uint8_t, 4> typesAfter;
    EditRefusal refusal;
  } cases[] = {
      {"entry 2 active", 2, 0, {0x80, 0x00, 0x00, 0x00}, {0x00, 0x80, 0x00, 0x00}, kTypes, EditRefusal::kNone},
      {"entry 1 the only active one already",
       1,
       0,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"active beside another", 1, 0, {0x80, 0x80, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00}, kTypes, EditRefusal::kNone},
      {"0x01 made active (no toggle reaches 0x80 from it)",
       3,
       0,
       {0x80, 0x00, 0x01, 0x7F},
       {0x00, 0x00, 0x80, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"none active", 0, 0, {0x80, 0x81, 0x01, 0x80}, {0x00, 0x81, 0x01, 0x00}, kTypes, EditRefusal::kNone},
      {"none active already", 0, 0, {0x00, 0x81, 0x01, 0x00}, {0x00, 0x81, 0x01, 0x00}, kTypes, EditRefusal::kNone},
      {"hide entry 1",
       std::nullopt,
       1,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       {0x17, 0x0C, 0xEE, 0x17},
       EditRefusal::kNone},
      {"hide entry 4, hidden already",
       std::nullopt,
       4,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"show entry 4",
       std::nullopt,
       -4,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       {0x07, 0x0C, 0xEE, 0x07},
       EditRefusal::kNone},
      {"show entry 2, visible already",
       std::nullopt,
       -2,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       EditRefusal::kNone},
      {"hide the protective entry",
       std::nullopt,
       3,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       EditRefusal::kGptProtective},
      {"show the protective entry, visible already",
       std::nullopt,
       -3,
       {0x80, 0x00, 0x00, 0x00},
       {0x80, 0x00, 0x00, 0x00},
       kTypes,
       EditRefusal::kNone},
  };
  // Unlike the toggles above, these edits can be repeated: hiding entry 4 (0x17) leaves 0x17,
  // where a toggle would give 0x07. Hiding 0xEE is refused, but showing it is not, since its bit
  // 0x10 is clear and nothing has to change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mbr before(mbrOf(c.bootBefore, kTypes));
    // A row with a value in active tests that edit and ignores hide; 0 becomes an empty optional,
    // which asks for no active entry. Otherwise the sign of hide picks the direction and its size
    // the entry: -4 shows entry 4. The dereference needs hide within 1 to 4 either way, which
    // holds for each row without an active value.
    const Edited edited = c.active ? withOnlyActive(before, *c.active == 0 ? std::nullopt : EntryNumber::of(*c.active))
                                   : withHidden(before, *EntryNumber::of(c.hide > 0 ? c.hide : -c.hide), c.hide > 0);
    EXPECT_EQ(edited.refusal, c.refusal);
    EXPECT_EQ(edited.mbr.bytes(), mbrOf(c.bootAfter, c.typesAfter));
  }
}

// A table from outside: 0x55 0xAA, each entry with a size inside the disk
// (sectors 1 to its last), no two sharing a sector; the table alone of it
// beside this MBR's boot code.
TEST(Tables, WhatATableFromOutsideMustBe) {
  using testing::makeMbr;
  constexpr std::int64_t kDisk = 1000;  // sectors 0 to 999
  // Start 1 and size 999 end at sector 999, the disk's last one, so this table is good in all but
  // its signature.
  Sector unsigned_ = makeMbr({0x80, 0x07, 1, 999});
  // Only the second signature byte is spoiled, so a check of byte 510 alone would not notice.
  unsigned_[511] = 0;
  const struct {
    const char* name;
    Sector table;
    TableProblem problem;
    // The numbers of the entries the check should name; 0 stands for none.
    int entry, other;
  } cases[] = {
      {"the whole disk but sector 0", makeMbr({0x80, 0x07, 1, 999}), TableProblem::kNone, 0, 0},
      {"entries side by side", makeMbr({0x80, 0x07, 1, 499}, {0x00, 0x83, 500, 500}), TableProblem::kNone, 0, 0},
      {"an entry without a size anywhere", makeMbr({0x80, 0x07, 1, 10}, {0x00, 0x83, 5000, 0}), TableProblem::kNone, 0,
       0},
      {"no boot signature", unsigned_, TableProblem::kNoBootSignature, 0, 0},
      {"one sector past the end", makeMbr({0x80, 0x07, 1, 1000}), TableProblem::kOutsideDisk, 1, 0},
      {"over sector 0", makeMbr({0x80, 0x07, 0, 10}), TableProblem::kOutsideDisk, 1, 0},
      {"one shared sector", makeMbr({0x80, 0x07, 1, 500}, {0x00, 0x83, 600, 10}, {0x00, 0x83, 500, 50}),
       TableProblem::kOverlap, 1, 3},
      {"one inside another", makeMbr({0x80, 0x07, 1, 500}, {}, {}, {0x00, 0x83, 100, 10}), TableProblem::kOverlap, 1,
       4},
      {"the largest entry on a small disk", makeMbr({0x80, 0x07, 1, 0xFFFFFFFF}), TableProblem::kOutsideDisk, 1, 0},
  };
  // An entry covers start to start + size - 1. 1 with 499 ends at 499, so a neighbour at 500 is
  // fine; 1 with 500 ends at 500 and shares that sector with entry 3, while entry 2 at 600 to 609
  // is clear of both, hence the pair 1 and 3. For the largest entry 1 + 0xFFFFFFFF is 2^32, which
  // would wrap to 0 in 32 bits and seem to fit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TableCheck check = checkTable(c.table, kDisk);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.entry ? check.entry->value() : 0, c.entry);
    EXPECT_EQ(check.other ? check.other->value() : 0, c.other);
  }
  const Sector current = makeMbr({0x80, 0x07, 1, 10});
  Sector other = makeMbr({0x00, 0x83, 20, 30});
  // The incoming sector gets its own filler before the table, so that bytes taken from the wrong
  // side show. The range includes the disk signature at 440 to 443, which must also stay that of
  // the current MBR.
  for (std::size_t i = 0; i < 446; ++i) other[i] = 0x11;
  const Sector merged = withTableOf(Mbr(current), other).bytes();
  EXPECT_TRUE(std::equal(merged.begin(), merged.begin() + 446, current.begin()));
  // From 446 to the end everything comes from the other sector: the four entries and the two
  // signature bytes.
  EXPECT_TRUE(std::equal(merged.begin() + 446, merged.end(), other.begin() + 446));
}

}  // namespace
}  // namespace vastrel

namespace vastrel {
namespace {

// Whole GB of a count of sectors of either size, rounded down; the largest
// count gives four digits at 512 bytes a sector and five at 4096.
// A table rewritten into the other sector size: the starts and sizes of the
// entries with a size, exactly, and both CHS addresses FE FF FF; nothing
// else; refused where a value does not convert exactly or would not fit.
TEST(TableInUnit, StartsAndSizesConvertExactlyOrNotAtAll) {
  struct Case {
    const char* name;
    std::uint32_t start, sectors;
    SectorUnit from, to;
    UnitChange result;
    // Read only for kDone; the refused rows hold 0 here.
    std::uint32_t newStart, newSectors;
  };
  const SectorUnit small = SectorUnit::small();
  const SectorUnit large = SectorUnit::large();
  const Case cases[] = {
      {"512 into 4096", 2048, 1024, small, large, UnitChange::kDone, 256, 128},
      {"4096 into 512", 256, 128, large, small, UnitChange::kDone, 2048, 1024},
      {"a start of no whole 4096-byte sector", 2049, 1024, small, large, UnitChange::kNotWhole, 0, 0},
      {"a size of no whole 4096-byte sector", 2048, 1023, small, large, UnitChange::kNotWhole, 0, 0},
      {"the largest start that fits", 0x1FFFFFFF, 8, large, small, UnitChange::kDone, 0xFFFFFFF8, 64},
      {"a start too large for 512-byte sectors", 0x20000000, 8, large, small, UnitChange::kTooLarge, 0, 0},
      {"a size too large for 512-byte sectors", 8, 0x20000000, large, small, UnitChange::kTooLarge, 0, 0},
  };
  // One large sector is eight small ones, so 2048 becomes 256, while 2049 and 1023 are no
  // multiples of 8. The other way 0x1FFFFFFF * 8 = 0xFFFFFFF8 still fits 32 bits, and 0x20000000 *
  // 8 = 2^32 is the first value that does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entry 2 has a start but no size. Its 4096 would convert without trouble, so the check that
    // it stays the same shows that the size decides.
    Sector bytes = testing::makeMbr({0x80, 0x83, c.start, c.sectors}, {0x00, 0x07, 4096, 0});
    for (std::size_t i = 0; i < 440; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const Mbr mbr(bytes);
    const TableInUnit converted = tableInUnit(mbr, c.from, c.to);
    EXPECT_EQ(converted.result, c.result);
    if (c.result != UnitChange::kDone) {
      EXPECT_EQ(converted.entry, EntryNumber::of(1));
      EXPECT_EQ(converted.mbr, mbr) << "refused: the table as it was";
      continue;
    }
    // Starting from the old entry means that the boot indicator and the type must carry over
    // unchanged.
    PartitionEntry expected = mbr.entry(1);
    expected.start = c.newStart;
    expected.sectorCount = c.newSectors;
    // With the lowest byte first, 0xFFFFFE is stored as FE FF FF.
    expected.firstChs = 0xFFFFFE;
    expected.lastChs = 0xFFFFFE;
    EXPECT_EQ(converted.mbr.entry(1), expected);
    const Sector& out = converted.mbr.bytes();
    // The raw bytes are checked as well, so the order on disk does not rest on entry() alone.
    EXPECT_EQ(out[446 + 1], 0xFE);
    EXPECT_EQ(out[446 + 2], 0xFF);
    EXPECT_EQ(out[446 + 3], 0xFF);
    EXPECT_EQ(converted.mbr.entry(2), mbr.entry(2)) << "an entry without a size stays as it is";
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 446, bytes.begin())) << "the boot code stays";
  }
}

// 2^21 sectors of 512 bytes and 2^18 of 4096 are both 2^30 bytes, and one sector less rounds down
// to 0. The largest count is one sector short of 2048 GB or 16384 GB, hence 2047 and 16383.
TEST(SizeInGigabytes, CountsTheDrivesSectors) {
  const struct {
    std::uint32_t sectors;
    SectorUnit unit;
    int gigabytes;
  } cases[] = {
      {(1u << 21) - 1, SectorUnit::small(), 0}, {1u << 21, SectorUnit::small(), 1},
      {0xFFFFFFFFu, SectorUnit::small(), 2047}, {(1u << 18) - 1, SectorUnit::large(), 0},
      {1u << 18, SectorUnit::large(), 1},       {0xFFFFFFFFu, SectorUnit::large(), 16383},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeInGigabytes(c.sectors, c.unit), c.gigabytes) << c.sectors << " of " << c.unit.bytes();
  }
}

TEST(SectorUnit, OnlyFiveHundredTwelveAndFourThousandNinetySix) {
  EXPECT_EQ(SectorUnit::ofBytes(512), SectorUnit::small());
  EXPECT_EQ(SectorUnit::ofBytes(4096), SectorUnit::large());
  // The number of 512-byte pieces in one sector: 4096 / 512.
  EXPECT_EQ(SectorUnit::large().pieces(), 8u);
  EXPECT_EQ(SectorUnit::small().other(), SectorUnit::large());
  EXPECT_EQ(SectorUnit::large().other(), SectorUnit::small());
  // Other powers of two are refused as well, so this is a match on two sizes and not a test of the
  // size's form.
  for (const std::int64_t bytes : {0, 256, 520, 1024, 2048, 8192, -512})
    EXPECT_FALSE(SectorUnit::ofBytes(bytes)) << bytes;
}

}  // namespace
}  // namespace vastrel
