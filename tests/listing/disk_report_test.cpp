// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only listing on an in-memory drive: the area's state, the sectors
// read for it and what the screen then offers, nothing is ever written, the
// differences name each changed field, and the texts, JSON and export names
// are made from the report as documented.
#include "listing/disk_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "listing/export_files.h"
#include "listing/listing_json.h"
#include "listing/listing_text.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "program/steps.h"
#include "screen/partition_rows.h"
#include "support/program_fixture.h"

namespace vastrel::testing {
namespace {

constexpr std::int32_t kIndex = 2045;

// An index sector of this program: the signature in bytes 0..12, the count
// byte at 13, slot k's description at 16k.
Sector ourIndex(std::uint8_t countByte, const std::vector<std::string>& descriptions) {
  Sector index{};
  const std::string_view signature = "Vastrel-2010 ";
  std::copy(signature.begin(), signature.end(), index.begin());
  index[13] = countByte;
  for (std::size_t k = 0; k < descriptions.size(); ++k) {
    std::copy(descriptions[k].begin(), descriptions[k].end(), index.begin() + 16 * static_cast<std::ptrdiff_t>(k + 1));
  }
  return index;
}

Sector filled(std::uint8_t value) {
  Sector s{};
  s.fill(value);
  return s;
}

void put(MemoryDrive& drive, std::int64_t number, const Sector& contents) {
  std::copy(contents.begin(), contents.end(), drive.sector(number).begin());
}

Sector sectorOf(const MemoryDrive& drive, std::int64_t number) {
  Sector copy{};
  std::copy_n(drive.sector(number).begin(), kSectorSize, copy.begin());
  return copy;
}

DiskReport reportOf(MemoryDrive& drive) {
  const auto report = readDiskReport(drive, DiskFacts{"disk.img", 512, drive.sectorCount() * 512, {}});
  EXPECT_TRUE(report);
  return report ? *report : DiskReport{};
}

// What the screen's preparation of the same disk leaves: no panel at all
// (entry 1's start stops the program with its message first), or a panel
// that offers a new backup or does not.
enum class Panel { kNotShown, kRoom, kNoRoom };

struct AreaCase {
  const char* name;
  std::uint32_t firstStart;
  std::function<void(MemoryDrive&)> setUp;
  AreaState state;
  ForeignReason reason;
  int count;
  std::int64_t index;  // the index sector entry 1 places: 3 below its start
  bool searched;       // the whole disk read once for an area by its signature
  Panel panel;
};

const std::vector<AreaCase>& areaCases() {
  static const std::vector<AreaCase> cases = {
      {"empty", 2048, [](MemoryDrive&) {}, AreaState::kEmpty, ForeignReason::kNone, 0, 2045, false, Panel::kRoom},
      {"initialised", 2048, [](MemoryDrive& d) { put(d, kIndex, ourIndex('0', {})); }, AreaState::kUsable,
       ForeignReason::kNone, 0, 2045, false, Panel::kRoom},
      {"three backups", 2048,
       [](MemoryDrive& d) {
         put(d, kIndex, ourIndex('3', {"01-01-2020 01:01", "02-02-2020 02:02", "03-03-2020 03:03"}));
       },
       AreaState::kUsable, ForeignReason::kNone, 3, 2045, false, Panel::kRoom},
      {"count byte a letter", 2048, [](MemoryDrive& d) { put(d, kIndex, ourIndex('x', {})); }, AreaState::kForeign,
       ForeignReason::kCount, 0, 2045, true, Panel::kNoRoom},
      {"count byte zero above three dated slots", 2048,
       [](MemoryDrive& d) {
         put(d, kIndex, ourIndex(0x00, {"01-01-2020 01:01", "02-02-2020 02:02", "03-03-2020 03:03"}));
       },
       AreaState::kForeign, ForeignReason::kCount, 0, 2045, true, Panel::kNoRoom},
      {"count 7", 2048, [](MemoryDrive& d) { put(d, kIndex, ourIndex('7', {})); }, AreaState::kForeign,
       ForeignReason::kCount, 0, 2045, true, Panel::kNoRoom},
      {"signature with a zero for its blank", 2048,
       [](MemoryDrive& d) {
         Sector index = ourIndex('1', {});
         index[12] = 0;
         put(d, kIndex, index);
       },
       AreaState::kForeign, ForeignReason::kSignature, 0, 2045, true, Panel::kNoRoom},
      {"one byte in slot 6", 2048,
       [](MemoryDrive& d) {
         Sector slot{};
         slot[511] = 1;
         put(d, kIndex - 6, slot);
       },
       AreaState::kForeign, ForeignReason::kSlotData, 0, 2045, true, Panel::kNoRoom},
      {"data in the two sectors above the index is not the area's", 2048,
       [](MemoryDrive& d) {
         put(d, kIndex + 1, filled(0xAA));
         put(d, kIndex + 2, filled(0xAA));
       },
       AreaState::kEmpty, ForeignReason::kNone, 0, 2045, false, Panel::kRoom},
      {"first start 10: index at 7", 10, [](MemoryDrive&) {}, AreaState::kEmpty, ForeignReason::kNone, 0, 7, false,
       Panel::kRoom},
      {"first start 9", 9, [](MemoryDrive&) {}, AreaState::kNoRoom, ForeignReason::kNone, 0, 6, true, Panel::kNoRoom},
      {"first start 1", 1, [](MemoryDrive&) {}, AreaState::kNoRoom, ForeignReason::kNone, 0, -2, true, Panel::kNoRoom},
      {"first start 0", 0, [](MemoryDrive&) {}, AreaState::kNoFirstPartition, ForeignReason::kNone, 0, -3, true,
       Panel::kNotShown},
      {"first start 2049", 2049, [](MemoryDrive&) {}, AreaState::kBadFirstStart, ForeignReason::kNone, 0, 2046, true,
       Panel::kNotShown},
      {"first start negative", 0xFFFFFFFFu, [](MemoryDrive&) {}, AreaState::kBadFirstStart, ForeignReason::kNone, 0,
       4294967292, true, Panel::kNotShown},
      {"inside entry 2", 2048,
       [](MemoryDrive& d) {
         putEntry(d.sector(0), 2, {0, 0x82, 63, 1985});
       },
       AreaState::kInsidePartition, ForeignReason::kNone, 0, 2045, true, Panel::kNoRoom},
      {"an entry of size 0 owns nothing", 2048,
       [](MemoryDrive& d) {
         putEntry(d.sector(0), 2, {0, 0x82, 63, 0});
       },
       AreaState::kEmpty, ForeignReason::kNone, 0, 2045, false, Panel::kRoom},
      {"an entry of type 0 with a size owns what it covers", 2048,
       [](MemoryDrive& d) {
         putEntry(d.sector(0), 3, {0, 0x00, 63, 1985});
       },
       AreaState::kInsidePartition, ForeignReason::kNone, 0, 2045, true, Panel::kNoRoom},
      {"hybrid MBR: the area inside the protective entry", 40,
       [](MemoryDrive& d) {
         putEntry(d.sector(0), 3, {0, 0xEE, 1, 39});
       },
       AreaState::kInsidePartition, ForeignReason::kNone, 0, 37, true, Panel::kNoRoom},
      {"GPT header in sector 1", 2048,
       [](MemoryDrive& d) {
         Sector header{};
         const std::string_view signature = "EFI PART";
         std::copy(signature.begin(), signature.end(), header.begin());
         put(d, 1, header);
       },
       AreaState::kGpt, ForeignReason::kNone, 0, 2045, false, Panel::kNoRoom},
      {"sector 1 unreadable", 2048, [](MemoryDrive& d) { d.failReads.insert(1); }, AreaState::kUnreadable,
       ForeignReason::kNone, 0, 2045, false, Panel::kNoRoom},
      {"index unreadable", 2048, [](MemoryDrive& d) { d.failReads.insert(kIndex); }, AreaState::kUnreadable,
       ForeignReason::kNone, 0, 2045, false, Panel::kNoRoom},
      {"slot unreadable while the index is empty", 2048, [](MemoryDrive& d) { d.failReads.insert(kIndex - 3); },
       AreaState::kUnreadable, ForeignReason::kNone, 0, 2045, false, Panel::kNoRoom},
      // The screen reads no slot of an area in use: it lists the backup, and
      // so does the listing, as one it cannot read.
      {"a listed slot unreadable", 2048,
       [](MemoryDrive& d) {
         put(d, kIndex, ourIndex('2', {"01-01-2020 01:01", "02-02-2020 02:02"}));
         d.shortReads.insert(kIndex - 1);
       },
       AreaState::kUsable, ForeignReason::kNone, 2, 2045, false, Panel::kRoom},
  };
  return cases;
}

// The listing's verdict on each area, from sector 0, sector 1 and the
// area's own sectors alone (the index sector and the six slots below it), and
// where entry 1 gives none that can be used one read of the whole disk in
// search of one; nothing is written. Then the screen's preparation on the
// same disk (a copy of it): a panel that offers a new backup exactly where
// the area can take one, with the backups the area lists.
TEST(DiskReport, EachAreaIsJudgedFromItsOwnSectorsAndTheScreenOffersWhatItAllows) {
  for (const AreaCase& c : areaCases()) {
    SCOPED_TRACE(c.name);
    MemoryDrive drive;
    put(drive, 0, makeMbr({0x80, 0x07, c.firstStart, 8388608}));
    c.setUp(drive);
    MemoryDrive screenCopy = drive;
    const std::vector<std::uint8_t> before = drive.bytes();

    const DiskReport report = reportOf(drive);
    EXPECT_EQ(report.area.state, c.state);
    EXPECT_EQ(report.area.reason, c.reason);
    EXPECT_EQ(report.area.count(), c.count);
    EXPECT_EQ(static_cast<int>(report.backups.size()), c.count);
    EXPECT_EQ(drive.bytes(), before);
    const MemoryDrive::Transfer search{false, 0, true, static_cast<int>(drive.sectorCount())};
    for (const MemoryDrive::Transfer& t : drive.log) {
      EXPECT_FALSE(t.write);
      if (c.searched && t == search) continue;
      EXPECT_TRUE((t.sector == 0 && t.count == 1) || t.sector == 1 ||
                  (t.sector >= c.index - 6 && t.sector + t.count - 1 <= c.index))
          << "sector " << t.sector;
    }
    EXPECT_EQ(std::count(drive.log.begin(), drive.log.end(), search), c.searched ? 1 : 0);
    if (c.state == AreaState::kInsidePartition) {
      EXPECT_EQ(drive.log.size(), 2u) << "nothing of the area another entry owns is read but in the search";
    }

    if (c.panel == Panel::kNotShown) continue;
    HeadlessDisplay display;
    TextScreen screen(display);
    FixedClock clock;
    Session session{screen, screenCopy, clock};
    ProgramState state;
    state.shownMbr = Mbr(report.mbr);
    state.area = AreaPlace{static_cast<std::int32_t>(c.index)};
    prepareBackupArea(session, state);
    EXPECT_EQ(state.panel.hasRoom(), c.panel == Panel::kRoom);
    EXPECT_EQ(state.panel.count(), c.count);
  }
}

TEST(DiskReport, BackupsNewestFirstWithTheirDescriptionsAsTheScreenShowsThem) {
  MemoryDrive drive;
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 8388608});
  put(drive, 0, mbr);
  // Slot 2's description holds a control byte, code page 437 letters and the null byte.
  put(drive, kIndex, ourIndex('3', {"01-01-2020 01:01", std::string("\x01\x82t\x82\0 ok 12-12-1", 16), "x"}));
  for (int slot = 1; slot <= 3; ++slot) put(drive, kIndex - slot, mbr);
  const DiskReport report = reportOf(drive);
  ASSERT_EQ(report.backups.size(), 3u);
  EXPECT_EQ(report.backups[0].slot, SlotNumber(3));
  EXPECT_EQ(report.backups[0].sector, kIndex - 3);
  EXPECT_EQ(report.backups[2].slot, SlotNumber(1));
  EXPECT_EQ(report.backups[1].date, "\u263A\u00E9t\u00E9  ok 12-12-1");
  // Slot 3's description is "x" followed by 15 zero bytes, blanks on the screen.
  EXPECT_EQ(report.backups[0].date, "x               ");
  for (const BackupReport& b : report.backups) EXPECT_TRUE(b.identical);
}

// A slot listed under 16 blanks was being moved when a rotation was cut
// short: the listing says so instead of showing it as a dated backup. Only 16
// blanks mean that; 16 zero bytes, which the screen shows as blanks too, are
// a backup with no date, and the listing says that instead (null in the
// JSON), not a date of blanks.
TEST(DiskReport, ASlotInTransitIsToldApartFromADatedBackup) {
  MemoryDrive drive;
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 8388608});
  put(drive, 0, mbr);
  const std::string blanks(16, ' ');
  put(drive, kIndex,
      ourIndex('6',
               {"01-01-2020 01:01", std::string(16, '\0'), blanks, blanks.substr(1) + "x", "05-05-2020 05:05", "x"}));
  for (int slot = 1; slot <= 6; ++slot) put(drive, kIndex - slot, mbr);
  const DiskReport report = reportOf(drive);
  ASSERT_EQ(report.backups.size(), 6u);
  for (const BackupReport& b : report.backups) EXPECT_EQ(b.inTransit, b.slot == 3) << "slot " << b.slot;

  const std::string text = listingText(report);
  EXPECT_NE(text.find("  slot 3 (sector 2042): no date: a rotation was cut short here, so the slot holds no dated "
                      "backup and the program does not offer it\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("slot 3 (sector 2042), dated"), std::string::npos) << text;
  EXPECT_NE(text.find("  slot 2 (sector 2043), no date (its 16 bytes are zero): identical to the current MBR\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("slot 2 (sector 2043), dated"), std::string::npos) << text;
  EXPECT_NE(text.find("slot 4 (sector 2041), dated " + blanks.substr(1) + "x:"), std::string::npos) << text;
  const nlohmann::json json = nlohmann::json::parse(listingJson(report));
  for (const auto& backup : json["backups"]) {
    EXPECT_EQ(backup["in_transit"], backup["slot"] == 3) << backup["slot"];
    EXPECT_EQ(backup["date"].is_null(), backup["slot"] == 2) << backup["slot"];
  }
  for (const BackupReport& b : report.backups) EXPECT_EQ(b.noDate, b.slot == 2) << "slot " << b.slot;
}

// Read through a symbolic link, the text names the disk read and the link,
// and the JSON adds the path read; read by its own path, neither changes.
TEST(DiskReport, ThroughALinkTheListingNamesTheDiskReadAndTheLink) {
  MemoryDrive drive;
  put(drive, 0, makeMbr({0x80, 0x07, 2048, 8192}));
  DiskReport report = reportOf(drive);
  EXPECT_TRUE(listingText(report).starts_with("Disk disk.img\n")) << listingText(report);
  EXPECT_FALSE(nlohmann::json::parse(listingJson(report))["disk"].contains("link_target"));
  report.disk.path = "/home/u/myimage.img";
  report.disk.linkTarget = "/dev/sdb";
  EXPECT_TRUE(listingText(report).starts_with("Disk /dev/sdb (through /home/u/myimage.img)\n")) << listingText(report);
  const nlohmann::json disk = nlohmann::json::parse(listingJson(report))["disk"];
  EXPECT_EQ(disk["path"], "/home/u/myimage.img");
  EXPECT_EQ(disk["link_target"], "/dev/sdb");
}

TEST(DiskReport, SectorZeroUnreadableGivesNoReport) {
  MemoryDrive drive;
  drive.failReads.insert(0);
  EXPECT_FALSE(readDiskReport(drive, DiskFacts{}));
  MemoryDrive shortDrive;
  shortDrive.shortReads.insert(0);
  EXPECT_FALSE(readDiskReport(shortDrive, DiskFacts{}));
}

// An area of this program laid out at `index`: its index sector listing
// `count` backups (dated, or in transit where `inTransit` says), and in each
// slot a table that ends in 0x55 0xAA and starts its entry 1 at index + 3.
void putOurArea(MemoryDrive& drive, std::int32_t index, int count, int inTransit = 0) {
  std::vector<std::string> dates;
  for (int slot = 1; slot <= count; ++slot) {
    dates.push_back(slot == inTransit ? std::string(16, ' ')
                                      : "0" + std::to_string(slot) + "-01-2021 0" + std::to_string(slot) + ":00");
    Sector table = makeMbr({0x80, 0x07, static_cast<std::uint32_t>(index + 3), 8388608});
    table[200] = static_cast<std::uint8_t>(slot);
    put(drive, index - slot, table);
  }
  put(drive, index, ourIndex(static_cast<std::uint8_t>('0' + count), dates));
}

// Entry 1 gives no area that can be used (wiped, beyond 2048, its area
// another's): the area is looked for by its signature at every place a first
// start from 10 to 65,536 could have put it, and exactly one found and usable
// where it lies is listed, with its backups; none where two or more are, or
// where what is found fails the rules an area is judged by.
TEST(DiskReport, AnAreaFoundByItsSignatureWhereEntry1GivesNone) {
  const Sector wiped = makeMbr({}, {}, {}, {});
  const struct {
    const char* name;
    std::int64_t sectors;
    Sector mbr;
    std::function<void(MemoryDrive&)> setUp;
    AreaState state;
    std::vector<std::int32_t> found;
    int count;
  } cases[] = {
      {"the table wiped, six backups at 2045",
       4096,
       wiped,
       [](MemoryDrive& d) { putOurArea(d, 2045, 6); },
       AreaState::kFound,
       {2045},
       6},
      {"entry 1 beyond 2048",
       4096,
       makeMbr({0, 0x07, 4096, 1000}),
       [](MemoryDrive& d) { putOurArea(d, 2045, 2); },
       AreaState::kFound,
       {2045},
       2},
      {"entry 1's own area inside entry 2",
       4096,
       makeMbr({0, 0x07, 2048, 1000}, {0, 0x83, 2040, 8}),
       [](MemoryDrive& d) { putOurArea(d, 1021, 1); },
       AreaState::kFound,
       {1021},
       1},
      {"a slot in transit need not hold a table",
       4096,
       wiped,
       [](MemoryDrive& d) {
         putOurArea(d, 2045, 3, 2);
         put(d, 2045 - 2, Sector{});
       },
       AreaState::kFound,
       {2045},
       3},
      {"the lowest place, index 7",
       4096,
       wiped,
       [](MemoryDrive& d) { putOurArea(d, 7, 6); },
       AreaState::kFound,
       {7},
       6},
      {"the highest place, index 65533",
       70000,
       wiped,
       [](MemoryDrive& d) { putOurArea(d, 65533, 1); },
       AreaState::kFound,
       {65533},
       1},
      {"past the highest place",
       70000,
       wiped,
       [](MemoryDrive& d) { putOurArea(d, 65534, 1); },
       AreaState::kNoFirstPartition,
       {},
       0},
      {"two areas: none offered, both named",
       4096,
       wiped,
       [](MemoryDrive& d) {
         putOurArea(d, 1021, 1);
         putOurArea(d, 2045, 2);
       },
       AreaState::kNoFirstPartition,
       {1021, 2045},
       0},
      {"a listed slot without 0x55 0xAA",
       4096,
       wiped,
       [](MemoryDrive& d) {
         putOurArea(d, 2045, 2);
         put(d, 2044, filled(0x33));
       },
       AreaState::kNoFirstPartition,
       {},
       0},
      {"a count byte that is no digit",
       4096,
       wiped,
       [](MemoryDrive& d) { put(d, 2045, ourIndex('x', {})); },
       AreaState::kNoFirstPartition,
       {},
       0},
      {"inside an entry of the table now",
       4096,
       makeMbr({}, {0, 0x83, 2000, 100}),
       [](MemoryDrive& d) { putOurArea(d, 2045, 2); },
       AreaState::kNoFirstPartition,
       {},
       0},
      {"below a GPT",
       4096,
       wiped,
       [](MemoryDrive& d) {
         putOurArea(d, 2045, 2);
         Sector header{};
         const std::string_view signature = "EFI PART";
         std::copy(signature.begin(), signature.end(), header.begin());
         put(d, 1, header);
       },
       AreaState::kNoFirstPartition,
       {},
       0},
      {"entry 1's area in use is not left for another",
       4096,
       makeMbr({0, 0x07, 1024, 1000}),
       [](MemoryDrive& d) {
         putOurArea(d, 1021, 1);
         putOurArea(d, 2045, 2);
       },
       AreaState::kUsable,
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDrive drive(c.sectors);
    put(drive, 0, c.mbr);
    c.setUp(drive);
    const std::vector<std::uint8_t> before = drive.bytes();

    const DiskReport report = reportOf(drive);

    EXPECT_EQ(report.area.state, c.state);
    EXPECT_EQ(report.area.foundBySignature, c.found);
    EXPECT_EQ(static_cast<int>(report.backups.size()), c.count);
    EXPECT_TRUE(drive.bytes() == before);
    if (c.state != AreaState::kFound) continue;
    EXPECT_EQ(report.area.indexSector, c.found.front());
    EXPECT_EQ(report.area.count(), c.count);
    for (const BackupReport& backup : report.backups) {
      EXPECT_EQ(backup.sector, c.found.front() - backup.slot.value());
      if (!backup.inTransit) {
        EXPECT_EQ(backup.contents, sectorOf(drive, backup.sector));
      }
      EXPECT_FALSE(backup.identical);
    }
  }
}

// The listing of a wiped table with six backups found at 2045: where they
// were found and that only a restore is offered, each backup with its
// differences from the table now; the JSON the same; --export writes them.
TEST(DiskReport, AFoundAreaIsListedAndExported) {
  MemoryDrive drive;
  put(drive, 0, makeMbr({}, {}, {}, {}));
  putOurArea(drive, 2045, 6);
  const DiskReport report = reportOf(drive);

  const std::string text = listingText(report);
  EXPECT_NE(text.find("Backup area\n  found by its signature at sector 2045; entry 1 no longer points at it\n"
                      "  sectors 2039 to 2045: index sector 2045, slot 1 in sector 2044 down to slot 6 in sector 2039\n"
                      "  usable, backups stored: 6; the program offers only to put them back\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  slot 6 (sector 2039), dated 06-01-2021 06:00:\n    entry 1: becomes active\n"),
            std::string::npos)
      << text;
  const nlohmann::json json = nlohmann::json::parse(listingJson(report));
  EXPECT_EQ(json["area"]["state"], "found");
  EXPECT_EQ(json["area"]["entry_1"], "no-first-partition");
  EXPECT_EQ(json["area"]["found_by_signature"], nlohmann::json::array({2045}));
  EXPECT_EQ(json["area"]["index_sector"], 2045);
  EXPECT_EQ(json["backups"].size(), 6u);
  const std::vector<ExportFile> files = exportFiles(report);
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[1].name, "backup-6-20210106-0600.bin");
  EXPECT_EQ(files[1].bytes, sectorOf(drive, 2039));
}

// Two areas found: none is offered, the listing names both.
TEST(DiskReport, TwoAreasFoundAreNamedAndNoneIsOffered) {
  MemoryDrive drive;
  put(drive, 0, makeMbr({}, {}, {}, {}));
  putOurArea(drive, 1021, 1);
  putOurArea(drive, 2045, 2);
  const DiskReport report = reportOf(drive);
  const std::string text = listingText(report);
  EXPECT_NE(text.find("  none: entry 1 has no start sector (the program shows only its message)\n"
                      "  found by their signature at sectors 1021, 2045; none is offered while more than one is "
                      "found\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Backups, newest first"), std::string::npos) << text;
  EXPECT_EQ(exportFiles(report).size(), 1u) << "mbr.bin alone";
}

TEST(DiskReport, EntriesAsTheScreenShowsThem) {
  MemoryDrive drive;
  put(drive, 0,
      makeMbr({0x80, 0x1C, 2048, 2097151}, {0x81, 0x0F, 5000, 2097152}, {0x00, 0x83, 9000, 0xFFFFFFFFu},
              {0x80, 0x10, 0, 0}));
  const DiskReport report = reportOf(drive);
  const auto& e = report.entries;
  EXPECT_EQ(e[0].kind, "Primaire partitie");
  EXPECT_TRUE(e[0].hidden);
  EXPECT_TRUE(e[0].active);
  EXPECT_EQ(e[0].sizeShown, 0);
  EXPECT_EQ(e[1].kind, "Extended partitie");
  EXPECT_FALSE(e[1].active);  // 0x81 is not active
  EXPECT_EQ(e[1].bootIndicator, 0x81);
  EXPECT_EQ(e[1].sizeShown, 1);
  EXPECT_EQ(e[2].kind, "");
  EXPECT_EQ(e[2].sizeShown, 2047);
  EXPECT_EQ(e[2].bytes, 0xFFFFFFFFull * 512);
  EXPECT_TRUE(e[3].hidden);  // 0x10: no kind, hidden bit set
  EXPECT_EQ(e[3].kind, "");
}

TEST(DiskReport, EachChangedFieldIsNamedOnceInEntryOrder) {
  const Sector current = makeMbr({0x80, 0x07, 2048, 1000}, {0, 0x0C, 4096, 2000});
  struct Case {
    const char* name;
    std::function<void(Sector&)> change;
    std::vector<Difference> expected;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Sector&) {}, {}},
      {"boot code and end marker only",
       [](Sector& s) {
         s[0] ^= 1;
         s[510] = 0;
       },
       {}},
      {"entry 1 inactive", [](Sector& s) { s[446] = 0; }, {{1, EntryField::kBootIndicator, 0x80, 0}}},
      {"entry 2 hidden", [](Sector& s) { s[466] = 0x1C; }, {{2, EntryField::kType, 0x0C, 0x1C}}},
      {"first CHS",
       [](Sector& s) {
         s[447] = 1;
         s[449] = 2;
       },
       {{1, EntryField::kFirstChs, 0, 0x020001}}},
      {"last CHS", [](Sector& s) { s[453] = 0xFF; }, {{1, EntryField::kLastChs, 0, 0xFF0000}}},
      {"start and count",
       [](Sector& s) {
         s[478 - 16 + 8] = 0;  // entry 2 start 4096 -> 0
         s[478 - 16 + 9] = 0;  //
         s[494 + 12] = 5;      // entry 4 count 0 -> 5
       },
       {{2, EntryField::kStart, 4096, 0}, {4, EntryField::kSectors, 0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector other = current;
    c.change(other);
    EXPECT_EQ(entryDifferences(current, other), c.expected);
  }
}

TEST(DiskReport, BootCodeAndDiskSignatureComparedApart) {
  MemoryDrive drive;
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 1000});
  put(drive, 0, mbr);
  Sector codeOnly = mbr;
  codeOnly[10] ^= 0xFF;
  Sector signatureOnly = mbr;
  signatureOnly[443] = 0x42;
  Sector marker = mbr;
  marker[511] = 0;
  put(drive, kIndex, ourIndex('3', {"a", "b", "c"}));
  put(drive, kIndex - 1, codeOnly);
  put(drive, kIndex - 2, signatureOnly);
  put(drive, kIndex - 3, marker);
  const DiskReport report = reportOf(drive);
  ASSERT_EQ(report.backups.size(), 3u);
  const BackupReport& m = report.backups[0];
  const BackupReport& s = report.backups[1];
  const BackupReport& c = report.backups[2];
  EXPECT_TRUE(c.signatureSame);
  EXPECT_FALSE(c.bootCodeSame);
  EXPECT_FALSE(s.signatureSame);
  EXPECT_FALSE(s.bootCodeSame);  // the disk signature lies inside bytes 0..445
  EXPECT_TRUE(m.bootCodeSame && m.signatureSame && m.differences.empty());
  EXPECT_FALSE(m.bootSignatureSame);
  EXPECT_FALSE(m.identical);
  EXPECT_FALSE(c.damaged || s.damaged);
  // Without 0x55 0xAA the slot holds no MBR: marked as damaged, not compared.
  EXPECT_TRUE(m.damaged);
  const std::string text = listingText(report);
  EXPECT_NE(text.find("  slot 3 (sector 2042), dated c               : damaged: bytes 510–511 are not 0x55 0xAA, so "
                      "the program does not put it back\n"),
            std::string::npos)
      << text;
  EXPECT_NE(listingJson(report).find("\"damaged\": true"), std::string::npos);

  // A current MBR without the signature, and a backup with it.
  Sector unsigned_ = mbr;
  unsigned_[510] = 0;
  put(drive, 0, unsigned_);
  const DiskReport other = reportOf(drive);
  EXPECT_FALSE(other.backups[2].bootSignatureSame);
  EXPECT_NE(listingText(other).find("    boot signature (bytes 510–511): differs\n"), std::string::npos);
}

// Down, as the screen's whole GB: never a figure that the screen's would contradict.
TEST(DiskReport, GibibytesRoundDownToATenth) {
  const std::uint64_t gib = 1ull << 30;
  const std::uint64_t tenth = gib / 10 + 1;  // the least number of bytes that makes a tenth
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0.0"},
      {tenth - 1, "0.0"},
      {tenth, "0.1"},
      {gib - 1, "0.9"},
      {gib, "1.0"},
      {gib + gib / 2, "1.5"},
      {6 * gib - 512, "5.9"},  // shown as 5 GB on the screen
      {0xFFFFFFFFull * 512, "2047.9"},
      {(1ull << 60) - 1, "1073741823.9"},
      {(1ull << 62), "4294967296.0"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(gibibytesWithOneDecimal(bytes), text) << bytes;
}

TEST(ExportFiles, NamesFromDatesOnlyAndNeverFromOtherBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"07-03-2010 00:05", "backup-1-20100307-0005.bin"},
      {"31-12-1999 23:59", "backup-1-19991231-2359.bin"},
      {"32-01-2010 00:00", "backup-1.bin"},
      {"00-01-2010 00:00", "backup-1.bin"},
      {"07-13-2010 00:05", "backup-1.bin"},
      {"07-03-2010 24:00", "backup-1.bin"},
      {"07-03-2010 00:60", "backup-1.bin"},
      {"07/03/2010 00:05", "backup-1.bin"},
      {"../../etc/passwd", "backup-1.bin"},
      {"07-03-2010 0:05 ", "backup-1.bin"},
      {std::string(16, '\0'), "backup-1.bin"},
  };
  for (const auto& [description, name] : cases) {
    SCOPED_TRACE(description);
    DiskReport report;
    report.mbr = filled(0x11);
    BackupReport backup;
    backup.slot = 1;
    std::copy(description.begin(), description.end(), backup.description.begin());
    backup.contents = filled(0x22);
    report.backups.push_back(backup);
    const std::vector<ExportFile> files = exportFiles(report);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "mbr.bin");
    EXPECT_EQ(files[0].bytes, report.mbr);
    EXPECT_EQ(files[1].name, name);
    EXPECT_EQ(files[1].bytes, backup.contents);
  }
}

// The JSON is valid UTF-8 whatever the descriptions hold, carries the same
// facts as the report, and names the fields with the fixed words.
TEST(ListingJson, AnyDescriptionBytesGiveValidUtf8AndTheSameFacts) {
  MemoryDrive drive;
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 1000});
  put(drive, 0, mbr);
  Sector index = ourIndex('6', {});
  for (int i = 16; i < 112; ++i) index[i] = static_cast<std::uint8_t>(i * 37);  // every kind of byte
  put(drive, kIndex, index);
  Sector changed = mbr;
  changed[450] = 0x17;
  for (int slot = 1; slot <= 6; ++slot) put(drive, kIndex - slot, slot == 4 ? changed : mbr);
  DiskReport report = reportOf(drive);
  report.disk.path = "bad\xff path";
  const std::string out = listingJson(report);
  const nlohmann::json data = nlohmann::json::parse(out);  // throws on invalid UTF-8
  EXPECT_EQ(data["format"], 1);
  EXPECT_EQ(data["disk"]["path"], "bad\xEF\xBF\xBD path");
  EXPECT_EQ(data["area"]["state"], "usable");
  ASSERT_EQ(data["backups"].size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(data["backups"][i]["slot"], 6 - static_cast<int>(i));
    EXPECT_EQ(data["backups"][i]["date"], report.backups[i].date);
  }
  EXPECT_EQ(data["backups"][2]["differences"],
            nlohmann::json::parse(R"([{"entry":1,"field":"type","from":7,"to":23}])"));
  EXPECT_EQ(data["entries"][0]["kind"], "Primaire partitie");
  EXPECT_EQ(data["entries"][1]["kind"], nullptr);
}

}  // namespace
}  // namespace vastrel::testing
