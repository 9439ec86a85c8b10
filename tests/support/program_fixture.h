// SPDX-License-Identifier: GPL-3.0-or-later
// A whole program on an in-memory drive and a headless screen, with helpers to
// build MBRs and to read the screen back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/numbered.h"
#include "program/program.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/key_notation.h"
#include "support/memory_drive.h"

namespace vastrel {

// An entry or slot number as GoogleTest prints it, and in messages.
template <int Lowest, int Highest, typename Tag>
void PrintTo(Numbered<Lowest, Highest, Tag> number, std::ostream* os) {
  *os << number.value();
}
template <int Lowest, int Highest, typename Tag>
std::ostream& operator<<(std::ostream& os, Numbered<Lowest, Highest, Tag> number) {
  return os << number.value();
}

// A selection as GoogleTest prints it: its action and its entry or slot.
inline void PrintTo(const Selected& selected, std::ostream* os) {
  constexpr const char* kActions[] = {"the state of", "the visibility of", "the new-backup button", "the restore of"};
  *os << kActions[static_cast<int>(selected.action)];
  if (const std::optional<EntryNumber> entry = selected.entry()) *os << " entry " << entry->value();
  if (const std::optional<SlotNumber> slot = selected.slot()) *os << " slot " << slot->value();
}

}  // namespace vastrel

namespace vastrel::testing {

class FixedClock : public Clock {
 public:
  LocalDateTime time{7, 3, 2010, 0, 5};
  LocalDateTime now() override { return time; }
};

struct Entry {
  std::uint8_t boot = 0;
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// Writes entry n (1..4) into a 512-byte sector.
void putEntry(Sector& sector, int n, const Entry& entry);
void putEntry(std::span<std::uint8_t, kSectorSize> sector, int n, const Entry& entry);
void putLittleEndian32(std::span<std::uint8_t> bytes, std::uint32_t value);

// An MBR with the boot signature and the given entries.
Sector makeMbr(const Entry& e1, const Entry& e2 = {}, const Entry& e3 = {}, const Entry& e4 = {});
// A typical disk: entry 1 NTFS at 2048, active; others of other kinds.
Sector typicalMbr();

// A headless display that also keeps every frame it was shown, with the
// virtual time at which it was shown, so that a test can see what the screen
// showed while the program was still waiting.
class RecordingDisplay : public HeadlessDisplay {
 public:
  struct Frame {
    std::int64_t at = 0;
    Grid grid{};
  };
  void show(const Grid& grid) override;
  const std::vector<Frame>& frames() const { return frames_; }
  // The grid as shown at virtual time t: the last frame shown at or before t
  // (all blank cells when none was).
  const Grid& frameAt(std::int64_t t) const;

 private:
  std::vector<Frame> frames_;
  Grid none_{};
};

// The characters of columns from..to of a row of a grid, and the colours of one
// cell as readCell with colours reads them (foreground + 256 * background).
std::string textOf(const Grid& grid, int row, int fromColumn, int toColumn);
int coloursAt(const Grid& grid, int row, int column);

struct ProgramFixture {
  explicit ProgramFixture(std::int64_t sectors = 4096) : drive(sectors) {}
  // On a drive of `sectors` logical sectors of `sectorBytes` bytes.
  ProgramFixture(std::int64_t sectors, std::int64_t sectorBytes) : drive(sectors, sectorBytes) {}
  // The program shown on a display of the test's own (one that acts on what
  // it is shown), which must outlive the fixture.
  explicit ProgramFixture(RecordingDisplay& shownOn, std::int64_t sectors = 4096) : drive(sectors), display(shownOn) {}

  MemoryDrive drive;

 private:
  RecordingDisplay ownDisplay_;  // where the test brings none

 public:
  RecordingDisplay& display{ownDisplay_};
  FixedClock clock;
  TextScreen screen{display};
  Session session{screen, drive, clock};
  ProgramState state;

  // Runs the whole program on what the drive holds and the display's script.
  int run() { return runProgram(session, state); }

  // The first 512 bytes of a logical sector (all of a 512-byte one).
  void putSector(std::int64_t number, const Sector& contents);
  Sector sectorOnDisk(std::int64_t number) const;

  // The characters of a row (or of columns from..to), cell for cell.
  std::string rowText(int row) const;
  std::string text(int row, int fromColumn, int toColumn) const;
  // foreground + 256 * background, as readCell with colours reads it.
  int colours(int row, int column) const { return screen.readCell(row, column, true); }
  // True when columns from..to of the row all have these colours.
  bool spanHasColours(int row, int fromColumn, int toColumn, int foreground, int background) const;
  // The cells the selection is drawn on, on the panel the state holds.
  Span selectionShown() const { return spanOf(state.selection.current, state.panel.count()).value_or(Span{}); }
};

// The whole program on drives and a display of the test's own (a loop
// device, a double over another drive), with the fixed clock: its exit status
// once the display's script has run out.
int runProgramOn(RawDrives& drives, HeadlessDisplay& display);

inline constexpr int coloursOf(int foreground, int background) { return foreground + 256 * background; }

}  // namespace vastrel::testing
