// SPDX-License-Identifier: GPL-3.0-or-later
// The steps that read and write drive 0. Each step that writes is a locked
// step: drive 0 is held open for reading and locked for the whole step,
// sector 0 (and the index sector, where the step depends on it) is read back
// under the lock and compared with what the screen showed, and only then is
// anything written; every transfer is checked, every write is read back once
// it is on stable storage (a drive may acknowledge a write and keep the old
// bytes), nothing is written after one that failed or did not stay, and
// after a failed write of sector 0 it is read again, so that the screen goes
// on to show what the disk holds. No step is atomic: each orders its writes
// so that wherever they stop the disk holds a table and an index that make
// sense. The steps take and give values; what kept one from its end is an
// outcome, which the screen room puts into words, with the drive's failure
// behind it (core/failure.h), which the command line puts into words.
//
// Sector numbers count drive 0's logical sectors (512 or 4096 bytes, as the
// drive says; a drive of any other size is neither read nor written here).
// The MBR is the first 512 bytes of sector 0: a write of it is a write of the
// whole logical sector, the bytes after the MBR as the step read them under
// the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"
#include "core/sector.h"
#include "disk/raw_drives.h"
#include "model/backup_area.h"
#include "model/mbr.h"

namespace vastrel {

inline constexpr std::int32_t kDrive0 = 0;

enum class DiskOutcome {
  kDone,
  kRestored,         // a backup is back in sector 0
  kBusy,             // another program kept drive 0's lock for the whole wait: nothing was read
  kReadFailed,       // a read failed, or the drive could not be opened
  kChanged,          // the disk no longer holds what the screen showed: nothing was written
  kWriteFailed,      // a write failed, or the sector read back other than written
  kDamaged,          // the slot to put back lacks the boot signature 0x55 0xAA: nothing was written
  kNotClaimed,       // an empty area was not claimed (the step's failure says why, when one stopped it)
  kReadOnly,         // the drive is read-only (RawDrives::readOnly): nothing was tried
  kLockFailed,       // drive 0's lock could not be taken: nothing was read
  kReplaced,         // another disk stands behind drive 0's path than at start-up: nothing was read
  kOtherSectorSize,  // the table counts sectors of the other size (disk/table_unit.h): nothing is tried
};

// Drive 0's logical sector unit, or why it cannot be learnt (kSectorSize
// when it is neither 512 nor 4096 bytes).
Result<SectorUnit> driveUnit(RawDrives& drives);
// The first 512 bytes of sector `number` of drive 0 (all of a 512-byte
// sector, the MBR of sector 0), or why it did not read whole (a negative
// number reads nothing: kRead).
Result<Sector> readSector(RawDrives& drives, std::int64_t number);
// Logical sectors first .. first + n - 1 of drive 0 in one transfer, as
// their 512-byte pieces (into.size() is n times the unit's pieces), or why
// they did not all read whole (or first is negative, or into.size() is no
// whole number of sectors).
Result<void> readSectors(RawDrives& drives, std::int64_t first, std::span<Sector> into);

// What a step leaves the screen to show: its outcome, and sector 0 as the
// disk now holds it as far as the step knows (the MBR shown when nothing
// else was learnt); and the failure of the drive that stopped it, when one
// did (its outcome then says which part of the step it stopped).
struct MbrStep {
  DiskOutcome outcome = DiskOutcome::kDone;
  Mbr mbr;
  std::optional<Failure> failure;
};

// An edit of the MBR shown, written to sector 0.
MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited);

// Room for the sectors that a search by signature reads, on a page boundary
// (so that a device reads straight into it), kept from one search to the
// next by whoever searches again and again: memory new each time would cost
// as much as the read.
class SearchSpace {
 public:
  SearchSpace();
  ~SearchSpace();
  SearchSpace(SearchSpace&&) noexcept;
  SearchSpace& operator=(SearchSpace&&) noexcept;
  // Room for `count` sectors.
  std::span<Sector> sectors(std::size_t count);
  // Gives the room back.
  void release();

 private:
  struct Block;
  std::unique_ptr<Block[]> blocks_;
  std::size_t count_ = 0;
};

// The areas of this program found by their signature on drive 0 where entry
// 1 of `shown` gives none that can be used: the index sectors found
// (indexSectorsBySignature) in one transfer of the first 32 MiB (all of a
// smaller disk), each area judged where it lies (judgeFoundArea), the usable
// ones kept, lowest first. Empty when nothing could be read. It only reads,
// into `space` (or room of its own).
std::vector<AreaFinding> findAreasBySignature(RawDrives& drives, const Mbr& shown, SearchSpace* space = nullptr);

// The area below the first partition of `shown` (classifyArea), and where
// that gives none that can be used (searchedBySignature), the ones found by
// their signature: the one area found, when there is exactly one (state
// found, entryOne saying what entry 1 gave); foundBySignature names them all.
// It only reads. A search gives `space` back once it is done with it unless
// told to keep it.
AreaFinding locateArea(RawDrives& drives, const Mbr& shown, SearchSpace* space = nullptr);

// Claims an empty area: sector 0 must read back as the MBR shown (the area was
// located from it), and the index sector and the six slots must still read
// all zero; only then is BackupIndex::initial() written to the index sector.
// kDone when it was. kBusy: another program kept the lock for as long as
// `wait` says (try again later). kReadFailed: sector 0 could not be read
// back. kChanged: sector 0 holds another MBR, which the result gives.
// kNotClaimed: the drive could not be locked, the area no longer reads
// empty, or the write failed or did not stay (each but the second with its
// failure).
MbrStep claimEmptyArea(RawDrives& drives, const Mbr& shown, AreaPlace place, LockWait wait = LockWait::kAboutASecond);

// What a backup leaves: besides its outcome and sector 0, the index the area
// now has (the one shown, unless the backup came to its end).
struct BackupStep {
  DiskOutcome outcome = DiskOutcome::kDone;
  Mbr mbr;
  BackupIndex index;
  std::optional<Failure> failure;
};

// A new backup into the area at `place`, whose index the screen showed as
// `index`: sector 0 and the index sector must read back as shown. A full area first rotates (indexWhileMoving), its
// five tables read before anything is written. Then sector 0, read anew, goes into its slot before the index that lists
// it (indexWithBackup), so that the index never lists a slot that does not hold the table saved under its date. The
// clock is read for the description once the rotation is done.
BackupStep writeBackup(RawDrives& drives, Clock& clock, const Mbr& shown, AreaPlace place, const BackupIndex& index);

// What a restore writes into sector 0: the whole sector, or the partition
// table and the boot signature alone (bytes 446..511), keeping the boot code
// and the disk signature that sector 0 holds.
enum class RestoreBytes { kWholeSector, kTableOnly };

// Puts slot `slot` of the area at `place` back into sector 0, once sector 0
// and the index sector read back as shown (`index`), and only when the slot
// ends in the boot signature 0x55 0xAA (kDamaged otherwise). kRestored, with
// the slot's table as sector 0, when it was.
MbrStep restoreSlot(RawDrives& drives, const Mbr& shown, AreaPlace place, const BackupIndex& index, SlotNumber slot,
                    RestoreBytes bytes = RestoreBytes::kWholeSector);

}  // namespace vastrel
