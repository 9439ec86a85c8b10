// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the platform it runs on (a session), what it shows and knows
// of the disk from one step to the next (its state), and the main cycle.
#pragma once

#include <optional>

#include "core/clock.h"
#include "core/failure.h"
#include "disk/drive_steps.h"
#include "disk/raw_drives.h"
#include "model/backup_area.h"
#include "model/mbr.h"
#include "screen/backup_panel.h"
#include "screen/message_place.h"
#include "screen/selection_loop.h"

namespace vastrel {

class Display;
class TextScreen;

// What the program runs on: the text screen with its display, drive 0 and
// the clock.
struct Session {
  TextScreen& screen;
  RawDrives& drives;
  Clock& clock;
};

struct ProgramState {
  // The MBR the partition rows show: sector 0 as the program last read or
  // wrote it. Every step that writes first checks that the disk still holds
  // it.
  Mbr shownMbr;
  // Drive 0's logical sector, learnt at start-up: the unit its sector numbers count.
  SectorUnit unit;
  // The table last looked at for the unit it counts (refuseTableOfOtherUnit),
  // and whether it counts the other.
  std::optional<Mbr> unitCheckedTable;
  bool countsOtherUnit = false;
  // Where the backup area lies, from the first partition start shown.
  AreaPlace area;
  // The backup panel as this cycle found the area.
  BackupPanel panel;
  Selection selection;
  // What the message place says: the outcome of the last step that had one to
  // give, until the next key press or click.
  ActionMessage message;
  // The system reports drive 0 read-only, or the program may not write it
  // (learnt at start-up): nothing that writes is tried on it.
  bool readOnly = false;
  // False while entry 1 places no area (its message on row 12): the panel is
  // then that of an area found by its signature.
  bool areaBelowEntryOne = true;
  // The room the search for an area by its signature reads into, kept while
  // cycle after cycle searches.
  SearchSpace search;
  // Why sector 0 of drive 0 could not be read at start-up, when it could not.
  std::optional<Failure> unreadable;
};

// The exit status when sector 0 of drive 0 could not be read at start-up:
// the screen says so, and once it is closed the platform says why
// (ProgramState::unreadable).
inline constexpr int kUnreadableDriveStatus = 1;

// Start-up and the main cycle until the program ends; returns the exit status.
int runProgram(Session& session, ProgramState& state);
int runProgram(Session& session);

// How the whole program ended: its exit status, and why drive 0 could not be
// read at start-up when it could not (for the line said once the screen is
// closed).
struct ProgramEnd {
  int status = 0;
  std::optional<Failure> unreadable;
};
// The whole program on the platform's display, drives and clock.
ProgramEnd runProgramOn(Display& display, RawDrives& drives, Clock& clock);

}  // namespace vastrel
