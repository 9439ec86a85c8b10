// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/drive_steps.h"

namespace vastrel {

namespace {

constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);

// One step that writes: drive 0's lock asked for on construction and held
// until destruction, so on every way out of the step.
class Transaction {
 public:
  explicit Transaction(RawDrives& drives) : drives_(drives), lock_(drives.lockDrive(kDrive0)) {}
  ~Transaction() {
    if (lock_ == LockResult::kLocked) drives_.unlockDrive(kDrive0);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The lock held and sector 0 read back as `shown`: kDone. Otherwise why
  // not, with `now` taking sector 0 as the disk holds it where it was read.
  DiskOutcome checkSectorZero(const Mbr& shown, Mbr& now) {
    if (lock_ == LockResult::kBusy) return DiskOutcome::kBusy;
    if (lock_ == LockResult::kFailed) return DiskOutcome::kReadFailed;
    const std::optional<Sector> sector0 = readSector(drives_, 0);
    if (!sector0) return DiskOutcome::kReadFailed;
    now = Mbr(*sector0);
    return now == shown ? DiskOutcome::kDone : DiskOutcome::kChanged;
  }

  bool write(std::int64_t number, const Sector& contents) {
    return number >= 0 && drives_.writeAt(kDrive0, number * kSectorBytes, contents);
  }

  // After a failed write of sector 0 (which may have reached the disk all
  // the same): sector 0 as the disk now holds it, or `fallback` when it
  // cannot be read.
  Mbr rereadSectorZero(const Mbr& fallback) {
    const std::optional<Sector> sector0 = readSector(drives_, 0);
    return sector0 ? Mbr(*sector0) : fallback;
  }

 private:
  RawDrives& drives_;
  LockResult lock_;
};

}  // namespace

std::optional<Sector> readSector(RawDrives& drives, std::int64_t number) {
  if (number < 0) return std::nullopt;
  // Into a sector of its own: a failed or short read hands back nothing of it.
  Sector sector{};
  if (!drives.readAt(kDrive0, number * kSectorBytes, sector)) return std::nullopt;
  return sector;
}

MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited) {
  Transaction step(drives);
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkSectorZero(shown, result.mbr);
  if (result.outcome != DiskOutcome::kDone) return result;
  if (step.write(0, edited.bytes())) return MbrStep{DiskOutcome::kDone, edited};
  return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown)};
}

}  // namespace vastrel
