// SPDX-License-Identifier: GPL-3.0-or-later
// The steps that read and write drive 0. Each step that writes is one
// transaction: drive 0's lock is held for the whole step, sector 0 is read
// back under it and compared with the MBR the screen showed, and only then is
// anything written; every transfer is checked, nothing is written after one
// that failed, and after a failed write of sector 0 it is read again, so that
// the screen goes on to show what the disk holds. The steps take and give
// values; what kept one from its end is an outcome, which the screen room
// puts into words.
#pragma once

#include <cstdint>
#include <optional>

#include "core/sector.h"
#include "disk/raw_drives.h"
#include "model/mbr.h"

namespace vastrel {

inline constexpr std::int32_t kDrive0 = 0;

enum class DiskOutcome {
  kDone,
  kBusy,        // another program kept drive 0's lock for the whole wait: nothing was read
  kReadFailed,  // a read failed, or the drive could not be opened or locked
  kChanged,     // the disk no longer holds what the screen showed: nothing was written
  kWriteFailed,
};

// Sector `number` of drive 0, or none when it did not read whole (or the
// number is negative).
std::optional<Sector> readSector(RawDrives& drives, std::int64_t number);

// What a step leaves the screen to show: its outcome, and sector 0 as the
// disk now holds it as far as the step knows (the MBR shown when nothing
// else was learnt).
struct MbrStep {
  DiskOutcome outcome = DiskOutcome::kDone;
  Mbr mbr;
};

// An edit of the MBR shown, written to sector 0.
MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited);

}  // namespace vastrel
