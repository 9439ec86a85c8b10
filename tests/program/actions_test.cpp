// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of the command line, each through the programs' main() on a
// disk in memory: what each one writes (sector for sector) and the status it
// ends with when it is done, finds nothing to change, is refused by each of
// the rules, meets a failing or changed disk, runs dry, or is asked for
// wrongly; the restore's question and its --yes rule; several actions in one
// call.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program/tool.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::Entry;
using testing::FixedClock;
using testing::makeMbr;
using testing::putEntry;

// The index sector lies three below entry 1's start, and slot k lies k sectors below the index.
// Six slots therefore take sectors 2044 down to 2039, and the lists of written sectors below are
// given relative to this number.
constexpr std::int32_t kIndex = 2045;  // entry 1 starts at 2048

// What the disk holds at the start of every case: entry 1 active (Linux),
// entry 2 NTFS, entry 3 a GPT's protective entry, entry 4 empty; an empty
// backup area below entry 1.
Sector startMbr() { return makeMbr({0x80, 0x83, 2048, 1024}, {0x00, 0x07, 3072, 512}, {0x00, 0xEE, 3584, 256}); }

// Another table, as a backup or a file may hold it: entry 2 active and
// hidden, its own boot code.
Sector otherMbr() {
  // Type 0x17 is 0x07 with the hidden bit 0x10 set. Starts and sizes are those of startMbr(), so
  // putting this table back moves flags and a type but no entry, and entry 1 keeps pointing at the
  // same backup area.
  Sector table = makeMbr({0x00, 0x83, 2048, 1024}, {0x80, 0x17, 3072, 512}, {0x00, 0xEE, 3584, 256});
  // The bytes count up and wrap at 256, so byte 256 is 0 again. The loop ends before the disk
  // signature at byte 440. This boot code is what tells a restore of the whole sector from one of
  // the table only.
  for (std::size_t i = 0; i < 440; ++i) table[i] = static_cast<std::uint8_t>(i);
  return table;
}

// The surroundings of one call: the hooks of runActionsOn() refer to this object, so a test sets
// it up before the call and reads from it afterwards what the call did. A fresh one per case keeps
// faults, files and write records from leaking into the next.
struct World {
  // 4096 sectors, so the last is number 4095. The cases about entries at the end of the disk
  // depend on this count.
  MemoryDrive drive{4096};
  FixedClock clock;
  std::map<std::string, Sector> files;  // what --restore-file can read
  // Keyed by the folder and the name joined with a slash, as MemoryFiles::pathIn() builds them,
  // for example saved/mbr-512.bin.
  std::map<std::string, Sector> saved;  // the files written into the folder of --export
  // False unless a case sets it, so a restore or a conversion that is no dry run needs --yes by
  // default.
  bool terminal = false;
  // Taken from the front, one for a question; once empty, askKey answers -1, the end of input.
  std::deque<int> keys;  // typed at the question
  std::vector<std::string> asked;
  int opened = 0;  // openForActions calls
};

// The area with `count` backups, slot k holding `tables[k - 1]`.
void putArea(World& world, const std::vector<Sector>& tables) {
  // Unused bytes stay zero. The sector is a row of 16-byte records: the head with the count in
  // record 0, and the date of slot k in record k.
  Sector index{};
  // With a count of one digit this makes 14 characters, which fit in the first 16 bytes without
  // touching slot 1's date.
  const std::string head = "Vastrel-2010 " + std::to_string(tables.size());
  std::copy(head.begin(), head.end(), index.begin());
  for (std::size_t k = 1; k <= tables.size(); ++k) {
    // Exactly 16 characters as long as k has one digit. The slot number is also the day, so slot 1
    // is the oldest, and slot 1 reads 01-01-2026 10:00, which the test of the question expects
    // word for word.
    const std::string date = "0" + std::to_string(k) + "-01-2026 10:00";
    std::copy(date.begin(), date.end(), index.begin() + static_cast<std::ptrdiff_t>(16 * k));
    // Slot 1 goes to sector 2044, slot 2 to 2043, and so on downwards from the index.
    std::copy(tables[k - 1].begin(), tables[k - 1].end(),
              world.drive.sector(kIndex - static_cast<std::int64_t>(k)).begin());
  }
  // These copies go straight into the drive's memory, not through a write, so they do not appear
  // in sectorsWritten() and the cases can list just what the action wrote.
  std::copy(index.begin(), index.end(), world.drive.sector(kIndex).begin());
}

// The folder of --export, in memory: a file is never created over another.
class MemoryFiles : public NewFileSystem {
 public:
  // Holds a reference to the map in World: the tool owns this object and may destroy it before the
  // test looks at the files, so the files themselves must live outside it.
  explicit MemoryFiles(std::map<std::string, Sector>& files) : files_(files) {}
  std::string pathIn(const std::string& directory, const std::string& name) const override {
    return directory + "/" + name;
  }
  // Remembers the folder that create() and remove() join their names to, so it has to come before
  // them. The folder need not exist anywhere.
  Result<void> openDirectory(const std::string& directory) override {
    directory_ = directory;
    return {};
  }
  Result<void> create(const std::string& name) override {
    // An existing path is refused before the map is touched, so its contents survive. The
    // conversion case whose copy exists already relies on this.
    if (files_.contains(pathIn(directory_, name))) return Failure(Failed::kExists, 17);
    // The position in this list is the index that write() is given: the first file created is 0,
    // the second 1.
    created_.push_back(pathIn(directory_, name));
    // The file exists from here on, filled with zeros until write() replaces its contents.
    files_[created_.back()] = Sector{};
    return {};
  }
  Result<void> write(std::size_t index, const Sector& bytes) override {
    // at() throws for an index that create() has not handed out, so a write out of order ends the
    // test instead of making a file without a name.
    files_[created_.at(index)] = bytes;
    return {};
  }
  Result<void> close(std::size_t) override { return {}; }
  // Takes the file out of the map but leaves created_ as it is, so the indexes of the files
  // created after it do not shift.
  void remove(const std::string& name) override { files_.erase(pathIn(directory_, name)); }
  void syncDirectory() override {}

 private:
  std::map<std::string, Sector>& files_;
  std::string directory_;
  std::vector<std::string> created_;
};

// Lends the tool the drive and the clock of World. The tool owns and destroys this wrapper, while
// the drive and its record of writes stay for the test to look at; World must therefore outlive
// it.
class MemoryActionDisk : public ActionDisk {
 public:
  MemoryActionDisk(MemoryDrive& drive, Clock& clock) : drive_(drive), clock_(clock) {}
  RawDrives& drives() override { return drive_; }
  Clock& clock() override { return clock_; }

 private:
  MemoryDrive& drive_;
  Clock& clock_;
};

// What a call leaves behind besides the disk. The status starts at -1, which none of the cases
// expects, so a status that was not set cannot pass for a result.
struct ActionRun {
  int status = -1;
  std::string out, error;
};

// Runs the image tool's main() with hooks that lead to World instead of the system. The caller
// gives the options alone; the program name and the disk are added here. The vector is taken by
// value because it is extended and because argv needs strings that may be modified.
ActionRun runActionsOn(World& world, std::vector<std::string> args) {
  ActionRun run;
  // The hooks hold references to run and world. That is enough because runTool() has returned
  // before either goes out of scope.
  const PlatformHooks platform{
      .start = {},
      .host =
          [] {
            return Host{.drive0 = "", .rights = "", .fileKinds = "", .fileProblem = [](const std::string&) {
                          return std::string();
                        }};
          },
      .out = [&run](std::string_view text) { run.out += text; },
      .error = [&run](std::string_view text) { run.error += text; },
      .systemWords =
          [](std::uint32_t code) {
            // A fixed wording for code 5 lets the cases of failing writes and locks expect the
            // same text on whatever system the tests run; another code is shown by its number.
            return code == 5 ? std::string("Input/output error") : "error " + std::to_string(code);
          },
      .drive0Path = [] { return std::string("/dev/drive0"); },
      .openDisk = {},
      .newFiles = [&world] { return std::make_unique<MemoryFiles>(world.saved); },
      .launch = [](const std::string&, const std::string&, Accepts, int) { return 99; },
      .openForActions =
          [&world](const std::string&, Accepts) {
            // Counted before the disk is handed out, so a test can show that a call was refused
            // without opening it.
            ++world.opened;
            // A new wrapper over the same drive, so a second opening within a call would find what
            // was written before.
            return std::make_unique<MemoryActionDisk>(world.drive, world.clock);
          },
      .readSectorFile = [&world](const std::string& path, std::string& error) -> std::optional<Sector> {
        // Paths are looked up exactly as typed, in World::files and not in the folder of --export.
        if (!world.files.contains(path)) {
          error = "cannot open '" + path + "': No such file or directory";
          return std::nullopt;
        }
        return world.files.at(path);
      },
      .inputIsTerminal = [&world] { return world.terminal; },
      .askKey =
          [&world](std::string_view prompt) {
            // Recorded before a key is looked for, so a question that meets the end of input still
            // counts as asked. The text is copied, since the view need not outlast the call.
            world.asked.emplace_back(prompt);
            // No key left stands for the end of input, which the test of the question expects to
            // count as Nee.
            if (world.keys.empty()) return -1;
            const int key = world.keys.front();
            world.keys.pop_front();
            return key;
          },
  };
  args.insert(args.begin(), "vastrel-image");
  // The disk comes last, so an option at the end without its value is followed by this word. In
  // the case "no number" the word after --set-active is disk.img, which is no entry number.
  args.emplace_back("disk.img");
  std::vector<char*> argv;
  // The pointers are taken after the last insertion: adding a string may move the others and would
  // leave earlier pointers dangling.
  for (std::string& arg : args) argv.push_back(arg.data());
  run.status = runTool(Tool::kImage, static_cast<int>(argv.size()), argv.data(), platform);
  return run;
}

// Returns the 512 bytes as a value, which later writes to the drive do not change; check() depends
// on that for its picture from before the call. On a drive of 4096-byte sectors it gives the first
// 512 bytes, which for sector 0 are the MBR.
Sector sectorOf(const World& world, std::int64_t number) {
  Sector sector{};
  const auto bytes = world.drive.sector(number);
  std::copy(bytes.begin(), bytes.end(), sector.begin());
  return sector;
}

// One row of the tables below, run by check(). The fields are given by position, so a new field
// belongs at the end with a default, as with after, or the rows have to be changed.
struct Case {
  std::string_view name;
  std::vector<std::string> args;
  std::function<void(World&)> setUp;  // the disk, its faults, the files, the keys
  // 0 when the action is done, would be done or finds nothing to change; 1 when it is refused or
  // fails; 2 when the command line is wrong.
  int status = 0;
  // Without a function the sector must be as setUp left it, not as startMbr() made it: a case that
  // alters the table and expects no write may leave this empty.
  std::function<Sector()> sector0;               // what sector 0 holds afterwards; none: as at the start
  // Compared in full, with order and repeats. A write that fails is not in the drive's record, so
  // the cases of failed writes expect an empty list.
  std::vector<std::int64_t> written;             // the sectors written, in order
  // Empty asks for nothing, because an empty text is found in whatever was printed. This differs
  // from error, where empty demands that nothing was printed.
  std::string_view out;                          // a part of standard output
  std::string_view error;                        // a part of standard error ("" : empty)
  std::function<void(const World&)> after = {};  // more to check on the disk afterwards
};

// Builds a fresh World, puts the starting table in, applies the case's setUp, runs the call, and
// compares status, sector 0, writes and both outputs. The expectations do not stop at the first
// failure, so one run shows everything that differs.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  World world;
  const Sector start = startMbr();
  // The table goes in before setUp, which may change single bytes of it or move it to a drive of
  // another sector size.
  std::copy(start.begin(), start.end(), world.drive.sector(0).begin());
  if (c.setUp) c.setUp(world);
  // Taken after setUp and before the call, so that it includes the changes setUp made.
  const Sector sector0Before = sectorOf(world, 0);
  const ActionRun run = runActionsOn(world, c.args);
  EXPECT_EQ(run.status, c.status) << run.error;
  EXPECT_EQ(sectorOf(world, 0), c.sector0 ? c.sector0() : sector0Before);
  EXPECT_EQ(world.drive.sectorsWritten(), c.written);
  EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  if (c.error.empty()) {
    EXPECT_EQ(run.error, "");
  } else {
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    // One line, naming the disk, for a refusal or a failure.
    if (c.status == 1) {
      // Wrong use, status 2, is left out of this rule: its message is about the options and need
      // not name the disk.
      EXPECT_TRUE(run.error.starts_with("vastrel-image: 'disk.img': ")) << run.error;
    }
  }
  if (c.after) c.after(world);
}

// Replaces all four entries of startMbr() and leaves the other bytes alone. The defaults of
// entries 3 and 4 repeat the starting table, so most cases spell out just the first two; they have
// to follow if startMbr() changes.
Sector withEntries(Entry e1, Entry e2, Entry e3 = {0x00, 0xEE, 3584, 256}, Entry e4 = {}) {
  Sector sector = startMbr();
  putEntry(sector, 1, e1);
  putEntry(sector, 2, e2);
  putEntry(sector, 3, e3);
  putEntry(sector, 4, e4);
  return sector;
}

// A read-only disk is refused when there is something to write; an action that finds nothing to
// change still ends with 0, as the case "read-only, unchanged" shows.
const auto kReadOnly = [](World& world) { world.drive.reportsReadOnly = true; };
// Fails writes to sector 0 alone. The case of a backup's failing slot names that slot's sector
// instead.
const auto kWriteFails = [](World& world) { world.drive.failWrites = {0}; };
// A lock held by someone else and a lock that cannot be taken at all are told apart: this one
// gives the message about another program, the next one the system's own words.
const auto kBusy = [](World& world) { world.drive.lockBusy = true; };
const auto kLockFails = [](World& world) { world.drive.lockFails = true; };
// Another program changes entry 4 just before the step reads sector 0 back.
const auto kChangedMeanwhile = [](World& world) {
  // Entry 4 begins at 446 + 48 = 494 and its type is the fifth byte, so this is byte 498, which
  // goes from 0x00 to 0x0C. The action must notice that sector 0 is not what it planned on, and
  // write nothing.
  world.drive.beforeLock = [](MemoryDrive& drive) { drive.sector(0)[446 + 48 + 4] = 0x0C; };
};

// A drive of 4096-byte sectors, as many as the usual one, whose sector 0
// holds the MBR and bytes of its own after it, which every write keeps.
std::uint8_t restOfSectorZero(std::size_t at) { return static_cast<std::uint8_t>(1 + at % 251); }
const auto kLargeSectors = [](World& world) {
  // A new drive with nothing on it but what is copied here. A setUp that also needs a backup area
  // or signatures has to put them on after this, or they are lost with the old drive.
  MemoryDrive large(world.drive.sectorCount(), 4096);
  const auto mbr = world.drive.sector(0);
  const auto whole = large.logicalSector(0);
  std::copy(mbr.begin(), mbr.end(), whole.begin());
  // The values run from 1 to 251 and are never 0, so bytes that were zeroed show up. The period of
  // 251 does not divide 512, so bytes moved by a 512-byte step show up too: byte 512 holds 11,
  // byte 1024 holds 21.
  for (std::size_t at = kSectorSize; at < whole.size(); ++at) whole[at] = restOfSectorZero(at);
  world.drive = large;
};
// Looks at bytes 512 to 4095 of sector 0. The ASSERT leaves at the first wrong byte, which spares
// up to 3584 failures for one lost tail. On a drive of 512-byte sectors there is no tail and
// nothing is compared.
void expectRestOfSectorZeroKept(const World& world) {
  const auto whole = world.drive.logicalSector(0);
  for (std::size_t at = kSectorSize; at < whole.size(); ++at) {
    ASSERT_EQ(whole[at], restOfSectorZero(at)) << "byte " << at << " of sector 0";
  }
}
// A table that counts the other unit: a boot sector's 0x55 0xAA at each
// used entry's first byte as the other unit counts it, nothing where the
// drive's own does. `drive` is the drive of the drive's unit, with the
// usual MBR in sector 0.
void putSignaturesInTheOtherUnit(MemoryDrive& drive, std::int64_t otherUnitBytes) {
  // The starts of the three used entries of startMbr(); they have to change together with it.
  for (const std::int64_t start : {2048, 3072, 3584}) {
    // The byte address of the signature if the table counts the other unit. Entry 1 on a 4096-byte
    // drive: 2048 * 512 + 510 = 1049086, which is byte 510 of sector 256. On a 512-byte drive:
    // 2048 * 4096 + 510 is byte 510 of sector 16384.
    const std::int64_t at = start * otherUnitBytes + 510;
    const auto sector = drive.logicalSector(at / drive.sectorBytes());
    sector[static_cast<std::size_t>(at % drive.sectorBytes())] = 0x55;
    // The second byte stays inside the same sector: the starts are multiples of 8, so the
    // remainder is 510 for both sector sizes.
    sector[static_cast<std::size_t>(at % drive.sectorBytes()) + 1] = 0xAA;
  }
}
const auto kTableOf512OnA4096Drive = [](World& world) {
  // The drive is replaced first; signatures put on the old one would go with it.
  kLargeSectors(world);
  putSignaturesInTheOtherUnit(world.drive, 512);
};
// A 16 MiB drive of 512-byte sectors, whose table counts 4096-byte ones.
const auto kTableOf4096OnA512Drive = [](World& world) {
  // The usual 2 MiB are too few here. Counted in 4096-byte sectors, entry 1 starts at 8 MiB and
  // entry 3 ends at 3840 * 4096 bytes, which is 15 MiB, so the table fits into 16 MiB.
  MemoryDrive large(32768);
  const auto mbr = world.drive.sector(0);
  std::copy(mbr.begin(), mbr.end(), large.sector(0).begin());
  putSignaturesInTheOtherUnit(large, 4096);
  world.drive = large;
};

TEST(Actions, SetActive) {
  // The expected table after --set-active 2: the flag moves from entry 1 to entry 2, and types,
  // starts and sizes stay.
  const auto twoActive = [] { return withEntries({0x00, 0x83, 2048, 1024}, {0x80, 0x07, 3072, 512}); };
  const Case cases[] = {
      {"done",
       {"--set-active", "2"},
       {},
       0,
       twoActive,
       {0},
       "--set-active 2: done\n  entry 1: no longer active\n"
       "  entry 2: becomes active\n",
       ""},
      {"the = form", {"--set-active=2"}, {}, 0, twoActive, {0}, "done", ""},
      {"already the only active one", {"--set-active", "1"}, {}, 0, {}, {}, "--set-active 1: unchanged", ""},
      {"none active",
       {"--set-active", "0"},
       {},
       0,
       [] {
         return withEntries({0x00, 0x83, 2048, 1024}, {0x00, 0x07, 3072, 512});
       },
       {0},
       "done",
       ""},
      {"none active already",
       {"--set-active", "0"},
       [](World& w) { w.drive.sector(0)[446] = 0x00; },
       0,
       [] {
         // setUp cleared the flag already, so this is the table as it was found, and the list of
         // writes is empty.
         return withEntries({0x00, 0x83, 2048, 1024}, {0x00, 0x07, 3072, 512});
       },
       {},
       "unchanged",
       ""},
      // Active beside another: the others are cleared, whatever they held.
      {"active with another beside it",
       {"--set-active", "1"},
       [](World& w) { w.drive.sector(0)[446 + 32] = 0x81; },
       0,
       [] { return startMbr(); },
       {0},
       "done",
       ""},
      {"dry run",
       {"--dry-run", "--set-active", "2"},
       {},
       0,
       {},
       {},
       "--set-active 2: would be done (dry run)\n"
       "  entry 1: no longer active\n",
       ""},
      {"read-only", {"--set-active", "2"}, kReadOnly, 1, {}, {}, "", "--set-active 2: the disk is read-only"},
      {"read-only, unchanged", {"--set-active", "1"}, kReadOnly, 0, {}, {}, "unchanged", ""},
      {"failed write",
       {"--set-active", "2"},
       kWriteFails,
       1,
       {},
       {},
       "",
       "a write failed or did not stay on the disk: "
       "Input/output error"},
      {"busy", {"--set-active", "2"}, kBusy, 1, {}, {}, "", "another program keeps the disk locked"},
      {"lock fails",
       {"--set-active", "2"},
       kLockFails,
       1,
       {},
       {},
       "",
       "the disk could not be locked: nothing was written: Input/output error"},
      {"changed meanwhile",
       {"--set-active", "2"},
       kChangedMeanwhile,
       1,
       [] {
         // The other program's byte stays on the disk and entry 1 is still active: the step gave
         // way without writing its own version over the change.
         Sector s = startMbr();
         s[446 + 48 + 4] = 0x0C;
         return s;
       },
       {},
       "",
       "the disk changed while it was read"},
      // The screen offers no edit of such a table: neither do the actions.
      {"entry 1 beyond sector 2048",
       {"--set-active", "2"},
       [](World& w) {
         // 2048 is the last start allowed for entry 1. The refusal concerns the table as a whole,
         // so it also stops an action on entry 2.
         putEntry(w.drive.sector(0), 1, {0x80, 0x83, 4096, 1024});
       },
       1,
       [] {
         return withEntries({0x80, 0x83, 4096, 1024}, {0x00, 0x07, 3072, 512});
       },
       {},
       "",
       "--set-active 2: entry 1 starts at sector 4096, not from 1 to 2048: no entry of such a table is changed"},
      // On a drive of 4096-byte sectors: the same step, sector 0 written
      // whole, its bytes after the MBR as they were.
      {"on a drive of 4096-byte sectors",
       {"--set-active", "2"},
       kLargeSectors,
       0,
       twoActive,
       {0},
       "--set-active 2: done\n  entry 1: no longer active\n",
       "",
       expectRestOfSectorZeroKept},
      {"on a drive of 4096-byte sectors, dry run",
       {"--dry-run", "--set-active", "2"},
       kLargeSectors,
       0,
       {},
       {},
       "--set-active 2: would be done (dry run)",
       "",
       expectRestOfSectorZeroKept},
      // As the screen offers nothing on a table that counts the other
      // sector size, nothing runs on it, a dry run included.
      {"a table of 512-byte sectors on a drive of 4096",
       {"--set-active", "2"},
       kTableOf512OnA4096Drive,
       1,
       {},
       {},
       "",
       "'disk.img': this table counts 512-byte sectors; the drive has 4096-byte sectors (a disk moved out of, "
       "or into, a USB enclosure?): nothing was written\n",
       expectRestOfSectorZeroKept},
      {"a table of 512-byte sectors on a drive of 4096, dry run",
       {"--dry-run", "--set-active", "2"},
       kTableOf512OnA4096Drive,
       1,
       {},
       {},
       "",
       "this table counts 512-byte sectors; the drive has 4096-byte sectors"},
      {"a table of 4096-byte sectors on a drive of 512",
       {"--set-active", "2"},
       kTableOf4096OnA512Drive,
       1,
       {},
       {},
       "",
       "this table counts 4096-byte sectors; the drive has 512-byte sectors"},
      {"a drive of 2048-byte sectors",
       {"--set-active", "2"},
       [](World& w) { w.drive.sectorSize = 2048; },
       1,
       {},
       {},
       "",
       "it has sectors of 2048 bytes; only 512 is supported"},
      {"entry 5", {"--set-active", "5"}, {}, 2, {}, {}, "", "option '--set-active' needs an entry from 0 to 4"},
      {"no number", {"--set-active"}, {}, 2, {}, {}, "", "option '--set-active' needs an entry from 0 to 4"},
  };
  // A failure in one case does not keep the following ones from running, and SCOPED_TRACE in
  // check() names the case it belongs to.
  for (const Case& c : cases) check(c);
}

// Hiding sets bit 0x10 of the type and showing clears it, so 0x07 and 0x17 are a pair, as are 0xEE
// and 0xFE. The protective entry may be shown again but not hidden.
TEST(Actions, HideAndUnhide) {
  const Case cases[] = {
      {"hide",
       {"--hide", "2"},
       {},
       0,
       [] {
         // 0x07 with 0x10 set is 0x17. The active flag of entry 1 is not touched.
         return withEntries({0x80, 0x83, 2048, 1024}, {0x00, 0x17, 3072, 512});
       },
       {0},
       "--hide 2: done\n  entry 2: hidden bit set (0x07 → 0x17)\n",
       ""},
      {"hidden already",
       {"--hide", "2"},
       [](World& w) { w.drive.sector(0)[446 + 16 + 4] = 0x17; },
       0,
       [] {
         return withEntries({0x80, 0x83, 2048, 1024}, {0x00, 0x17, 3072, 512});
       },
       {},
       "unchanged",
       ""},
      {"unhide",
       {"--unhide", "2"},
       [](World& w) { w.drive.sector(0)[446 + 16 + 4] = 0x17; },
       0,
       [] { return startMbr(); },
       {0},
       "hidden bit cleared (0x17 → 0x07)",
       ""},
      {"visible already", {"--unhide", "1"}, {}, 0, {}, {}, "--unhide 1: unchanged", ""},
      {"a GPT's protective entry is not hidden",
       {"--hide", "3"},
       {},
       1,
       {},
       {},
       "",
       "--hide 3: entry 3 covers a GUID partition table (type 0xee)"},
      {"a hidden protective entry is shown again",
       {"--unhide", "3"},
       [](World& w) { w.drive.sector(0)[446 + 32 + 4] = 0xFE; },
       0,
       [] { return startMbr(); },
       {0},
       "done",
       ""},
      {"dry run", {"--hide", "2", "--dry-run"}, {}, 0, {}, {}, "would be done", ""},
      {"read-only", {"--hide", "2"}, kReadOnly, 1, {}, {}, "", "read-only"},
      {"failed write",
       {"--unhide", "3"},
       [](World& w) {
         // The type is hidden first so that --unhide has something to write. On a visible entry
         // the action would end as unchanged and not reach the failing write.
         w.drive.sector(0)[446 + 32 + 4] = 0xFE;
         w.drive.failWrites = {0};
       },
       1,
       [] {
         Sector s = startMbr();
         s[446 + 32 + 4] = 0xFE;
         return s;
       },
       {},
       "",
       "a write failed"},
      {"entry 0", {"--hide", "0"}, {}, 2, {}, {}, "", "option '--hide' needs an entry from 1 to 4"},
      {"entry 12", {"--unhide=12"}, {}, 2, {}, {}, "", "option '--unhide' needs an entry from 1 to 4"},
  };
  for (const Case& c : cases) check(c);
}

// The order of the writes is the point here. A new slot is written before the index that lists it,
// so a break between the two leaves an index that does not yet count the unfinished slot.
TEST(Actions, Backup) {
  const Case cases[] = {
      // The empty area is claimed first, as the screen claims it.
      {"into an empty area",
       {"--backup"},
       {},
       0,
       {},
       {kIndex, kIndex - 1, kIndex},
       "--backup: done: slot 1, dated 07-03-2010 00:05\n",
       ""},
      {"into an area with one",
       {"--backup"},
       [](World& w) { putArea(w, {otherMbr()}); },
       0,
       {},
       {kIndex - 2, kIndex},
       "slot 2",
       ""},
      // Six backups: the oldest goes, the index lists each slot in transit
      // before it is written.
      {"into a full area",
       {"--backup"},
       [](World& w) {
         // Thirteen writes: for each of slots 1 to 6 the index and then the slot, and the index
         // once more at the end. Six slots are the limit, so the new backup ends up as slot 6.
         putArea(w, {otherMbr(), otherMbr(), otherMbr(), otherMbr(), otherMbr(), otherMbr()});
       },
       0,
       {},
       {kIndex, kIndex - 1, kIndex, kIndex - 2, kIndex, kIndex - 3, kIndex, kIndex - 4, kIndex, kIndex - 5, kIndex,
        kIndex - 6, kIndex},
       "slot 6",
       ""},
      {"the newest backup holds the table already",
       {"--backup"},
       [](World& w) {
         // Slot 2, the newest, equals sector 0, so another copy would add nothing and the area
         // stays as it is.
         putArea(w, {otherMbr(), startMbr()});
       },
       0,
       {},
       {},
       "--backup: unchanged",
       ""},
      {"an older backup holds it",
       {"--backup"},
       [](World& w) {
         // Only the newest backup is compared. Slot 1 holds the same table, but slot 2 differs, so
         // a third backup is made in sector 2042.
         putArea(w, {startMbr(), otherMbr()});
       },
       0,
       {},
       {kIndex - 3, kIndex},
       "slot 3",
       ""},
      {"dry run",
       {"--dry-run", "--backup"},
       {},
       0,
       {},
       {},
       "--backup: would be done (dry run): slot 1, dated "
       "07-03-2010 00:05\n",
       ""},
      {"a foreign area",
       {"--backup"},
       [](World& w) { w.drive.sector(kIndex)[0] = 'X'; },
       1,
       {},
       {},
       "",
       "--backup: no backup can be made: the backup area is foreign: the index sector 2045 does not begin with"},
      {"no room below entry 1",
       {"--backup"},
       [](World& w) {
         // With the index three sectors below entry 1 and six slots under it, a start at 10 puts
         // slot 6 in sector 1. A start at 9 would put it in sector 0, over the MBR itself; 8 is
         // too low as well.
         putEntry(w.drive.sector(0), 1, {0x80, 0x83, 8, 1024});
       },
       1,
       [] {
         Sector s = startMbr();
         putEntry(s, 1, {0x80, 0x83, 8, 1024});
         return s;
       },
       {},
       "",
       "no room: the first partition starts at sector 8, below sector 10"},
      {"the area lies inside an entry",
       {"--backup"},
       [](World& w) {
         // Sectors 2040 to 2043 are where slots 5 to 2 lie. Slot 1 at 2044 would be free, but the
         // area is refused as a whole.
         putEntry(w.drive.sector(0), 4, {0x00, 0x83, 2040, 4});
       },
       1,
       [] {
         return withEntries({0x80, 0x83, 2048, 1024}, {0x00, 0x07, 3072, 512}, {0x00, 0xEE, 3584, 256},
                            {0x00, 0x83, 2040, 4});
       },
       {},
       "",
       "refused: it lies inside entry 4"},
      {"read-only", {"--backup"}, kReadOnly, 1, {}, {}, "", "--backup: the disk is read-only"},
      {"the slot's write fails",
       {"--backup"},
       [](World& w) {
         putArea(w, {otherMbr()});
         // With one backup present the next is slot 2, sector 2043. After this failure the index
         // is not written either, so the area goes on listing one backup.
         w.drive.failWrites = {kIndex - 2};
       },
       1,
       {},
       {},
       "",
       "--backup: a write failed"},
      {"busy", {"--backup"}, kBusy, 1, {}, {}, "", "locked"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Actions, RestoreFromASlot) {
  // Slot 1 differs from sector 0 and slot 2 equals it, so the same area serves the cases that
  // write and those that find nothing to change.
  const auto areaWithOther = [](World& w) { putArea(w, {otherMbr(), startMbr()}); };
  // The backup holds the whole sector 0; the index its 512 bytes and zeros.
  const auto backupOfWholeSectorZero = [](const World& w) {
    // Run after the restore, when sector 0 is back to its starting state and can be compared with
    // the backup made from it.
    expectRestOfSectorZeroKept(w);
    const auto zero = w.drive.logicalSector(0);
    const auto slot = w.drive.logicalSector(kIndex - 1);
    // Compares the whole 4096 bytes, which a backup of the 512-byte MBR alone would not pass.
    EXPECT_TRUE(std::equal(zero.begin(), zero.end(), slot.begin())) << "slot 1 holds all of sector 0";
    const auto index = w.drive.logicalSector(kIndex);
    EXPECT_TRUE(std::all_of(index.begin() + kSectorSize, index.end(), [](std::uint8_t b) { return b == 0; }));
  };
  // In the first case sector 0 is written twice, by --set-active and by --restore, and ends as it
  // began. The dry runs need no --yes, although World has no terminal: nothing would be
  // overwritten, so nothing is asked.
  const Case cases[] = {
      // On a drive of 4096-byte sectors: the area claimed, sector 0 backed
      // up whole, changed, and put back, its bytes after the MBR kept.
      {"a backup and a restore on a drive of 4096-byte sectors",
       {"--backup", "--set-active", "2", "--restore", "1", "--yes"},
       kLargeSectors,
       0,
       {},
       {kIndex, kIndex - 1, kIndex, 0, 0},
       "--restore 1: done\n  entry 1: becomes active\n",
       "",
       backupOfWholeSectorZero},
      {"a dry run of a backup and a restore on a drive of 4096-byte sectors",
       {"--dry-run", "--backup", "--set-active", "2", "--restore", "1"},
       kLargeSectors,
       0,
       {},
       {},
       "--restore 1: would be done (dry run)\n  entry 1: becomes active\n",
       "",
       expectRestOfSectorZeroKept},
      {"with --yes",
       {"--restore", "1", "--yes"},
       areaWithOther,
       0,
       otherMbr,
       {0},
       "--restore 1: done\n  entry 1: no longer active\n",
       ""},
      // The boot code and the disk signature stay; the table and the boot
      // signature are the backup's.
      {"the table only",
       {"--restore", "1", "--table-only", "--yes"},
       areaWithOther,
       0,
       [] {
         Sector s = startMbr();
         const Sector other = otherMbr();
         // Bytes 446 to 511 are the 64 bytes of the four entries and the two of the boot
         // signature. What lies before them stays that of the disk.
         std::copy(other.begin() + 446, other.end(), s.begin() + 446);
         return s;
       },
       {0},
       "--restore 1 (the table only): done",
       ""},
      {"the table only, the same table",
       {"--restore", "2", "--table-only", "--yes"},
       areaWithOther,
       0,
       {},
       {},
       "unchanged",
       ""},
      {"identical to sector 0", {"--restore", "2", "--yes"}, areaWithOther, 0, {}, {}, "--restore 2: unchanged", ""},
      {"dry run", {"--restore", "1", "--dry-run"}, areaWithOther, 0, {}, {}, "would be done", ""},
      {"a slot beyond the count",
       {"--restore", "3", "--yes"},
       areaWithOther,
       1,
       {},
       {},
       "",
       "--restore 3: slot 3 holds no backup: the area lists 2"},
      {"an empty area",
       {"--restore", "1", "--yes"},
       {},
       1,
       {},
       {},
       "",
       "no backups can be put back: the backup area is "
       "empty"},
      {"a damaged slot",
       {"--restore", "1", "--yes"},
       [](World& w) {
         putArea(w, {otherMbr()});
         // Byte 511 is the second half of the boot signature. The index still lists the slot with
         // a date, so the damage is found in the slot itself.
         w.drive.sector(kIndex - 1)[511] = 0x00;
       },
       1,
       {},
       {},
       "",
       "the backup is damaged: bytes 510-511 are not 0x55 0xAA"},
      {"a slot in transit",
       {"--restore", "1", "--yes"},
       [](World& w) {
         putArea(w, {otherMbr()});
         // Bytes 16 to 31 of the index are the date of slot 1. The slot's contents are intact, yet
         // without a date it counts as being moved and is not put back.
         std::fill_n(w.drive.sector(kIndex).begin() + 16, 16, ' ');
       },
       1,
       {},
       {},
       "",
       "slot 1 holds no dated backup"},
      {"read-only",
       {"--restore", "1", "--yes"},
       [](World& w) {
         putArea(w, {otherMbr()});
         w.drive.reportsReadOnly = true;
       },
       1,
       {},
       {},
       "",
       "read-only"},
      {"failed write",
       {"--restore", "1", "--yes"},
       [](World& w) {
         putArea(w, {otherMbr()});
         w.drive.failWrites = {0};
       },
       1,
       {},
       {},
       "",
       "a write failed"},
      {"slot 7", {"--restore", "7"}, {}, 2, {}, {}, "", "option '--restore' needs a slot from 1 to 6"},
      {"--table-only alone",
       {"--set-active", "1", "--table-only"},
       {},
       2,
       {},
       {},
       "",
       "option '--table-only' needs '--restore' or '--restore-file'"},
  };
  for (const Case& c : cases) check(c);
}

// Entry 1 wiped: the area found by its signature offers its backups to be
// put back, and only that.
TEST(Actions, AnAreaFoundByItsSignatureIsRestoredFromButTakesNoBackup) {
  // With entry 1 empty its start no longer tells where the area is. The backup still describes
  // entry 1, so the restore brings back the table that points at the area.
  const auto wiped = [](World& w) {
    putArea(w, {otherMbr()});
    putEntry(w.drive.sector(0), 1, {});
  };
  const auto wipedMbr = [] {
    // The table as setUp left it: the refused backup must not alter it.
    Sector s = startMbr();
    putEntry(s, 1, {});
    return s;
  };
  const Case cases[] = {
      {"restore", {"--restore", "1", "--yes"}, wiped, 0, otherMbr, {0}, "done", ""},
      {"backup",
       {"--backup"},
       wiped,
       1,
       wipedMbr,
       {},
       "",
       "entry 1 no longer points at the backup area (found by its "
       "signature at sector 2045)"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Actions, RestoreFromAFile) {
  // The inner lambda keeps its own copy of the contents, since it runs in check() after the
  // reference given here may have ended.
  const auto withFile = [](const Sector& contents) {
    return [contents](World& w) { w.files["saved.bin"] = contents; };
  };
  const auto other = otherMbr();
  Sector unsigned_ = other;
  // Half a boot signature is as good as none: byte 511 still holds its 0xAA and the file must be
  // refused.
  unsigned_[510] = 0;
  Sector beyond = other;
  // 4000 + 97 - 1 = 4096. With lastSector below, one sector smaller, it pins the limit from both
  // sides.
  putEntry(beyond, 4, {0x00, 0x83, 4000, 97});  // ends at sector 4096: past the disk's last, 4095
  Sector lastSector = other;
  putEntry(lastSector, 4, {0x00, 0x83, 4000, 96});  // ends at 4095
  Sector atZero = other;
  // The range begins at sector 1, because sector 0 holds the table itself.
  putEntry(atZero, 4, {0x00, 0x83, 0, 1});
  Sector overlapping = other;
  // Entry 2 ends at 3072 + 512 - 1 = 3583 and entry 3 starts at 3584, so one sector is shared with
  // each. The message names the pair 2 and 4.
  putEntry(overlapping, 4, {0x00, 0x83, 3583, 2});  // over entry 2's end and entry 3's start
  Sector beyondLarge = other;
  // 4000 + 200 - 1 = 4199. The drive of kLargeSectors has 4096 sectors but 32768 units of 512
  // bytes, so a check in the wrong unit would let this entry pass.
  putEntry(beyondLarge, 4, {0x00, 0x83, 4000, 200});  // inside 16 MiB as 512-byte sectors, not as 4096
  Sector emptyEntryAnywhere = other;
  // Start 9000 is far past sector 4095, but an entry with a count of 0 covers nothing and is
  // exempt from the check of the range.
  putEntry(emptyEntryAnywhere, 4, {0x00, 0x83, 9000, 0});  // no size: no sector
  const Case cases[] = {
      {"with --yes",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(other),
       0,
       otherMbr,
       {0},
       "--restore-file saved.bin: done",
       ""},
      {"the = form", {"--restore-file=saved.bin", "--yes"}, withFile(other), 0, otherMbr, {0}, "done", ""},
      {"the table only",
       {"--table-only", "--restore-file", "saved.bin", "--yes"},
       withFile(other),
       0,
       [] {
         Sector s = startMbr();
         const Sector o = otherMbr();
         std::copy(o.begin() + 446, o.end(), s.begin() + 446);
         return s;
       },
       {0},
       "(the table only): done",
       ""},
      {"an entry up to the last sector",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(lastSector),
       0,
       [lastSector] { return lastSector; },
       {0},
       "done",
       ""},
      {"an entry without a size",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(emptyEntryAnywhere),
       0,
       [emptyEntryAnywhere] { return emptyEntryAnywhere; },
       {0},
       "done",
       ""},
      {"sector 0 as it is", {"--restore-file", "saved.bin", "--yes"}, withFile(startMbr()), 0, {}, {}, "unchanged", ""},
      {"dry run", {"--dry-run", "--restore-file", "saved.bin"}, withFile(other), 0, {}, {}, "would be done", ""},
      {"no boot signature",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(unsigned_),
       1,
       {},
       {},
       "",
       "'saved.bin' holds no MBR: bytes 510-511 are not 0x55 0xAA"},
      {"an entry beyond the disk",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(beyond),
       1,
       {},
       {},
       "",
       "entry 4 of 'saved.bin' (sectors 4000 to 4096) does not lie inside the disk (sectors 1 to 4095)"},
      {"an entry beyond a disk of 4096-byte sectors",
       {"--restore-file", "saved.bin", "--yes"},
       [withFile, beyondLarge](World& w) {
         // Replacing the drive does not affect the files, which World keeps apart from it.
         kLargeSectors(w);
         withFile(beyondLarge)(w);
       },
       1,
       {},
       {},
       "",
       "entry 4 of 'saved.bin' (sectors 4000 to 4199) does not lie inside the disk (sectors 1 to 4095)"},
      {"the table only on a drive of 4096-byte sectors",
       {"--table-only", "--restore-file", "saved.bin", "--yes"},
       [withFile, other](World& w) {
         kLargeSectors(w);
         withFile(other)(w);
       },
       0,
       [] {
         // The expectation covers the first 512 bytes; the rest of the large sector is checked by
         // the function at the end of this case.
         Sector s = startMbr();
         const Sector o = otherMbr();
         std::copy(o.begin() + 446, o.end(), s.begin() + 446);
         return s;
       },
       {0},
       "(the table only): done",
       "",
       expectRestOfSectorZeroKept},
      {"an entry over sector 0",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(atZero),
       1,
       {},
       {},
       "",
       "entry 4 of 'saved.bin' (sectors 0 to 0) does not lie inside the disk"},
      {"two entries overlap",
       {"--restore-file", "saved.bin", "--yes"},
       withFile(overlapping),
       1,
       {},
       {},
       "",
       "entries 2 and 4 of 'saved.bin' overlap"},
      {"no such file",
       {"--restore-file", "missing.bin", "--yes"},
       {},
       1,
       {},
       {},
       "",
       "cannot open 'missing.bin': No such file or directory"},
      {"read-only",
       {"--restore-file", "saved.bin", "--yes"},
       [other](World& w) {
         w.files["saved.bin"] = other;
         w.drive.reportsReadOnly = true;
       },
       1,
       {},
       {},
       "",
       "read-only"},
      {"failed write",
       {"--restore-file", "saved.bin", "--yes"},
       [other](World& w) {
         w.files["saved.bin"] = other;
         w.drive.failWrites = {0};
       },
       1,
       {},
       {},
       "",
       "a write failed"},
      {"no file", {"--restore-file="}, {}, 2, {}, {}, "", "option '--restore-file' needs a file"},
  };
  for (const Case& c : cases) check(c);
}

// The question before a restore: only J puts it back; without a terminal
// to ask on, --yes is needed, and without it nothing is even opened.
TEST(Actions, ARestoreAsksOnATerminalAndNeedsYesWithout) {
  // A table of its own, because these cases vary the terminal and the keys, and also check the
  // question and whether the disk was opened, which Case has no fields for.
  const struct {
    std::string_view name;
    bool terminal;
    bool yes;
    std::vector<int> keys;
    int status;
    bool restored;
    bool asked;
  } cases[] = {
      {"J", true, false, {'J'}, 0, true, true},
      {"j", true, false, {'j'}, 0, true, true},
      {"N", true, false, {'N'}, 1, false, true},
      {"Enter", true, false, {'\r'}, 1, false, true},
      {"Esc", true, false, {0x1B}, 1, false, true},
      {"end of input", true, false, {}, 1, false, true},
      {"--yes on a terminal", true, true, {}, 0, true, false},
      {"a pipe", false, false, {}, 1, false, false},
      {"a pipe and --yes", false, true, {}, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    const Sector start = startMbr();
    std::copy(start.begin(), start.end(), world.drive.sector(0).begin());
    // One backup that differs from sector 0. An equal one would be unchanged, and the outcome
    // could not show whether the answer was followed.
    putArea(world, {otherMbr()});
    world.terminal = c.terminal;
    world.keys.assign(c.keys.begin(), c.keys.end());
    std::vector<std::string> args{"--restore", "1"};
    if (c.yes) args.emplace_back("--yes");
    const ActionRun run = runActionsOn(world, args);
    EXPECT_EQ(run.status, c.status) << run.error;
    EXPECT_EQ(sectorOf(world, 0), c.restored ? otherMbr() : startMbr());
    // At most one question for a restore, and none when --yes is given or there is no terminal.
    EXPECT_EQ(world.asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(world.asked.front(),
                "vastrel-image: 'disk.img': Put back slot 1, dated 01-01-2026 10:00, into sector 0 (all 512 bytes)? "
                "Ja/Nee ");
      // The answer is echoed as a word on standard error. Enter, Esc and the end of input are
      // shown as Nee, just like N.
      EXPECT_NE(run.error.find(c.restored ? "Ja\n" : "Nee\n"), std::string::npos) << run.error;
    }
    if (!c.terminal && !c.yes) {
      // The missing --yes is known from the options and the terminal alone, so the call ends
      // before the disk is opened.
      EXPECT_EQ(world.opened, 0);
      EXPECT_NE(run.error.find("give --yes to restore without asking; nothing was written"), std::string::npos);
    }
  }
}

// In the order given, each on what the one before left; the first refused
// ends the call, and none after it runs.
TEST(Actions, SeveralRunInOrderUntilOneIsRefused) {
  World world;
  const Sector start = startMbr();
  std::copy(start.begin(), start.end(), world.drive.sector(0).begin());
  // The first two are done, --hide 3 is refused because entry 3 is protective, and --hide 2, which
  // would have worked alone, is not run.
  const ActionRun run = runActionsOn(world, {"--backup", "--set-active", "2", "--hide", "3", "--hide", "2", "--json"});
  EXPECT_EQ(run.status, 1);
  // Entry 2 is active but still of type 0x07: what was done before the refusal stays, and --hide 2
  // after it left no trace.
  EXPECT_EQ(sectorOf(world, 0), withEntries({0x00, 0x83, 2048, 1024}, {0x80, 0x07, 3072, 512}));
  // Slot 1 holds the table from before --set-active 2, which shows that the actions ran in the
  // order given.
  EXPECT_EQ(sectorOf(world, kIndex - 1), startMbr());  // the backup came first
  EXPECT_NE(run.out.find(R"("outcome": "done")"), std::string::npos);
  EXPECT_NE(run.out.find(R"("outcome": "refused")"), std::string::npos);
  EXPECT_NE(run.out.find(R"("outcome": "not-run")"), std::string::npos);
  // The report says that the disk was changed even though the call as a whole ends with 1.
  EXPECT_NE(run.out.find(R"("changed": true)"), std::string::npos);
  // With --json the refusal still goes to standard error as plain text, and as the only line
  // there.
  EXPECT_EQ(run.error,
            "vastrel-image: 'disk.img': --hide 3: entry 3 covers a GUID partition table (type 0xee): hidden, every "
            "partition of that table would vanish\n");
}

// A dry run of several sees what the ones before it would leave.
TEST(Actions, ADryRunOfSeveralSeesWhatTheOnesBeforeWouldLeave) {
  World world;
  const Sector start = startMbr();
  std::copy(start.begin(), start.end(), world.drive.sector(0).begin());
  // Each pair repeats an action: the second --backup finds the table in the backup the first would
  // have made, and the second --set-active 2 finds entry 2 active. Without the carried-over state
  // both would be reported as to be done.
  const ActionRun run =
      runActionsOn(world, {"--dry-run", "--backup", "--backup", "--set-active", "2", "--set-active", "2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "--backup: would be done (dry run): slot 1, dated 07-03-2010 00:05\n"
            "--backup: unchanged, nothing written\n"
            "--set-active 2: would be done (dry run)\n"
            "  entry 1: no longer active\n"
            "  entry 2: becomes active\n"
            "--set-active 2: unchanged, nothing written\n");
  EXPECT_TRUE(world.drive.sectorsWritten().empty());
  // A dry run does not lock the disk either, so it does not get in the way of another program.
  EXPECT_EQ(world.drive.locksTaken, 0);
}

// A table that counts the other sector size, rewritten into the drive's:
// sector 0 copied to a new file first, then only sector 0 written.
TEST(Actions, ConvertSectorSize) {
  const std::vector<std::string> convert = {"--convert-sector-size", "--export", "saved", "--yes"};
  // The usual table in 4096-byte sectors, each entry's CHS addresses the
  // marker of an entry addressed by its start and size alone.
  const auto inUnit = [](std::uint32_t divide, std::uint32_t multiply) {
    // The factors are captured by value, because the function returned here runs later, inside
    // check().
    return [divide, multiply] {
      Sector s = startMbr();
      for (const int n : {1, 2, 3}) {
        // of() gives an optional; it may be dereferenced unchecked here because 1 to 3 are valid
        // entry numbers.
        const EntryNumber number = *EntryNumber::of(n);
        PartitionEntry entry = Mbr(s).entry(number);
        // With 8 and 1, entry 1 goes from start 2048 to 256 and, in the next line, from 1024
        // sectors to 128. With 1 and 8 the start becomes 16384 and the size 8192. Both keep the
        // same bytes on the disk.
        entry.start = entry.start / divide * multiply;
        entry.sectorCount = entry.sectorCount / divide * multiply;
        entry.firstChs = kChsOfLbaEntry;
        entry.lastChs = kChsOfLbaEntry;
        // withEntry() gives a changed copy, so the result is put back into s for the next round.
        // Entry 4 is empty and is left out, its CHS bytes included.
        s = Mbr(s).withEntry(number, entry).bytes();
      }
      return s;
    };
  };
  const auto savedAsBefore = [](std::string name) {
    // The name is captured by value, as the parameter is gone by the time check() calls this.
    return [name](const World& w) {
      // Asserted, since at() in the next line would throw for a missing file. The number in the
      // name is the sector size the table counted before the conversion.
      ASSERT_TRUE(w.saved.contains(name)) << name;
      EXPECT_EQ(w.saved.at(name), startMbr()) << "sector 0 as it was";
    };
  };
  // For the refusals and the dry run: the copy of sector 0 must not be left behind when nothing is
  // converted.
  const auto nothingSaved = [](const World& w) { EXPECT_TRUE(w.saved.empty()); };
  const Case cases[] = {
      {"512-byte sectors on a drive of 4096",
       convert,
       kTableOf512OnA4096Drive,
       0,
       inUnit(8, 1),
       {0},
       "saved/mbr-512.bin\n--convert-sector-size: done\n  entry 1: ",
       "",
       [savedAsBefore](const World& w) {
         // Two checks in one case: the conversion replaces the MBR but keeps the other bytes of
         // the large sector, and the file holds the old MBR.
         expectRestOfSectorZeroKept(w);
         savedAsBefore("saved/mbr-512.bin")(w);
       }},
      {"4096-byte sectors on a drive of 512",
       convert,
       kTableOf4096OnA512Drive,
       0,
       inUnit(1, 8),
       {0},
       "--convert-sector-size: done",
       "",
       savedAsBefore("saved/mbr-4096.bin")},
      {"dry run",
       {"--convert-sector-size", "--export", "saved", "--dry-run"},
       kTableOf512OnA4096Drive,
       0,
       {},
       {},
       "--convert-sector-size: would be done (dry run)\n",
       "",
       nothingSaved},
      {"a table in the drive's own sectors",
       convert,
       kLargeSectors,
       1,
       {},
       {},
       "",
       "--convert-sector-size: the table is not taken to count the other sector size",
       nothingSaved},
      {"a size of no whole number of 4096-byte sectors",
       convert,
       [](World& w) {
         kTableOf512OnA4096Drive(w);
         // 513 is 64 times 8 and one over, so the entry cannot be expressed in 4096-byte sectors.
         // The refusal comes before the copy is made, which nothingSaved checks.
         putEntry(w.drive.sector(0), 2, {0x00, 0x07, 3072, 513});
       },
       1,
       [] {
         return withEntries({0x80, 0x83, 2048, 1024}, {0x00, 0x07, 3072, 513});
       },
       {},
       "",
       "--convert-sector-size: entry 2: its start or size is no whole number of 4096-byte sectors",
       nothingSaved},
      {"the copy of sector 0 exists already",
       convert,
       [](World& w) {
         kTableOf512OnA4096Drive(w);
         // Other contents than sector 0, so the check afterwards can tell whether the file was
         // overwritten. Without a new copy the conversion stops before it writes to the disk.
         w.saved["saved/mbr-512.bin"] = otherMbr();
       },
       1,
       {},
       {},
       "",
       "--convert-sector-size: sector 0 could not be copied to a file: ",
       [](const World& w) { EXPECT_EQ(w.saved.at("saved/mbr-512.bin"), otherMbr()); }},
      {"no terminal and no --yes",
       {"--convert-sector-size", "--export", "saved"},
       kTableOf512OnA4096Drive,
       1,
       {},
       {},
       "",
       "a conversion asks first, and standard input is no terminal to ask on: give --yes to convert without asking",
       nothingSaved},
      {"without --export",
       {"--convert-sector-size", "--yes"},
       kTableOf512OnA4096Drive,
       2,
       {},
       {},
       "",
       "option '--convert-sector-size' needs '--export DIR' for the copy of sector 0"},
      {"beside another action",
       {"--convert-sector-size", "--export", "saved", "--backup"},
       kTableOf512OnA4096Drive,
       2,
       {},
       {},
       "",
       "option '--convert-sector-size' cannot be used with '--backup'"},
  };
  for (const Case& c : cases) check(c);

  // On a terminal it asks, as a restore does; Nee converts nothing.
  World world;
  const Sector start = startMbr();
  std::copy(start.begin(), start.end(), world.drive.sector(0).begin());
  kTableOf512OnA4096Drive(world);
  // check() runs with the case's setUp and has no field for the question, so this call is written
  // out here.
  world.terminal = true;
  world.keys = {'n'};
  const ActionRun run = runActionsOn(world, {"--convert-sector-size", "--export", "saved"});
  EXPECT_EQ(run.status, 1);
  // Asserted because the following line reads the first question and would be out of bounds
  // without one.
  ASSERT_EQ(world.asked.size(), 1U);
  EXPECT_NE(world.asked[0].find("Rewrite the table from 512-byte sectors into 4096-byte sectors? Ja/Nee"),
            std::string::npos)
      << world.asked[0];
  EXPECT_NE(run.error.find("--convert-sector-size: not converted: the answer was not Ja"), std::string::npos)
      << run.error;
  EXPECT_TRUE(world.drive.sectorsWritten().empty());
  // The question comes before the copy as well as before the write, so a refusal by the user
  // leaves no file in the folder.
  EXPECT_TRUE(world.saved.empty());
}

// The cases end with 2 for combinations that make no sense together. check() also makes sure that
// sector 0 is unchanged and nothing was written.
TEST(Actions, WrongUse) {
  const Case cases[] = {
      {"with --list", {"--list", "--backup"}, {}, 2, {}, {}, "", "option '--list' cannot be used with '--backup'"},
      {"with --export",
       {"--export", "d", "--hide", "1"},
       {},
       2,
       {},
       {},
       "",
       "option '--export' cannot be used with '--hide 1'"},
      {"with --scale", {"--scale", "2", "--backup"}, {}, 2, {}, {}, "", "option '--scale' cannot be used with"},
      {"--dry-run alone", {"--dry-run"}, {}, 2, {}, {}, "", "option '--dry-run' needs an action"},
      {"--yes alone", {"--yes"}, {}, 2, {}, {}, "", "option '--yes' needs an action"},
      {"--json alone", {"--json"}, {}, 2, {}, {}, "", "option '--json' needs '--list' or an action"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace vastrel
