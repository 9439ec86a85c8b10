// SPDX-License-Identifier: GPL-3.0-or-later
// Long random use: the whole program, headless, driven by a long seeded
// stream of keys, pointer moves and clicks (never on the stop area) on disks
// that hold several backup areas with distinct MBRs in their slots, so that
// restores move the area about. Esc is typed mostly inside the restore dialog;
// the rare Esc in the selection loop ends the program, which then starts again
// on the same drive. At the first pause of every selection loop, once a cycle
// has drawn its screen, the screen is compared with an independent reading of
// the drive (the four partition rows against sector 0, rows 13..23 against the
// index sector), and the cycle's writes with the span that was activated.
// In some sessions the drive now and then acknowledges a write and keeps the
// old bytes, as a failing stick does: the step must stop at that write, and
// every date listed must still stand over its table. Every other session
// runs on a drive of 4096-byte sectors, whose sector 0 holds bytes of its own
// after the MBR, which every write must keep. Before some starts of the
// program a few of the command line's actions run on the disk as the screen
// left it, their writes judged by the same watched drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "program/actions.h"
#include "proof/disk_reading.h"
#include "proof/minute_clock.h"
#include "proof/watched_drive.h"
#include "screen/text_screen.h"
#include "support/program_fixture.h"

namespace vastrel::proof {
namespace {

constexpr long kEventsPerSession = 1000;

// The run's seed and length: the suite's defaults, or a longer run of any
// seed set from outside (bench/random-use runs several).
struct RunSettings {
  std::uint64_t seed = 20100307;
  long sessions = 60;
  std::string error;  // a variable that holds no number: the run does not start
};

RunSettings runSettings() {
  RunSettings settings;
  const auto take = [&](const char* name, auto& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return;
    std::decay_t<decltype(value)> number{};
    const char* end = text + std::strlen(text);
    const auto [at, status] = std::from_chars(text, end, number);
    if (status != std::errc{} || at != end || number < decltype(number){0}) {
      settings.error += std::string(name) + "='" + text + "' is not a number; ";
    } else {
      value = number;
    }
  };
  take("VASTREL_RANDOM_USE_SEED", settings.seed);
  take("VASTREL_RANDOM_USE_SESSIONS", settings.sessions);
  return settings;
}

using Random = std::mt19937_64;

int below(Random& random, int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); }
bool chance(Random& random, int percent) { return below(random, 100) < percent; }
template <typename T>
const T& pick(Random& random, const std::vector<T>& from) {
  return from[static_cast<std::size_t>(below(random, static_cast<int>(from.size())))];
}

const Cell& cellOf(const Grid& grid, int row, int column) {
  return grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

// The restore dialog's box covers row 11 from column 22, white on red.
bool dialogShown(const Grid& grid) { return cellOf(grid, 11, 22).background == kRed; }

bool inStopArea(int x, int y) { return y / kCellHeight + 1 == 25 && x / kCellWidth + 1 >= 66; }

// Thrown by the user once the session's events are used up: the run stops there.
struct StreamDone {};
struct Spinning {};

// A user at the keyboard and mouse, on a virtual clock: at every pause the
// program makes, the check sees the screen; then the events that are due
// arrive. `eventsLeft` is shared by every start of a session.
class RandomUser : public Display {
 public:
  RandomUser(Random& random, long& eventsLeft, long& restartEscapes,
             std::function<void(const Grid&, bool shownSince)> atPause)
      : random_(random), eventsLeft_(eventsLeft), restartEscapes_(restartEscapes), atPause_(std::move(atPause)) {}

  void show(const Grid& grid) override {
    grid_ = grid;
    shownSincePause_ = true;
  }
  void gatherInput(KeyQueue& keys) override {
    spin();
    // A key found here is acted on without a pause: what was shown since the
    // last check is checked now, before the action's writes.
    if (shownSincePause_) check();
    deliver();
    while (!arrived_.empty()) {
      keys.push_back(arrived_.front());
      arrived_.pop_front();
    }
  }
  PointerState pointer() override {
    spin();
    deliver();
    return pointer_;
  }
  void pause(int milliseconds) override {
    polls_ = 0;
    check();
    now_ += milliseconds;
    deliver();
  }
  void waitForInput() override {
    polls_ = 0;
    now_ = std::max(now_, nextAt_);
    deliver();
  }
  std::int64_t monotonicMilliseconds() override { return now_; }

 private:
  void check() {
    atPause_(grid_, shownSincePause_);
    shownSincePause_ = false;
  }
  void spin() {
    if (++polls_ > 1'000'000) throw Spinning{};
  }
  void deliver() {
    while (now_ >= nextAt_) {
      if (released_) {
        pointer_.buttons = 0;
        released_ = false;
      } else {
        if (eventsLeft_ <= 0) throw StreamDone{};
        --eventsLeft_;
        nextEvent();
      }
      nextAt_ += chance(random_, 5) ? 50 + below(random_, 150) : below(random_, 26);
    }
  }

  void key(Key k) { arrived_.push_back(k); }
  void key(char typed) { key(Key::typed(typed)); }
  void arrow() { key(Key::extended(pick(random_, std::vector<char>{'H', 'P', 'K', 'M'}))); }
  void otherKey() {
    key(pick(random_, std::vector<Key>{Key::typed('x'), Key::typed('7'), kTabKey, kBackspaceKey, Key::typed('q'),
                                       Key::extended('k'), Key::extended('G'), Key::extended('Q')}));
  }

  // A pixel inside the cell, anywhere in it.
  void pointTo(int row, int column) {
    pointer_.x = (column - 1) * kCellWidth + below(random_, kCellWidth);
    pointer_.y = (row - 1) * kCellHeight + below(random_, kCellHeight);
  }
  // Arguments of one call are evaluated in no fixed order: one draw at a time.
  void pointToAnyCell() {
    const int row = 1 + below(random_, kRows);
    pointTo(row, 1 + below(random_, kColumns));
  }
  void pressAnyCell() {
    const int row = 1 + below(random_, kRows);
    press(row, 1 + below(random_, kColumns));
  }
  void press(int row, int column) {
    do {
      pointTo(row, column);
      row = 1 + below(random_, kRows);  // used only if the target lies in the stop area
      column = 1 + below(random_, kColumns);
    } while (inStopArea(pointer_.x, pointer_.y));
    const int mask = below(random_, 100);
    pointer_.buttons = mask < 80 ? 1 : mask < 90 ? 2 : mask < 95 ? 4 : 3;
    released_ = true;  // the release is the next step, after the hold
  }

  void nextEvent() {
    const int r = below(random_, 100);
    if (dialogShown(grid_)) {
      if (r < 50) {
        const int k = below(random_, 100);
        if (k < 25) return key(chance(random_, 50) ? 'J' : 'j');
        if (k < 33) return key(chance(random_, 50) ? 'N' : 'n');
        if (k < 45) return key('\x1b');
        if (k < 65) return key(chance(random_, 50) ? ' ' : '\r');
        if (k < 90) return key(Key::extended(chance(random_, 50) ? 'K' : 'M'));
        return otherKey();
      }
      if (r < 75) return pointToAnyCell();
      // Ja, Nee, the gap between them, or anywhere.
      const int t = below(random_, 4);
      if (t == 0) return press(14, 28 + below(random_, 8));
      if (t == 1) return press(14, 44 + below(random_, 9));
      if (t == 2) return press(14, 36 + below(random_, 8));
      return pressAnyCell();
    }
    if (below(random_, 1500) == 0) {
      ++restartEscapes_;
      return key('\x1b');  // ends the program: it starts again
    }
    if (r < 35) {
      const int k = below(random_, 100);
      if (k < 15) return key(' ');
      if (k < 25) return key('\r');
      if (k < 70) return arrow();
      if (k < 80) return key(pick(random_, std::vector<char>{'J', 'j', 'N', 'n'}));
      return otherKey();
    }
    if (r < 75) {
      if (chance(random_, 5)) {
        pointer_ = PointerState{};
        return;
      }
      pointer_ = PointerState{below(random_, kScreenWidth), below(random_, kScreenHeight), 0};
      return;
    }
    if (chance(random_, 35)) return pressAnyCell();
    const int t = below(random_, 10);
    const int partitionRow = 4 + 2 * below(random_, 4);
    if (t < 3) return press(partitionRow, 33 + below(random_, 8));   // state button
    if (t < 6) return press(partitionRow, 41 + below(random_, 11));  // visibility button
    if (t < 7) return press(13, 3 + below(random_, 21));             // new backup
    const int backupRow = 13 + 2 * below(random_, 6);
    return press(backupRow, 53 + below(random_, 18));  // a backup row
  }

  Random& random_;
  long& eventsLeft_;
  long& restartEscapes_;
  std::function<void(const Grid&, bool)> atPause_;
  Grid grid_{};
  bool shownSincePause_ = false;  // a frame was shown since the last check
  std::int64_t now_ = 0;
  std::int64_t nextAt_ = 0;
  PointerState pointer_{};
  bool released_ = false;
  KeyQueue arrived_;
  long polls_ = 0;
};

// Random MBRs: every entry of random kind, state and size; entry 1 starts at `start`.
Sector randomMbr(Random& random, std::uint32_t start) {
  static const std::vector<std::uint8_t> boots = {0x00, 0x00, 0x80, 0x01, 0x81, 0xFF, 0x7F};
  static const std::vector<std::uint8_t> types = {0x07, 0x17, 0x0C, 0x1C, 0x0B, 0x0E, 0x05, 0x0F,
                                                  0x1F, 0x15, 0x83, 0x00, 0x10, 0x86, 0xEE, 0x93};
  Sector mbr{};
  for (std::size_t i = 0; i < 446; ++i) mbr[i] = static_cast<std::uint8_t>(random());
  for (int n = 1; n <= 4; ++n) {
    const auto count = static_cast<std::uint32_t>(random());
    testing::putEntry(mbr, n,
                      {pick(random, boots), pick(random, types), n == 1 ? start : static_cast<std::uint32_t>(random()),
                       chance(random, 20) ? 0u : count});
  }
  // Now and then another entry reaches into (or just below) the backup area.
  if (chance(random, 15) && start >= 40) {
    const auto low = static_cast<std::uint32_t>(start - 30 + below(random, 25));
    // Drawn first: a call evaluates its arguments in no fixed order.
    const int entry = 2 + below(random, 3);
    testing::putEntry(mbr, entry, {0x00, pick(random, types), low, 1 + static_cast<std::uint32_t>(below(random, 8))});
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

std::string randomDescription(Random& random) {
  int fields[5];
  const int ranges[5] = {28, 12, 16, 24, 60};  // years before any the test's clock gives
  for (int i = 0; i < 5; ++i) fields[i] = below(random, ranges[i]);
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", 1 + fields[0], 1 + fields[1], 1990 + fields[2],
                fields[3], fields[4]);
  return text;
}

// A session's disk: sector 0 starts at 2048. The areas below 2048, 1024 and
// 10 (slots in sectors 6 down to 1) list backups whose MBRs start at one of
// those, or at 1200, whose area is empty (initialised when a restore gets
// there), or at 1536, whose area is foreign (no room). The MBRs in the slots
// are the earlier states of sector 0.
// Every backup by area and description: the MBR it was made from.
using Backups = std::map<std::pair<std::int32_t, std::string>, Sector>;

struct SessionDisk {
  // 2048 sectors: the areas, and no more for a search by signature to read.
  MemoryDrive drive;
  std::vector<Sector> earlierMbrs;
  Backups backups;

  // A slot: `table` and the rest of sector 0, as a backup of the whole sector holds it.
  void putSlot(std::int64_t number, const Sector& table) {
    const auto rest = drive.logicalSector(0).subspan(kSectorSize);
    std::copy(rest.begin(), rest.end(), drive.logicalSector(number).begin() + kSectorSize);
    putSector(drive, number, table);
  }

  void putArea(Random& random, std::int32_t index, int count, const std::vector<std::uint32_t>& starts) {
    std::vector<std::string> descriptions;
    for (int k = 1; k <= count; ++k) {
      Sector mbr = randomMbr(random, pick(random, starts));
      // Now and then a slot that something else overwrote: no 0x55 0xAA at
      // its end, so it is never put back.
      if (chance(random, 8)) mbr[510] = 0x00;
      putSlot(index - k, mbr);
      earlierMbrs.push_back(mbr);
      std::string description;
      do {
        description = randomDescription(random);
      } while (backups.contains({index, description}));
      backups[{index, description}] = mbr;
      descriptions.push_back(description);
    }
    putSector(drive, index, indexSectorWith(descriptions));
  }

  SessionDisk(Random& random, std::int64_t sectorBytes) : drive(2048, sectorBytes) {
    for (std::size_t i = kSectorSize; i < drive.logicalSector(0).size(); ++i) {
      drive.logicalSector(0)[i] = static_cast<std::uint8_t>(1 + i % 241);
    }
    putSector(drive, 0, randomMbr(random, 2048));
    // Now and then a backup whose entry 1 places no area (start 0, or beyond
    // 2048): put back, the screen offers the backups of the one area found by
    // its signature under its message, where exactly one is found.
    putArea(random, 2045, 3 + below(random, 4),
            {2048, 2048, 1024, 1024, 10, 1200, 2048, 2048, 1024, 1024, 10, 1200, 2048, 1024, 0, 4096});
    putArea(random, 1021, 2 + below(random, 5), {1024, 2048, 2048, 10, 1536});
    putArea(random, 7, 1 + below(random, 6), {10, 2048, 1024});
    // The area below 1536 is foreign either way: its index sector holds
    // something else, or it is zero above a slot that is not.
    Sector foreign{};
    foreign[77] = 0x42;
    putSector(drive, chance(random, 50) ? 1533 : 1530, foreign);
  }
};

// The span the selection loop shows highlighted (hover or pressed colours).
std::optional<Span> highlighted(const Grid& grid) {
  for (int row = 2; row <= 24; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& c = cellOf(grid, row, column);
      if ((c.foreground == kWhite && c.background == kRed) || (c.foreground == kBlack && c.background == kLightGreen)) {
        return Span{row, column, column};
      }
    }
  }
  return std::nullopt;
}

bool sameCharacters(const Grid& a, const Grid& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].character != b[i].character) return false;
  }
  return true;
}

// What a toggle of the span's button must make of the MBR.
Sector toggled(Sector mbr, const Span& span) {
  if (span.firstColumn == 41) {
    mbr[static_cast<std::size_t>(8 * span.row + 418)] ^= 0x10;
    return mbr;
  }
  const auto b = static_cast<std::size_t>(8 * span.row + 414);
  const auto value = static_cast<std::uint8_t>(mbr[b] + 128);
  if (value == 0x80) {
    for (std::size_t e = 446; e < 510; e += 16) mbr[e] = 0x00;
  }
  mbr[b] = value;
  return mbr;
}

struct Figures {
  long events = 0, cycles = 0, restarts = 0, quietChecks = 0, dialogChecks = 0;
  long toggles = 0, backups = 0, restoresChecked = 0, restoresUnchecked = 0, initialisations = 0, areaMoves = 0;
  long noRoomCycles = 0, dialogs = 0, escapesInLoop = 0, damagedRefused = 0;
  long droppedWrites = 0, foundCycles = 0;
  long actionCalls = 0, actionsDone = 0;
};

// The check made at every pause of the program.
class Checker {
 public:
  // With `drops` set, the drive drops one of the next few writes now and then.
  Checker(MemoryDrive& drive, WatchedDrive& watched, Backups& backups, Figures& figures, Random& random, bool drops)
      : drive_(drive), watched_(watched), backups_(backups), figures_(figures), random_(random), drops_(drops) {}

  // `shownSince`: the screen changed since the last pause.
  void atPause(const Grid& grid, bool shownSince) {
    const bool dialog = dialogShown(grid);
    if (dialog && !dialogBefore_) ++figures_.dialogs;
    dialogBefore_ = dialog;
    if (dialog) {
      ++figures_.dialogChecks;
      dialogSinceCycle_ = true;
      for (int row = 4; row <= 10; row += 2) {
        if (rowOf(grid, row) != *expected_.rows[static_cast<std::size_t>(row)]) {
          fail("the dialog's screen shows row " + std::to_string(row) + " as '" + rowOf(grid, row) + "'");
        }
      }
      return;
    }
    if (watched_.transfers() == transfersSeen_) {
      ++figures_.quietChecks;
      // Only the characters count; when they are those of the screen last
      // found right, there is nothing to read again.
      if (!shownSince || sameCharacters(grid, lastRight_)) return;
      const std::string differences = screenDifferences(grid, expected_, true);
      if (!differences.empty()) fail("between two cycles the screen changed:\n" + differences);
      lastRight_ = grid;
      return;
    }
    transfersSeen_ = watched_.transfers();
    newCycle(grid);
    lastRight_ = grid;
  }

  const std::vector<std::string>& failures() const { return failures_; }
  void noteEvent(long event) { event_ = event; }

  // A few of the command line's actions between two starts of the program,
  // on the disk as the screen left it, through the programs' steps: the
  // watched drive judges every write as it judges the screen's (so no action
  // writes where the screen's would not); a dry run writes nothing, actions
  // that find nothing to change write nothing, no step runs after one that
  // was refused or failed, an entry action done leaves the table it asks for,
  // and every backup they make is known by its date from then on.
  void runActions(Clock& clock) {
    using Kind = WatchedDrive::Kind;
    if (!watched_.takeWrites().empty()) fail("writes of the screen that no cycle checked");
    ActionCall call;
    call.dryRun = chance(random_, 20);
    const int count = 1 + below(random_, 3);
    for (int i = 0; i < count; ++i) {
      switch (below(random_, 5)) {
        case 0:
          call.actions.push_back(ActionRequest{ActionKind::kSetActive, below(random_, 5), {}});
          break;
        case 1:
          call.actions.push_back(ActionRequest{ActionKind::kHide, 1 + below(random_, 4), {}});
          break;
        case 2:
          call.actions.push_back(ActionRequest{ActionKind::kUnhide, 1 + below(random_, 4), {}});
          break;
        case 3:
          call.actions.push_back(ActionRequest{ActionKind::kBackup, 0, {}});
          break;
        default:
          call.actions.push_back(ActionRequest{ActionKind::kRestore, 1 + below(random_, 6), {}});
          break;
      }
    }
    const ActionHelpers helpers{.readFile = {}, .confirm = [](const std::string&) { return true; }, .reasonOf = {}};
    const ActionReport report = carryOutActions(watched_, clock, Mbr(sectorOf(drive_, 0)), call, helpers);
    ++figures_.actionCalls;
    for (std::size_t i = violationsSeen_; i < watched_.violations().size(); ++i) {
      fail("an action: " + watched_.violations()[i]);
    }
    violationsSeen_ = watched_.violations().size();
    const std::vector<WatchedDrive::Write> writes = watched_.takeWrites();
    if (call.dryRun && !writes.empty()) fail("a dry run of the actions writes");
    bool ended = false;
    bool unchanged = true;
    for (const StepReport& step : report.steps) {
      if (ended != (step.outcome == StepOutcome::kNotRun)) fail("an action runs after a refused one, or none does");
      ended = ended || step.outcome == StepOutcome::kRefused || step.outcome == StepOutcome::kFailed;
      unchanged = unchanged && step.outcome == StepOutcome::kUnchanged;
      if (step.outcome == StepOutcome::kDone || step.outcome == StepOutcome::kWouldChange) ++figures_.actionsDone;
    }
    if (unchanged && !writes.empty()) fail("actions that find nothing to change write");
    for (const WatchedDrive::Write& write : writes) {
      if (write.kind != Kind::kIndexUpdate || !write.kept) continue;
      const int listed = write.data[13] - '0';
      const std::string description(reinterpret_cast<const char*>(write.data.data()) + 16 * listed, 16);
      const std::pair<std::int32_t, std::string> key{static_cast<std::int32_t>(write.sector), description};
      if (backups_.contains(key)) fail("an action makes a second backup named '" + description + "'");
      backups_[key] = write.sectorZeroBefore;
    }
    const StepReport& first = report.steps.front();
    if (report.steps.size() != 1 || first.outcome != StepOutcome::kDone || writes.size() != 1 || !writes[0].kept) {
      return;
    }
    const Sector now = sectorOf(drive_, 0);
    const int n = first.action.number;
    switch (first.action.kind) {
      case ActionKind::kSetActive:
        for (int e = 1; e <= 4; ++e) {
          const std::uint8_t boot = entryOf(now, e).boot;
          if ((e == n && boot != 0x80) || (n != 0 && e != n && boot != 0) || (n == 0 && boot == 0x80)) {
            fail("--set-active " + std::to_string(n) + " leaves entry " + std::to_string(e) + " at " +
                 std::to_string(boot));
          }
        }
        break;
      case ActionKind::kHide:
      case ActionKind::kUnhide:
        if (((entryOf(now, n).type & 0x10) != 0) != (first.action.kind == ActionKind::kHide)) {
          fail(actionOption(first.action) + " leaves the hidden bit as it was");
        }
        break;
      default:
        break;
    }
  }

 private:
  void fail(const std::string& what) {
    if (failures_.size() < 10) {
      failures_.push_back("event " + std::to_string(event_) + ", cycle " + std::to_string(figures_.cycles) + ": " +
                          what);
    }
  }

  void newCycle(const Grid& grid) {
    ++figures_.cycles;
    for (std::size_t i = violationsSeen_; i < watched_.violations().size(); ++i) fail(watched_.violations()[i]);
    violationsSeen_ = watched_.violations().size();

    std::vector<WatchedDrive::Write> writes = watched_.takeWrites();
    // A claim that did not stay leaves the area empty and not offered.
    const bool claimDropped = !writes.empty() && writes.back().kind == WatchedDrive::Kind::kIndexInit &&
                              writes.back().succeeded && !writes.back().kept;
    expected_ = expectedScreen(drive_, !claimDropped);
    if (rowOf(grid, 19).substr(17, 18) == "Backup beschadigd.") ++figures_.damagedRefused;
    const std::string differences = screenDifferences(grid, expected_, true);
    if (!differences.empty()) fail("the screen differs from the disk:\n" + differences);
    const ShownArea shown = shownArea(drive_, sectorOf(drive_, 0));
    const AreaReading& area = shown.area;
    if (shown.found) ++figures_.foundCycles;
    if (!area.usable) ++figures_.noRoomCycles;
    if (area.index != lastIndex_ && lastIndex_ != 0) ++figures_.areaMoves;
    lastIndex_ = area.index;

    checkAction(grid, std::move(writes));
    dialogSinceCycle_ = false;
    if (drops_ && !drive_.dropWriteAfter && chance(random_, 30)) drive_.dropWriteAfter = below(random_, 14);
    // Every listed backup holds the MBR that the backup of its name was made from.
    for (int k = 1; k <= area.count(); ++k) {
      if (area.inTransit(k)) continue;  // no backup: a rotation cut short was moving it
      const std::string& description = area.descriptions[static_cast<std::size_t>(k - 1)];
      const auto made = backups_.find({area.index, description});
      if (made == backups_.end()) {
        fail("slot " + std::to_string(k) + " is listed as '" + description + "', a backup never made there");
      } else if (sectorOf(drive_, area.index - k) != made->second) {
        fail("slot " + std::to_string(k) + " ('" + description + "') holds another MBR than that backup");
      }
    }
  }

  // The writes of one cycle must be the action of the span that was activated,
  // and then, when the action left the area empty (a toggle that uncovers it,
  // a restore that moves it), the claim of that area by the next preparation.
  void checkAction(const Grid& grid, std::vector<WatchedDrive::Write> writes) {
    using Kind = WatchedDrive::Kind;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      if (!writes[i].succeeded) fail("a write failed on a drive that fails none");
      if (writes[i].kept) continue;
      ++figures_.droppedWrites;
      // The read-back saw it: the step stops there (a claim after it is
      // that of the next cycle's preparation, which a dropped toggle or
      // restore can uncover too).
      const bool claimAfter = i + 2 == writes.size() && writes.back().kind == Kind::kIndexInit;
      if (i + 1 != writes.size() && !claimAfter) fail("a step goes on after a write that did not stay");
      if (rowOf(grid, 19).substr(17, 18) != "Schrijven mislukt." && writes[i].kind != Kind::kIndexInit) {
        fail("a write that did not stay is not said to have failed");
      }
    }
    if (!writes.empty() && writes.back().kind == Kind::kIndexInit) {
      ++figures_.initialisations;
      writes.pop_back();
    }
    if (writes.empty()) return;
    const bool cutShort = !writes.back().kept;
    const std::optional<Span> span = highlighted(grid);
    const Span s = span.value_or(Span{});
    std::size_t used = 1;
    const WatchedDrive::Write& first = writes.front();
    // Sector 0 takes a restore only after the restore dialog, and a toggle
    // only without it: a restored MBR may differ from the one before only
    // where a toggle would.
    const bool toggle =
        !dialogSinceCycle_ && (first.kind == Kind::kToggle || (first.kind == Kind::kRestore && first.toggleShaped));
    if (toggle) {
      ++figures_.toggles;
      const bool onButton =
          (s.row == 4 || s.row == 6 || s.row == 8 || s.row == 10) && (s.firstColumn == 33 || s.firstColumn == 41);
      if (!onButton) {
        fail("a toggle while the selection shows at row " + std::to_string(s.row) + ", column " +
             std::to_string(s.firstColumn));
      } else if (s.firstColumn == 41 && first.sectorZeroBefore[static_cast<std::size_t>(8 * s.row + 418)] == 0xEE) {
        fail("the GPT protective entry of row " + std::to_string(s.row) + " was hidden");
      } else if (first.data != toggled(first.sectorZeroBefore, s)) {
        fail("the toggle of row " + std::to_string(s.row) + ", column " + std::to_string(s.firstColumn) +
             " wrote another MBR");
      }
    } else if (first.kind == Kind::kToggle) {
      fail("a toggle after the restore dialog");
    } else if (first.kind == Kind::kRestore) {
      if (!dialogSinceCycle_) fail("a restore without the restore dialog");
      // Over a restored table whose entry 1 places no area, the screen shows
      // its message and the backups of the area found by their signature;
      // the selection, on no partition row there, may have moved to another
      // backup row. What was put back is a listed backup all the same (the
      // watched drive refuses anything else).
      const bool foundAfter = !startAccepted(first.data) && shownArea(drive_, first.data).found;
      if (s.firstColumn == 53 && foundAfter) {
        ++figures_.restoresUnchecked;
      } else if (s.firstColumn == 53) {
        ++figures_.restoresChecked;
        const int slot = first.listedCount - (s.row - 13) / 2;
        if (std::find(first.listedSlots.begin(), first.listedSlots.end(), slot) == first.listedSlots.end()) {
          fail("the restore of row " + std::to_string(s.row) + " did not put back slot " + std::to_string(slot));
        }
      } else {
        ++figures_.restoresUnchecked;
        // A restored table whose entry 1 places no area, with no single area
        // found by its signature to offer: its message, and no selection.
        const bool messageAlone = !span && !startAccepted(first.data) && !shownArea(drive_, first.data).found;
        if (!messageAlone && (!(s.row == 4 && s.firstColumn == 33) || !restoredRowVanished(first))) {
          fail("a restore while the selection shows at row " + std::to_string(s.row) + ", column " +
               std::to_string(s.firstColumn));
        }
      }
    } else {
      ++figures_.backups;
      if (!(s.row == 13 && s.firstColumn == 3)) fail("a backup while the new-backup button is not the selection");
      used = writes.size();
      const bool rotation = writes.front().kind == Kind::kIndexStep;
      // At six backups the rotation writes, before each slot k it moves
      // (slot 6 for the new backup), the index that lists slot k in transit
      // (kIndexStep: all six listed, no new backup).
      for (std::size_t i = 0; i + (cutShort ? 0 : 1) < writes.size(); ++i) {
        if (cutShort && i + 1 == writes.size() && writes[i].kind == Kind::kIndexUpdate) break;
        const bool step = (writes.size() == 13 || rotation) && i % 2 == 0;
        if (writes[i].kind != (step ? Kind::kIndexStep : Kind::kSlotCopy)) {
          fail("a backup that writes other than slots and steps before its index");
        } else if (step) {
          // The slot it moves in transit; beside it at most the one that an
          // earlier rotation, cut short, left in transit (until it moves
          // down out of the list). The watched drive judges every date.
          const std::vector<int> moving = slotsInTransit(writes[i].data);
          const int slot = static_cast<int>(i / 2) + 1;
          const bool listed = std::find(moving.begin(), moving.end(), slot) != moving.end();
          if (writes[i].data[13] != '6' || !listed || moving.size() > 2) {
            fail("rotation step " + std::to_string(slot) + " does not list all six with slot " + std::to_string(slot) +
                 " in transit");
          }
        }
      }
      const WatchedDrive::Write& index = writes.back();
      if (cutShort) {
        // Stopped at its dropped write: what came before it is the start of a
        // backup, the rotation's steps or the new slot.
        if (writes.size() > 13 || (!rotation && writes.size() > 2)) fail("a backup cut short of too many writes");
      } else if (index.kind != Kind::kIndexUpdate) {
        fail("a backup that does not end with its index");
      } else {
        const int count = index.data[13] - '0';
        const std::string description(reinterpret_cast<const char*>(index.data.data()) + 16 * count, 16);
        if (backups_.contains({static_cast<std::int32_t>(index.sector), description})) {
          fail("a second backup named '" + description + "'");
        }
        backups_[{static_cast<std::int32_t>(index.sector), description}] = index.sectorZeroBefore;
      }
      const std::size_t expectedWrites = rotation ? 13 : 2;
      if (!cutShort && writes.size() != expectedWrites)
        fail("a backup of " + std::to_string(writes.size()) + " writes");
    }
    if (writes.size() != used) fail("one cycle wrote " + std::to_string(writes.size()) + " sectors");
  }

  // A restore moves the selection back to the start when the panel that
  // follows it no longer lists the row it was made from: true when a row that
  // listed the restored MBR is gone, or holds, in the area the restored table
  // places (another one than before where its entry 1 starts elsewhere), a
  // slot in transit, which cannot be chosen.
  bool restoredRowVanished(const WatchedDrive::Write& restore) const {
    const AreaReading area = shownArea(drive_, sectorOf(drive_, 0)).area;
    for (const int slot : restore.listedSlots) {
      const int slotThere = area.count() - (restore.listedCount - slot);  // on the same row
      if (!area.usable || slotThere < 1 || area.inTransit(slotThere)) return true;
    }
    return false;
  }

  MemoryDrive& drive_;
  WatchedDrive& watched_;
  Backups& backups_;
  Figures& figures_;
  ExpectedScreen expected_;
  std::uint64_t transfersSeen_ = ~0ull;
  std::size_t violationsSeen_ = 0;
  std::int32_t lastIndex_ = 0;
  Grid lastRight_{};
  Random& random_;
  bool drops_ = false;
  bool dialogBefore_ = false;
  bool dialogSinceCycle_ = false;  // the restore dialog was shown since the last cycle's check
  long event_ = 0;
  std::vector<std::string> failures_;
};

TEST(LongRandomUse, EveryCycleShowsWhatTheDiskHolds) {
  const RunSettings settings = runSettings();
  ASSERT_TRUE(settings.error.empty()) << settings.error;
  SCOPED_TRACE("seed " + std::to_string(settings.seed) + ", " + std::to_string(settings.sessions) +
               " sessions (VASTREL_RANDOM_USE_SEED, VASTREL_RANDOM_USE_SESSIONS)");
  Random random(settings.seed);
  Figures figures;
  std::vector<std::string> failures;
  MinuteClock clock;
  for (long session = 0; session < settings.sessions; ++session) {
    SessionDisk disk(random, session % 2 == 0 ? 512 : 4096);
    WatchedDrive watched(disk.drive);
    for (const Sector& mbr : disk.earlierMbrs) watched.addEarlierSectorZero(mbr);
    const bool drops = chance(random, 25);
    Checker checker(disk.drive, watched, disk.backups, figures, random, drops);
    long eventsLeft = kEventsPerSession;
    bool done = false;
    for (int start = 0; !done; ++start) {
      if (chance(random, 50)) checker.runActions(clock);
      RandomUser user(random, eventsLeft, figures.escapesInLoop, [&](const Grid& grid, bool shownSince) {
        checker.noteEvent(figures.events + kEventsPerSession - eventsLeft);
        checker.atPause(grid, shownSince);
      });
      TextScreen screen(user);
      Session session{screen, watched, clock};
      try {
        EXPECT_EQ(runProgram(session), 0);
        ++figures.restarts;
      } catch (const StreamDone&) {
        done = true;
      } catch (const Spinning&) {
        ADD_FAILURE() << "the program polls without pausing";
        done = true;
      }
    }
    figures.events += kEventsPerSession;
    for (const auto& failure : checker.failures())
      failures.push_back("session " + std::to_string(session) + ", " + failure);
  }

  std::ostringstream summary;
  summary << "[random use] seed " << settings.seed << ": " << settings.sessions << " sessions, " << figures.events
          << " events, " << figures.cycles << " cycles, " << figures.restarts << " restarts (" << figures.escapesInLoop
          << " Esc typed in the selection loop); checked " << figures.cycles << " cycles, " << figures.quietChecks
          << " quiet pauses and " << figures.dialogChecks << " dialog pauses; " << figures.dialogs << " dialogs, "
          << figures.toggles << " toggles, " << figures.backups << " backups, "
          << figures.restoresChecked + figures.restoresUnchecked << " restores (" << figures.restoresChecked
          << " checked against their row), " << figures.damagedRefused << " damaged backups refused, "
          << figures.initialisations << " initialised areas, " << figures.areaMoves << " area moves, "
          << figures.noRoomCycles << " cycles with no room, " << figures.foundCycles
          << " showing an area found by its signature, " << figures.droppedWrites << " writes dropped, "
          << figures.actionCalls << " calls of the command line's actions (" << figures.actionsDone << " done); "
          << failures.size() << " failures";
  std::cout << summary.str() << '\n';
  ::testing::Test::RecordProperty("events", static_cast<int>(figures.events));
  ::testing::Test::RecordProperty("cycles", static_cast<int>(figures.cycles));
  ::testing::Test::RecordProperty("restarts", static_cast<int>(figures.restarts));
  for (const auto& failure : failures) ADD_FAILURE() << failure;
  EXPECT_GT(figures.toggles, 0);
  EXPECT_GT(figures.backups, 0);
  EXPECT_GT(figures.restoresChecked, 0);
  EXPECT_GT(figures.damagedRefused, 0);
  EXPECT_GT(figures.areaMoves, 0);
  EXPECT_GT(figures.restarts, 0);
  EXPECT_GT(figures.droppedWrites, 0);
  EXPECT_GT(figures.foundCycles, 0);
  EXPECT_GT(figures.actionsDone, 0);
}

}  // namespace
}  // namespace vastrel::proof
