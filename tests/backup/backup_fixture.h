// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the backup store tests: recognisable sectors, index sectors built
// byte by byte, a drive that fails one chosen transfer, the ways of answering
// the restore dialog, and checks of the panel rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/backup_area.h"
#include "program/program.h"
#include "program/steps.h"
#include "screen/backup_panel.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/memory_drive.h"
#include "support/program_fixture.h"
#include "support/script.h"

namespace vastrel::testing {

// The typical disk's area: first partition at 2048, index sector 2045.
inline constexpr std::int32_t kIndex = 2045;
// Where a GPT's header would stand, read to rule one out.
inline constexpr std::int64_t kSectorOne = 1;
inline constexpr std::int64_t slotSector(int slot, std::int32_t index = kIndex) { return index - slot; }

// Distinct descriptions for slots 1..6; the seventh character (column 60 when
// listed) differs between odd and even slots.
extern const std::vector<std::string> kDescriptions;

// 512 bytes with no zero byte, different for every seed.
Sector patternSector(int seed);

// The index sector this program writes for `count` backups: signature, count
// digit, the descriptions of slots 1..count, zero elsewhere.
Sector indexSector(int count, const std::vector<std::string>& descriptions = kDescriptions);

// Puts an area in use at `index`: its index sector and recognisable slots
// 1..count (slot k holds slotContents(k)); slots above the count stay.
void putAreaInUse(MemoryDrive& drive, int count, std::int32_t index = kIndex);
// patternSector(100 + slot) with the boot signature 0x55 0xAA that every MBR
// ends in.
Sector slotContents(int slot);

Sector sectorOf(const MemoryDrive& drive, std::int64_t number);
// The one read that looks for an area by its signature where entry 1 gives
// none that can be used: from sector 0, the whole of a disk this small.
inline MemoryDrive::Transfer searchRead(const MemoryDrive& drive) {
  return {false, 0, true, static_cast<int>(drive.sectorCount())};
}
void putSectorOn(MemoryDrive& drive, std::int64_t number, const Sector& contents);

// Forwards every transfer to a memory drive; transfer number `failing`
// (0-based, reads and writes counted together) fails on that drive, or moves
// only half the sector when `half` is set. The memory drive logs it either way.
class OneFailingTransfer : public testing::ForwardingDrive {
 public:
  explicit OneFailingTransfer(MemoryDrive& drive) : ForwardingDrive(drive) {}
  int failing = -1;
  bool half = false;
  // Counts the transfers from here on.
  void restartCount() { transfers_ = 0; }

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;

 private:
  template <typename Transfer>
  Result<void> forward(bool write, std::int64_t byteOffset, Transfer transfer);
  int transfers_ = 0;
};

// One way of answering the restore dialog once it is open.
struct Answer {
  std::string name;
  std::function<void(Script&)> give;
  bool yes = false;
};

// What GoogleTest prints for a case (and CTest shows with its name).
inline void PrintTo(const Answer& c, std::ostream* os) { *os << c.name; }
const std::vector<Answer>& everyAnswer();
// Gives the answer and then the opposite letter, so that a dialog that ignored
// the answer would be answered the other way.
void answerThenOpposite(Script& script, const Answer& answer);

// True when columns from..to of a row of a grid (a frame or the live screen) all
// have these colours.
bool gridSpanHasColours(const Grid& grid, int row, int fromColumn, int toColumn, int foreground, int background);

// What rows 13..23 must show: these labels, every other cell a blank on white.
struct Label {
  int row = 0;
  int column = 0;
  std::string text;
  int foreground = kBlack;
};
std::vector<Label> panelLabels(int count, const std::vector<std::string>& descriptions = kDescriptions);
std::vector<Label> noRoomLabels();
// Empty when rows 13..23 of the grid show exactly the labels; otherwise the
// first differences. The message place (row 19, columns 18..38) is left out
// when `skipMessagePlace` is set.
std::string panelDifferences(const Grid& grid, const std::vector<Label>& labels, bool skipMessagePlace = false);

// The screen as the program leaves it between steps: blank, black on white.
void openWhiteScreen(TextScreen& screen);

// A unit fixture: one program on a memory drive through OneFailingTransfer,
// the typical MBR on sector 0 and shown, index sector 2045.
class BackupUnitTest : public ::testing::Test {
 protected:
  BackupUnitTest();
  // Puts an area in use with `count` backups, lets the program examine it, and
  // forgets the transfers that took.
  void prepareArea(int count);

  ProgramFixture f;  // drive, display, clock, screen and readback helpers
  OneFailingTransfer faulty{f.drive};
  Session session{f.screen, faulty, f.clock};
  ProgramState state;
  const Sector mbr = typicalMbr();
};

}  // namespace vastrel::testing
