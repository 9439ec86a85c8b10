// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/sector_access.h"

#include "driver/program.h"

namespace vastrel {

namespace {
constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);
}

bool readSector(Program& program, std::int32_t drive, std::int64_t sector) {
  if (sector < 0) return false;
  // Read into a scratch sector so that a failed or short read leaves the
  // sector buffer exactly as it was.
  Sector scratch{};
  if (!program.drives.readAt(drive, sector * kSectorBytes, scratch)) return false;
  program.sectorBuffer = scratch;
  return true;
}

bool writeSector(Program& program, std::int32_t drive, std::int64_t sector) {
  if (sector < 0) return false;
  return program.drives.writeAt(drive, sector * kSectorBytes, program.sectorBuffer);
}

StepLock::StepLock(Program& program) : program_(program), result_(program.drives.lockDrive(kDrive0)) {}

StepLock::~StepLock() {
  if (held()) program_.drives.unlockDrive(kDrive0);
}

Readback readBack(Program& program, std::int64_t sector, const Sector& expected) {
  if (!readSector(program, kDrive0, sector)) return Readback::kFailed;
  return program.sectorBuffer == expected ? Readback::kSame : Readback::kDiffers;
}

std::string_view checkSectorZero(Program& program, const StepLock& lock, const Sector& shownMbr) {
  switch (lock.result()) {
    case LockResult::kLocked:
      break;
    case LockResult::kBusy:
      return kDiskBusyMessage;
    case LockResult::kFailed:
      return kReadFailedMessage;
  }
  switch (readBack(program, 0, shownMbr)) {
    case Readback::kSame:
      return {};
    case Readback::kDiffers:
      return kDiskChangedMessage;  // the buffer shows the disk as it is now
    case Readback::kFailed:
      program.sectorBuffer = shownMbr;
      return kReadFailedMessage;
  }
  return kReadFailedMessage;
}

void rereadSectorZero(Program& program, const Sector& fallback) {
  if (!readSector(program, kDrive0, 0)) program.sectorBuffer = fallback;
}

}  // namespace vastrel
