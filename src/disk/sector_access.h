// SPDX-License-Identifier: GPL-3.0-or-later
// Moving one 512-byte sector between drive 0 and the sector buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "disk/drive_steps.h"
#include "disk/raw_drives.h"
#include "screen/texts.h"  // the messages of failed transfers

namespace vastrel {

struct Program;

// True when the whole sector moved. A failed read leaves the sector buffer as
// it was; a negative sector number moves nothing.
bool readSector(Program& program, std::int32_t drive, std::int64_t sector);
bool writeSector(Program& program, std::int32_t drive, std::int64_t sector);

// Drive 0's lock for one step that writes: asked for on construction,
// released on destruction, so on every way out of the step (the end of the
// program unwinds through it too).
class StepLock {
 public:
  explicit StepLock(Program& program);
  ~StepLock();
  StepLock(const StepLock&) = delete;
  StepLock& operator=(const StepLock&) = delete;
  LockResult result() const { return result_; }
  bool held() const { return result_ == LockResult::kLocked; }

 private:
  Program& program_;
  LockResult result_;
};

// Reads the sector into the sector buffer and compares it with what the step
// expects the disk to hold.
enum class Readback { kSame, kDiffers, kFailed };
Readback readBack(Program& program, std::int64_t sector, const std::array<std::uint8_t, kSectorSize>& expected);

// The start of a step that writes, once it has asked for the lock: sector 0
// is read back and compared with shownMbr, the MBR this cycle showed. Empty
// when the step may go on (the sector buffer then holds shownMbr). Otherwise
// the message to show: nothing has been written, and the sector buffer holds
// sector 0 as the disk now holds it, or shownMbr when it could not be read.
std::string_view checkSectorZero(Program& program, const StepLock& lock,
                                 const std::array<std::uint8_t, kSectorSize>& shownMbr);

// After a failed write of sector 0: the sector buffer takes sector 0 as the
// disk now holds it (a write can fail after it reached the disk), or
// fallback when it cannot be read.
void rereadSectorZero(Program& program, const std::array<std::uint8_t, kSectorSize>& fallback);

}  // namespace vastrel
