// SPDX-License-Identifier: GPL-3.0-or-later
// What a step of drive 0 leaves when the drive fails it: its outcome, and
// the drive's failure carried up with the system's error and the sector. A
// lock that cannot be taken and another disk behind the path are outcomes of
// their own, each shown as a failed read is.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "disk/drive_steps.h"
#include "screen/message_place.h"
#include "support/screen_texts.h"

namespace vastrel {
namespace {

using testing::FixedClock;
using testing::kIndex;
using testing::putAreaInUse;
using testing::putSectorOn;
using testing::slotSector;
using testing::typicalMbr;

enum class Step { kToggle, kBackup, kRestore, kClaim };

struct StepCase {
  const char* what;
  Step step;
  std::function<void(MemoryDrive&)> fault;
  DiskOutcome outcome;
  std::optional<Failure> failure;
};

// The outcome and the failure of the step on a drive with typicalMbr() and
// an area with two backups below its first partition (for the claim, an
// empty one), the fault put in after the identity was noted.
std::pair<DiskOutcome, std::optional<Failure>> run(const StepCase& c) {
  MemoryDrive drive;
  putSectorOn(drive, 0, typicalMbr());
  if (c.step != Step::kClaim) putAreaInUse(drive, 2);
  const Mbr shown(typicalMbr());
  const BackupIndex index(testing::indexSector(2));
  EXPECT_TRUE(drive.rememberIdentity(0));
  c.fault(drive);
  const AreaPlace place{kIndex};
  switch (c.step) {
    case Step::kToggle: {
      const MbrStep step = writeMbr(drive, shown, withActiveToggled(shown, EntryNumber(2)).mbr);
      return {step.outcome, step.failure};
    }
    case Step::kBackup: {
      FixedClock clock;
      const BackupStep step = writeBackup(drive, clock, shown, place, index);
      return {step.outcome, step.failure};
    }
    case Step::kRestore: {
      const MbrStep step = restoreSlot(drive, shown, place, index, SlotNumber(1));
      return {step.outcome, step.failure};
    }
    case Step::kClaim: {
      const MbrStep step = claimEmptyArea(drive, shown, place, LockWait::kNoWait);
      return {step.outcome, step.failure};
    }
  }
  return {};
}

TEST(StepFailures, EachStepCarriesTheDrivesFailureUpWithItsOutcome) {
  const std::vector<StepCase> cases = {
      {"the lock cannot be taken", Step::kToggle, [](MemoryDrive& d) { d.lockFails = true; }, DiskOutcome::kLockFailed,
       Failure(Failed::kLock, 5)},
      {"another program keeps the lock", Step::kToggle, [](MemoryDrive& d) { d.lockBusy = true; }, DiskOutcome::kBusy,
       Failure(Failed::kBusy)},
      {"another disk behind the path", Step::kToggle, [](MemoryDrive& d) { d.replaced = true; }, DiskOutcome::kReplaced,
       Failure(Failed::kReplaced)},
      {"drive 0 cannot be opened", Step::kToggle,
       [](MemoryDrive& d) {
         d.cannotOpen = true;
         d.systemError = 13;
       },
       DiskOutcome::kLockFailed, Failure(Failed::kOpen, 13)},
      {"sector 0 does not read back", Step::kToggle, [](MemoryDrive& d) { d.failReads = {0}; },
       DiskOutcome::kReadFailed, Failure(Failed::kRead, 5, 0)},
      {"the write of sector 0 fails", Step::kToggle, [](MemoryDrive& d) { d.failWrites = {0}; },
       DiskOutcome::kWriteFailed, Failure(Failed::kWrite, 5, 0)},
      {"the write of sector 0 is dropped", Step::kToggle, [](MemoryDrive& d) { d.dropWrites = {0}; },
       DiskOutcome::kWriteFailed, Failure(Failed::kNotWritten, 0, 0)},
      {"the index sector does not read back", Step::kBackup, [](MemoryDrive& d) { d.failReads = {kIndex}; },
       DiskOutcome::kReadFailed, Failure(Failed::kRead, 5, kIndex)},
      {"the new backup's slot cannot be written", Step::kBackup, [](MemoryDrive& d) { d.failWrites = {slotSector(3)}; },
       DiskOutcome::kWriteFailed, Failure(Failed::kWrite, 5, slotSector(3))},
      {"the index written after it reads short", Step::kBackup, [](MemoryDrive& d) { d.shortWrites = {kIndex}; },
       DiskOutcome::kWriteFailed, Failure(Failed::kWrite, 5, kIndex)},
      {"the slot to put back cannot be read", Step::kRestore, [](MemoryDrive& d) { d.failReads = {slotSector(1)}; },
       DiskOutcome::kReadFailed, Failure(Failed::kRead, 5, slotSector(1))},
      {"the empty area's lock cannot be taken", Step::kClaim, [](MemoryDrive& d) { d.lockFails = true; },
       DiskOutcome::kNotClaimed, Failure(Failed::kLock, 5)},
      {"the empty area cannot be read", Step::kClaim, [](MemoryDrive& d) { d.failReads = {slotSector(6)}; },
       DiskOutcome::kNotClaimed, Failure(Failed::kRead, 5, slotSector(6))},
      {"the empty area is no longer empty", Step::kClaim, [](MemoryDrive& d) { d.sector(slotSector(2))[7] = 1; },
       DiskOutcome::kNotClaimed, std::nullopt},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [outcome, failure] = run(c);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(failure, c.failure);
  }
}

// The new outcomes say on the screen what a failed read says, as before.
TEST(StepFailures, ALockNotTakenAndAnotherDiskAreShownAsAFailedRead) {
  EXPECT_EQ(messageOf(DiskOutcome::kLockFailed), texts::kReadFailed);
  EXPECT_EQ(messageOf(DiskOutcome::kReplaced), texts::kReadFailed);
  EXPECT_EQ(messageOf(DiskOutcome::kReadFailed), texts::kReadFailed);
  EXPECT_EQ(messageOf(DiskOutcome::kNotClaimed), "");
}

}  // namespace
}  // namespace vastrel
