// SPDX-License-Identifier: GPL-3.0-or-later
// The active and hidden toggles: the bytes they change in the MBR shown,
// the sector 0 they write, and what happens when that write fails.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/steps.h"
#include "screen/text_screen.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::Entry;
using testing::makeMbr;
using testing::ProgramFixture;

constexpr std::size_t kBootOffsets[4] = {446, 462, 478, 494};
constexpr std::size_t kTypeOffsets[4] = {450, 466, 482, 498};

class Toggles : public ::testing::Test {
 protected:
  void SetUp() override {
    f.screen.openTextScreen();
    f.screen.setColors(kBlack, kWhite);
    f.screen.clearScreen();
  }
  // Sector 0 on the disk and shown; every other sector of the
  // disk gets a pattern of its own so that a stray write would show.
  void load(const Sector& mbr) {
    for (std::int64_t s = 1; s < f.drive.sectorCount(); ++s) f.drive.sector(s)[0] = static_cast<std::uint8_t>(s);
    f.putSector(0, mbr);
    f.state.shownMbr = Mbr(mbr);
    diskBefore = f.drive.bytes();
  }
  // The disk as it was, with sector 0 replaced.
  std::vector<std::uint8_t> diskWith(const Sector& sector0) const {
    std::vector<std::uint8_t> disk = diskBefore;
    std::copy(sector0.begin(), sector0.end(), disk.begin());
    return disk;
  }
  // Under the lock: sector 0 read back as the cycle showed it, then written
  // and, once written, read back to see that it stayed (after a failed
  // write, read again to show what the disk holds).
  void expectOneWriteOfSector0(bool succeeded) const {
    ASSERT_EQ(f.drive.log.size(), 3u);
    EXPECT_EQ(f.drive.log[0], (MemoryDrive::Transfer{false, 0, true}));
    EXPECT_EQ(f.drive.log[1], (MemoryDrive::Transfer{true, 0, succeeded}));
    EXPECT_EQ(f.drive.log[2], (MemoryDrive::Transfer{false, 0, true}));
    EXPECT_EQ(f.drive.writesWithoutLock, 0);
    EXPECT_FALSE(f.drive.lockHeld);
    EXPECT_EQ(f.drive.holdDepth, 0);
  }

  ProgramFixture f;
  std::vector<std::uint8_t> diskBefore;
};

// Boot code, CHS fields and counts that are all different, so that any byte
// written out of place shows.
Sector busyMbr(const std::array<std::uint8_t, 4>& boots, const std::array<std::uint8_t, 4>& types) {
  Sector mbr = makeMbr({boots[0], types[0], 2048, 1000}, {boots[1], types[1], 4096, 2000},
                       {boots[2], types[2], 8192, 3000}, {boots[3], types[3], 16384, 4000});
  for (std::size_t e = 446; e < 510; e += 16) {
    for (std::size_t i : {1u, 2u, 3u, 5u, 6u, 7u}) mbr[e + i] = static_cast<std::uint8_t>(e + i);
  }
  mbr[510] = 0x12;  // the signature is neither needed nor touched
  return mbr;
}

constexpr std::array<std::uint8_t, 4> kSomeTypes = {0x07, 0x1C, 0x0F, 0x83};

TEST_F(Toggles, ActiveToggleFlipsBit7AndAnEntryBecomingActiveClearsTheOthers) {
  struct Case {
    EntryNumber entry;
    std::array<std::uint8_t, 4> before;
    std::array<std::uint8_t, 4> after;
  };
  const Case cases[] = {
      {1, {0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00}},
      {3, {0x00, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x00}},
      {2, {0x01, 0x00, 0x81, 0xFF}, {0x00, 0x80, 0x00, 0x00}},  // other values are cleared too
      {4, {0x80, 0x80, 0x80, 0x00}, {0x00, 0x00, 0x00, 0x80}},
      {1, {0x80, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},  // the active one goes inactive
      {2, {0x01, 0x80, 0x81, 0x00}, {0x01, 0x00, 0x81, 0x00}},  // and leaves the others alone
      {1, {0x01, 0x00, 0x80, 0x00}, {0x81, 0x00, 0x80, 0x00}},
      {3, {0x00, 0x80, 0xFF, 0x01}, {0x00, 0x80, 0x7F, 0x01}},
      {4, {0x80, 0x00, 0x00, 0x7F}, {0x80, 0x00, 0x00, 0xFF}},
      {2, {0x00, 0x81, 0x00, 0x80}, {0x00, 0x01, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entry " << c.entry << ", boot indicators " << std::hex << int{c.before[0]}
                                      << " " << int{c.before[1]} << " " << int{c.before[2]} << " " << int{c.before[3]});
    f.drive.log.clear();
    load(busyMbr(c.before, kSomeTypes));

    toggleActive(f.session, f.state, c.entry);

    const Sector expected = busyMbr(c.after, kSomeTypes);
    EXPECT_EQ(f.state.shownMbr.bytes(), expected);
    EXPECT_EQ(f.drive.bytes(), diskWith(expected));
    expectOneWriteOfSector0(true);
  }
}

TEST_F(Toggles, ActiveToggleTwiceOnTheSameEntryLeavesTheClearedOthersCleared) {
  load(busyMbr({0x00, 0x80, 0x01, 0x00}, kSomeTypes));
  toggleActive(f.session, f.state, 1);
  toggleActive(f.session, f.state, 1);
  EXPECT_EQ(f.sectorOnDisk(0), busyMbr({0x00, 0x00, 0x00, 0x00}, kSomeTypes));
  toggleActive(f.session, f.state, 1);
  EXPECT_EQ(f.sectorOnDisk(0), busyMbr({0x80, 0x00, 0x00, 0x00}, kSomeTypes));
}

TEST_F(Toggles, ActiveToggleWorksOnAnEmptyEntry) {
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 1000});
  load(mbr);
  toggleActive(f.session, f.state, 4);
  Sector expected = mbr;
  expected[446] = 0x00;
  expected[494] = 0x80;
  EXPECT_EQ(f.sectorOnDisk(0), expected);
}

TEST_F(Toggles, HiddenToggleFlipsOnlyBit4OfTheRowsTypeByte) {
  struct Case {
    std::uint8_t before;
    std::uint8_t after;
  };
  const Case cases[] = {{0x07, 0x17}, {0x17, 0x07}, {0x0F, 0x1F}, {0x1F, 0x0F}, {0x83, 0x93},
                        {0x00, 0x10}, {0x10, 0x00}, {0xFF, 0xEF}, {0xFE, 0xEE}, {0xEF, 0xFF}};
  for (int entry = 0; entry < 4; ++entry) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "entry " << entry + 1 << ", type 0x" << std::hex << int{c.before});
      std::array<std::uint8_t, 4> types = kSomeTypes;
      types[static_cast<std::size_t>(entry)] = c.before;
      f.drive.log.clear();
      load(busyMbr({0x80, 0x00, 0x01, 0x81}, types));

      toggleHidden(f.session, f.state, *EntryNumber::of(entry + 1));

      types[static_cast<std::size_t>(entry)] = c.after;
      const Sector expected = busyMbr({0x80, 0x00, 0x01, 0x81}, types);
      EXPECT_EQ(f.state.shownMbr.bytes(), expected);
      EXPECT_EQ(f.drive.bytes(), diskWith(expected));
      expectOneWriteOfSector0(true);
    }
  }
}

TEST_F(Toggles, EveryRowEditsTheBytesOfItsOwnEntry) {
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(::testing::Message() << "entry " << entry + 1);
    const Sector mbr = busyMbr({0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00});
    load(mbr);
    toggleActive(f.session, f.state, *EntryNumber::of(entry + 1));
    toggleHidden(f.session, f.state, *EntryNumber::of(entry + 1));
    for (std::size_t i = 0; i < mbr.size(); ++i) {
      const std::uint8_t changedTo = i == kBootOffsets[entry] ? 0x80 : i == kTypeOffsets[entry] ? 0x10 : mbr[i];
      ASSERT_EQ(f.sectorOnDisk(0)[i], changedTo) << "byte " << i;
    }
  }
}

TEST_F(Toggles, ASuccessfulToggleShowsNoMessage) {
  load(busyMbr({0x00, 0x00, 0x00, 0x00}, kSomeTypes));
  const Grid before = f.screen.grid();
  toggleActive(f.session, f.state, 1);
  toggleHidden(f.session, f.state, 2);
  EXPECT_EQ(f.screen.grid(), before);
}

struct Fault {
  const char* name;
  std::function<void(MemoryDrive&)> inject;
  std::string message = "Schrijven mislukt.";
};

struct Toggle {
  const char* name;
  void (*call)(Session&, ProgramState&, EntryNumber);
};

TEST_F(Toggles, AFailedTransferLeavesTheDiskAndTheMbrShownAsTheyWereAndSaysSo) {
  const Fault faults[] = {
      {"write of sector 0 fails", [](MemoryDrive& d) { d.failWrites = {0}; }},
      {"write of sector 0 is short", [](MemoryDrive& d) { d.shortWrites = {0}; }},
      {"drive cannot be opened", [](MemoryDrive& d) { d.cannotOpen = true; }, "Lezen mislukt.    "},
      {"another disk behind the path", [](MemoryDrive& d) { d.replaced = true; }, "Lezen mislukt.    "},
      {"sector 0 cannot be read back", [](MemoryDrive& d) { d.failReads = {0}; }, "Lezen mislukt.    "},
      {"no writes left", [](MemoryDrive& d) { d.writesLeft = 0; }},
  };
  const Toggle toggles[] = {{"active", toggleActive}, {"hidden", toggleHidden}};
  for (const Fault& fault : faults) {
    for (const Toggle& toggle : toggles) {
      for (const EntryNumber entry : {EntryNumber(1), EntryNumber(4)}) {
        SCOPED_TRACE(::testing::Message() << toggle.name << " toggle of entry " << entry << ", " << fault.name);
        SetUp();
        f.drive = MemoryDrive(f.drive.sectorCount());
        const Sector mbr = busyMbr({0x00, 0x80, 0x01, 0x00}, kSomeTypes);
        load(mbr);
        f.drive.rememberIdentity(0);
        fault.inject(f.drive);
        f.screen.setColors(kBlack, kWhite);

        toggle.call(f.session, f.state, entry);

        EXPECT_EQ(f.state.shownMbr.bytes(), mbr);
        EXPECT_EQ(f.drive.bytes(), diskBefore);
        EXPECT_EQ(f.text(19, 18, 35), fault.message);
        const int lastColumn = 17 + static_cast<int>(fault.message.find_last_not_of(' ') + 1);
        EXPECT_TRUE(f.spanHasColours(19, 18, lastColumn, kRed, kWhite));
        EXPECT_EQ(f.text(19, 1, 17), std::string(17, ' '));
        EXPECT_EQ(f.text(19, 36, 80), std::string(45, ' '));
        EXPECT_EQ(f.screen.background(), kWhite);
      }
    }
  }
}

// A write that reached the disk and still failed (its flush did): the MBR shown
// takes sector 0 as read back, so the screen shows what the disk holds.
TEST_F(Toggles, AfterAFailedWriteTheMbrShownIsWhatTheDiskHolds) {
  const Sector mbr = busyMbr({0x00, 0x80, 0x01, 0x00}, kSomeTypes);
  load(mbr);
  f.drive.failAfterWriting = {0};

  toggleActive(f.session, f.state, 1);

  const Sector written = busyMbr({0x80, 0x00, 0x00, 0x00}, kSomeTypes);
  EXPECT_EQ(f.sectorOnDisk(0), written);
  EXPECT_EQ(f.state.shownMbr.bytes(), written);
  EXPECT_EQ(f.text(19, 18, 35), "Schrijven mislukt.");
  EXPECT_EQ(f.drive.log.back(), (MemoryDrive::Transfer{false, 0, true})) << "sector 0 read back";
}

// Hiding the GPT protective entry would hide every GPT partition: refused with
// no transfer at all. Its active flag, and unhiding a hidden one, still work.
TEST_F(Toggles, TheGptProtectiveEntryIsNotHidden) {
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(::testing::Message() << "entry " << entry + 1);
    SetUp();
    std::array<std::uint8_t, 4> types = kSomeTypes;
    types[static_cast<std::size_t>(entry)] = 0xEE;
    const Sector mbr = busyMbr({0x00, 0x00, 0x00, 0x00}, types);
    load(mbr);
    f.drive.log.clear();

    toggleHidden(f.session, f.state, *EntryNumber::of(entry + 1));

    EXPECT_TRUE(f.drive.log.empty());
    EXPECT_EQ(f.state.shownMbr.bytes(), mbr);
    EXPECT_EQ(f.text(19, 18, 35), "GPT: niet mogelijk");
    EXPECT_TRUE(f.spanHasColours(19, 18, 35, kRed, kWhite));

    toggleActive(f.session, f.state, *EntryNumber::of(entry + 1));
    std::array<std::uint8_t, 4> boots{};
    boots[static_cast<std::size_t>(entry)] = 0x80;
    EXPECT_EQ(f.sectorOnDisk(0), busyMbr(boots, types));
  }
}

// The disk no longer holds what the cycle showed, or another program holds
// its lock: nothing is written, and the reason is shown.
TEST_F(Toggles, NothingIsWrittenOverAChangedOrBusyDisk) {
  const Sector shown = busyMbr({0x00, 0x80, 0x01, 0x00}, kSomeTypes);
  Sector changed = shown;
  testing::putEntry(changed, 4, Entry{0x00, 0x83, 20000, 5000});  // a partition added from outside
  struct Case {
    const char* name;
    std::function<void(MemoryDrive&)> inject;
    std::string message;
    Sector buffer;  // what the MBR shown then is
  };
  const Case cases[] = {
      {"changed",
       [&](MemoryDrive& d) {
         d.beforeLock = [&](MemoryDrive& m) { testing::putEntry(m.sector(0), 4, Entry{0x00, 0x83, 20000, 5000}); };
       },
       "Schijf gewijzigd. ", changed},
      {"busy", [](MemoryDrive& d) { d.lockBusy = true; }, "Schijf is bezet.  ", shown},
  };
  const Toggle toggles[] = {{"active", toggleActive}, {"hidden", toggleHidden}};
  for (const Case& c : cases) {
    for (const Toggle& toggle : toggles) {
      SCOPED_TRACE(::testing::Message() << toggle.name << " toggle, disk " << c.name);
      SetUp();
      f.drive = MemoryDrive(f.drive.sectorCount());
      load(shown);
      c.inject(f.drive);

      toggle.call(f.session, f.state, 2);

      EXPECT_TRUE(f.drive.sectorsWritten().empty());
      EXPECT_EQ(f.sectorOnDisk(0), c.buffer);
      EXPECT_EQ(f.state.shownMbr.bytes(), c.buffer);
      EXPECT_EQ(f.text(19, 18, 35), c.message);
      EXPECT_FALSE(f.drive.lockHeld);
    }
  }
}

}  // namespace
}  // namespace vastrel
