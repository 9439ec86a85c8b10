// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values and the platform the program runs on.
#pragma once

#include <cstdint>
#include <string>

#include "core/keys.h"
#include "core/sector.h"
#include "disk/raw_drives.h"
#include "screen/layout.h"

namespace vastrel {

class TextScreen;
class Clock;

struct Program {
  Program(TextScreen& screen, RawDrives& drives, Clock& clock) : screen(screen), drives(drives), clock(clock) {}

  Sector sectorBuffer{};
  Sector savedMbrCopy{};
  Sector indexCopy{};
  std::int32_t indexSectorNumber = 0;
  std::int32_t backupCount = 0;
  bool noRoomFlag = false;
  // The claim of an empty area this cycle: postponed because another program
  // kept the lock, or refused because sector 0 no longer held the MBR shown.
  bool claimPostponed = false;
  bool sectorZeroChanged = false;
  Span selection = kStartSelection;
  Span previousSelection{};
  Key key;

  TextScreen& screen;
  RawDrives& drives;
  Clock& clock;
};

// Start-up and the main cycle until the program ends; returns the exit status.
int runProgram(Program& program);

}  // namespace vastrel
