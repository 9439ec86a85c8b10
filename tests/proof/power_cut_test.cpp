// SPDX-License-Identifier: GPL-3.0-or-later
// Power cuts: every story that writes is run whole once to count its sector
// writes, and then once for every cut point k = 0 .. that count: the drive
// takes the first k writes and no more, the run ends, and its memory is
// thrown away. A fresh start (a new program on a new screen) on what the
// drive then holds must show what an independent reading of the disk says;
// sector 0 must be the old or the new MBR; every listed backup must hold a
// copy of sector 0 as it stood at some moment, and exactly the table that was
// saved under the date it is listed with; and no sector outside sector 0, the
// index sector and the six slots may ever be written; and every backup listed
// before stays listed, but at most the oldest when the story rotates (a slot
// that a cut rotation was moving is listed in transit, under no date, and is no
// backup). Then every story runs
// once more for each of its writes with that one write failing (nothing
// written, or written and reported as failed, or acknowledged and never
// made, as by a drive that drops writes) and the rest of the story going on:
// the same must hold. Every story runs on a drive of 512-byte sectors and on
// one of 4096-byte sectors, whose sector 0 holds bytes of its own after the
// MBR (and the laid-out slots the same, as copies of the whole sector 0).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "proof/disk_reading.h"
#include "proof/minute_clock.h"
#include "proof/watched_drive.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/program_fixture.h"

namespace vastrel::proof {
namespace {

using testing::makeMbr;
using testing::typicalMbr;

constexpr std::int32_t kIndex = 2045;  // the first partition starts at 2048
constexpr std::int32_t kMovedIndex = 1021;

// Distinct MBRs with the first partition at 2048, for the slots.
Sector variant(int k) {
  Sector mbr = makeMbr({static_cast<std::uint8_t>(k % 2 ? 0x00 : 0x80), static_cast<std::uint8_t>(k % 3 ? 0x07 : 0x17),
                        2048, 2097152u * static_cast<std::uint32_t>(k)},
                       {static_cast<std::uint8_t>(k % 2 ? 0x80 : 0x00), 0x0C, 9000000, 4194304},
                       {0x00, static_cast<std::uint8_t>(k % 4 ? 0x0F : 0x1F), 13000000, 20971520});
  mbr[100] = static_cast<std::uint8_t>(k);  // boot code differs too
  return mbr;
}

std::string description(int k) {
  return (k < 10 ? "0" : "") + std::to_string(k) + "-0" + std::to_string(1 + k % 9) + "-2009 1" +
         std::to_string(k % 10) + ":0" + std::to_string(k % 10);
}

// A story's disk before it runs: sector 0 and the areas, with the MBRs that
// the laid-out backups copy (they stood on sector 0 before).
// Every backup by area and description: the MBR it was made from.
using Backups = std::map<std::pair<std::int32_t, std::string>, Sector>;

struct Disk {
  explicit Disk(std::int64_t sectorBytes) : drive(4096, sectorBytes) {
    // Beyond the MBR: bytes that every write of sector 0 must keep.
    for (std::size_t i = kSectorSize; i < drive.logicalSector(0).size(); ++i) {
      drive.logicalSector(0)[i] = static_cast<std::uint8_t>(1 + i % 251);
    }
  }
  MemoryDrive drive;
  std::vector<Sector> earlierMbrs;
  Backups madeFrom;

  // A slot: `table` and the rest of sector 0, as a backup of the whole sector holds it.
  void putSlot(std::int64_t number, const Sector& table) {
    const auto rest = drive.logicalSector(0).subspan(kSectorSize);
    std::copy(rest.begin(), rest.end(), drive.logicalSector(number).begin() + kSectorSize);
    putSector(drive, number, table);
  }
  void putAreaOf(std::int32_t index, const std::vector<Sector>& slots) {
    std::vector<std::string> descriptions;
    for (std::size_t k = 1; k <= slots.size(); ++k) {
      putSlot(index - static_cast<std::int64_t>(k), slots[k - 1]);
      earlierMbrs.push_back(slots[k - 1]);
      descriptions.push_back(description(static_cast<int>(k)));
      madeFrom[{index, descriptions.back()}] = slots[k - 1];
    }
    putSector(drive, index, indexSectorWith(descriptions));
  }
  void putBackups(int count) {
    std::vector<Sector> slots;
    for (int k = 1; k <= count; ++k) slots.push_back(variant(k));
    putAreaOf(kIndex, slots);
  }
};

struct Story {
  std::string name;
  std::function<void(Disk&)> setUp;
  std::function<void(HeadlessDisplay&)> script;
  int writes = 0;  // the sector writes of the whole story
  // A backup at six backups drops the oldest as its first write: a story that
  // makes one may leave one backup fewer listed, never more.
  bool rotates = false;
};

Sector activeAmongOddBootBytes() {
  return makeMbr({0x80, 0x07, 2048, 8388608}, {0x00, 0x0C, 9000000, 4194304}, {0x01, 0x0F, 13000000, 20971520},
                 {0x81, 0x83, 40000000, 1000});
}
Sector startingAt1024() { return makeMbr({0x00, 0x0C, 1024, 4194304}, {0x80, 0x07, 9000000, 8388608}); }

std::vector<Story> stories() {
  const auto typical = [](Disk& d) { putSector(d.drive, 0, typicalMbr()); };
  return {
      {"hidden toggle",
       [&](Disk& d) {
         typical(d);
         d.putBackups(2);
       },
       [](HeadlessDisplay& s) { s.click(6, 45); }, 1},
      {"active toggle from inactive, clearing the others",
       [](Disk& d) {
         putSector(d.drive, 0, activeAmongOddBootBytes());
         d.putBackups(2);
       },
       [](HeadlessDisplay& s) { s.click(6, 36); }, 1},
      {"active toggle from active to inactive",
       [&](Disk& d) {
         typical(d);
         d.putBackups(2);
       },
       [](HeadlessDisplay& s) { s.click(4, 36); }, 1},
      {"backup at count 0",
       [&](Disk& d) {
         typical(d);
         d.putBackups(0);
       },
       [](HeadlessDisplay& s) { s.click(13, 5); }, 2},
      {"backup at count 5",
       [&](Disk& d) {
         typical(d);
         d.putBackups(5);
       },
       [](HeadlessDisplay& s) { s.click(13, 5); }, 2},
      {"backup at count 6, rotating",
       [&](Disk& d) {
         typical(d);
         d.putBackups(6);
       },
       [](HeadlessDisplay& s) { s.click(13, 5); }, 13, true},
      {"restore",
       [&](Disk& d) {
         typical(d);
         d.putBackups(3);
       },
       [](HeadlessDisplay& s) { s.click(17, 60).key('J'); }, 1},  // row 17 lists slot 1
      {"restore that moves the area to an empty one",
       [&](Disk& d) {
         typical(d);
         d.putAreaOf(kIndex, {variant(1), startingAt1024(), variant(3)});
       },
       [](HeadlessDisplay& s) { s.click(15, 60).key('J'); }, 2},  // sector 0, then the index at 1021
      {"initialisation of an empty area", typical, [](HeadlessDisplay&) {}, 1},
      {"restore from an area found by its signature, the table wiped",
       [&](Disk& d) {
         putSector(d.drive, 0, makeMbr({}, {}, {}, {}));
         d.putBackups(3);
       },
       [](HeadlessDisplay& s) { s.key('\r').key('J'); }, 1},  // the newest, on row 13, selected
      {"a session: toggle, backup at six, toggle, backup, restore",
       [&](Disk& d) {
         typical(d);
         d.putBackups(6);
       },
       [](HeadlessDisplay& s) { s.click(6, 45).click(13, 5).click(8, 36).click(13, 5).click(15, 60).key('j'); }, 29,
       true},
  };
}

// One run of the whole program on a drive, ended by Esc once the script has
// run dry; its memory goes when the run goes.
struct ProgramRun {
  explicit ProgramRun(MemoryDrive& drive) : watched(drive) {}
  WatchedDrive watched;
  HeadlessDisplay display;
  MinuteClock clock;
  TextScreen screen{display};
  Session session{screen, watched, clock};
  int go() {
    display.key('\x1b');
    return runProgram(session);
  }
};

std::string listOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "  " + line + "\n";
  return text;
}

// The sectors that the story may write: sector 0 and the areas below every
// first partition start that sector 0 holds in the uninterrupted story.
std::set<std::int64_t> allowedSectors(const std::vector<Sector>& mbrs) {
  std::set<std::int64_t> allowed{0};
  for (const Sector& mbr : mbrs) {
    const std::int32_t index = firstPartitionStart(mbr) - 3;
    for (std::int64_t s = index - 6; s <= index; ++s) allowed.insert(s);
  }
  return allowed;
}

// How the story is interrupted at write k: the power goes before it, or it
// fails (nothing written, or written and reported as failed, or acknowledged
// and dropped) and the story goes on.
enum class Interruption { kCut, kFails, kFailsAfterLanding, kDropped };

// Everything that must hold after the interruption at write k; empty when it all held.
struct CutOutcome {
  std::string failures;
  bool inTransit = false;  // the fresh start lists a slot in transit
};

CutOutcome checkCutPoint(std::int64_t sectorBytes, const Story& story, int k, const std::vector<Sector>& storyMbrs,
                         const Backups& madeFrom, Interruption interruption = Interruption::kCut) {
  CutOutcome outcome;
  std::ostringstream failures;
  Disk disk(sectorBytes);
  story.setUp(disk);
  const std::set<std::int64_t> allowed = allowedSectors(storyMbrs);
  const int listedBefore = readArea(disk.drive).backups();
  const bool cut = interruption == Interruption::kCut;

  if (cut) {
    disk.drive.writesLeft = k;
  } else if (interruption == Interruption::kDropped) {
    disk.drive.dropWriteAfter = k;
  } else {
    disk.drive.failWriteAfter = k;
    disk.drive.failedWriteLands = interruption == Interruption::kFailsAfterLanding;
  }
  {
    ProgramRun run(disk.drive);
    for (const Sector& mbr : disk.earlierMbrs) run.watched.addEarlierSectorZero(mbr);
    story.script(run.display);
    if (run.go() != 0) failures << "the interrupted run did not end with status 0\n";

    if (!run.watched.violations().empty())
      failures << "writes that broke a rule:\n" << listOf(run.watched.violations());
    const Sector mbr = sectorOf(disk.drive, 0);
    // After a failed write the story goes on from what the disk holds; the
    // watched drive judges every write it makes.
    if (cut && std::find(storyMbrs.begin(), storyMbrs.end(), mbr) == storyMbrs.end()) {
      failures << "sector 0 is none of the MBRs the story passes through\n";
    }
    const AreaReading area = readArea(disk.drive);
    for (int slot = 1; slot <= area.count(); ++slot) {
      if (area.inTransit(slot)) continue;  // no backup
      const Sector held = sectorOf(disk.drive, area.index - slot);
      if (!run.watched.wasSectorZero(held)) failures << "listed slot " << slot << " holds no copy of sector 0\n";
      const std::string& name = area.descriptions[static_cast<std::size_t>(slot - 1)];
      // After a failed write the later backups of the story get other dates
      // than in the whole story: then the watched drive's own record of the
      // table saved under each date judges every index write instead.
      const auto made = madeFrom.find({area.index, name});
      if (cut && made != madeFrom.end() && made->second != held) {
        failures << "slot " << slot << " is listed as '" << name << "' but holds another MBR\n";
      }
    }
    const int lost = listedBefore - area.backups();
    if (area.usable && area.index == kIndex && lost > (story.rotates ? 1 : 0)) {
      failures << area.backups() << " of the " << listedBefore << " backups listed before are listed: "
               << (story.rotates ? "more than the oldest lost\n" : "one lost without a rotation\n");
    }
    outcome.inTransit = area.usable && area.backups() < area.count();
    // The user's screen when the run ended already showed only what the disk
    // holds. An area still empty on the disk is one whose claiming write was
    // refused, and is not offered; so is one whose claim reached the disk
    // and then reported a failure, until the next cycle.
    const auto writes = run.watched.takeWrites();
    const bool claimLandedAndFailed = std::any_of(writes.begin(), writes.end(), [&](const WatchedDrive::Write& w) {
      return !w.succeeded && w.kind == WatchedDrive::Kind::kIndexInit && sectorOf(disk.drive, w.sector) == w.data;
    });
    const std::string stale =
        screenDifferences(run.screen.grid(), expectedScreen(disk.drive, /*emptyAreaClaimed=*/false), true);
    if (!stale.empty() && !claimLandedAndFailed) {
      failures << "the interrupted run's last screen differs from the disk:\n" << stale;
    }
  }
  for (const auto& transfer : disk.drive.log) {
    if (cut && transfer.write && !allowed.contains(transfer.sector)) {
      failures << "sector " << transfer.sector << " was written\n";
    }
  }

  // Power back: a new program on a new screen, on what the drive holds.
  disk.drive.writesLeft.reset();
  disk.drive.failWriteAfter.reset();
  disk.drive.dropWriteAfter.reset();
  disk.drive.log.clear();
  ProgramRun fresh(disk.drive);
  if (fresh.go() != 0) failures << "the fresh start did not end with status 0\n";
  const std::string differences = screenDifferences(fresh.screen.grid(), expectedScreen(disk.drive), false);
  if (!differences.empty()) failures << "the fresh start shows what the disk does not hold:\n" << differences;
  if (!fresh.watched.violations().empty()) {
    failures << "the fresh start's writes broke a rule:\n" << listOf(fresh.watched.violations());
  }
  for (const auto& write : fresh.watched.takeWrites()) {
    if (write.kind != WatchedDrive::Kind::kIndexInit) {
      failures << "the fresh start wrote sector " << write.sector << " without being asked\n";
    }
  }
  outcome.failures = failures.str();
  return outcome;
}

// The whole story once: its writes, the MBRs that sector 0 passes through,
// and the MBR each backup it makes was made from.
struct WholeStory {
  int writes = 0;
  std::vector<Sector> mbrs;
  Backups madeFrom;
};

WholeStory runWhole(std::int64_t sectorBytes, const Story& story) {
  WholeStory whole;
  Disk disk(sectorBytes);
  story.setUp(disk);
  whole.mbrs.push_back(sectorOf(disk.drive, 0));
  ProgramRun run(disk.drive);
  for (const Sector& mbr : disk.earlierMbrs) run.watched.addEarlierSectorZero(mbr);
  story.script(run.display);
  EXPECT_EQ(run.go(), 0);
  EXPECT_TRUE(run.watched.violations().empty()) << listOf(run.watched.violations());
  for (const auto& write : run.watched.takeWrites()) {
    if (write.sector == 0) whole.mbrs.push_back(write.data);
    if (write.kind == WatchedDrive::Kind::kIndexUpdate) {
      const int count = write.data[13] - '0';
      const std::string name(reinterpret_cast<const char*>(write.data.data()) + 16 * count, 16);
      disk.madeFrom[{static_cast<std::int32_t>(write.sector), name}] = write.sectorZeroBefore;
    }
  }
  whole.madeFrom = disk.madeFrom;
  whole.writes = static_cast<int>(disk.drive.sectorsWritten().size());
  EXPECT_EQ(whole.writes, story.writes) << "the story does not make the writes it is about";
  if (story.writes <= 2) {
    EXPECT_LE(whole.mbrs.size(), 2u) << "a single action has an old and a new MBR";
  }
  return whole;
}

// The drive's sector size in bytes.
class PowerCut : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(PowerCut, EveryWritingStoryHoldsAfterACutBehindEachOfItsWrites) {
  const std::int64_t sectorBytes = GetParam();
  int cases = 0;
  int held = 0;
  int inTransit = 0;
  const std::vector<Story> all = stories();
  for (const Story& story : all) {
    SCOPED_TRACE(story.name);
    const WholeStory whole = runWhole(sectorBytes, story);
    int storyHeld = 0;
    int storyInTransit = 0;
    for (int k = 0; k <= whole.writes; ++k) {
      const CutOutcome outcome = checkCutPoint(sectorBytes, story, k, whole.mbrs, whole.madeFrom);
      EXPECT_EQ(outcome.failures, "") << "power cut after " << k << " of " << whole.writes << " writes";
      if (outcome.failures.empty()) ++storyHeld;
      if (outcome.inTransit) ++storyInTransit;
    }
    if (!story.rotates) {
      EXPECT_EQ(storyInTransit, 0) << "only a rotation lists a slot in transit";
    }
    std::cout << "[power cut, " << sectorBytes << "-byte sectors] " << story.name << ": " << whole.writes << " writes, "
              << whole.writes + 1 << " cut points, " << storyHeld << " held";
    if (story.rotates) std::cout << "; " << storyInTransit << " list a slot in transit";
    std::cout << '\n';
    inTransit += storyInTransit;
    cases += whole.writes + 1;
    held += storyHeld;
  }
  std::cout << "[power cut, " << sectorBytes << "-byte sectors] " << all.size() << " stories, " << cases
            << " cut points, " << held << " held"
            << (held == cases ? " (none listing a backup under another's date, none losing more than the oldest)" : "")
            << "; " << inTransit << " cut points inside a rotation list the slot it was moving in transit\n";
  ::testing::Test::RecordProperty("stories", static_cast<int>(all.size()));
  ::testing::Test::RecordProperty("cut_points", cases);
  ::testing::Test::RecordProperty("held", held);
  ::testing::Test::RecordProperty("in_transit_inside_rotation", inTransit);
  EXPECT_EQ(held, cases);
}

TEST_P(PowerCut, EveryWritingStoryHoldsWhenAnyOneOfItsWritesFails) {
  const std::int64_t sectorBytes = GetParam();
  int cases = 0;
  int held = 0;
  for (const Story& story : stories()) {
    SCOPED_TRACE(story.name);
    const WholeStory whole = runWhole(sectorBytes, story);
    for (int k = 0; k < whole.writes; ++k) {
      for (const Interruption failure :
           {Interruption::kFails, Interruption::kFailsAfterLanding, Interruption::kDropped}) {
        const CutOutcome outcome = checkCutPoint(sectorBytes, story, k, whole.mbrs, whole.madeFrom, failure);
        EXPECT_EQ(outcome.failures, "") << "write " << k + 1 << " of " << whole.writes
                                        << (failure == Interruption::kFails               ? " failed"
                                            : failure == Interruption::kFailsAfterLanding ? " landed and failed"
                                                                                          : " was dropped");
        ++cases;
        if (outcome.failures.empty()) ++held;
      }
    }
  }
  std::cout << "[write failure, " << sectorBytes << "-byte sectors] " << cases << " failed writes, " << held
            << " held\n";
  EXPECT_EQ(held, cases);
}

INSTANTIATE_TEST_SUITE_P(Sectors, PowerCut, ::testing::Values(512, 4096),
                         [](const auto& info) { return "Of" + std::to_string(info.param) + "Bytes"; });

}  // namespace
}  // namespace vastrel::proof
