// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/drive_steps.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace vastrel {

namespace {

// One logical sector as its 512-byte pieces, the first holding the MBR or the
// index's layout.
using LogicalSector = std::vector<Sector>;

// The index sector as this program writes it: the index's 512 bytes, then
// zeros to the end of the logical sector.
LogicalSector indexSectorOf(const BackupIndex& index, SectorUnit unit) {
  LogicalSector sector(unit.pieces());
  sector.front() = index.bytes();
  return sector;
}

// Where a step stopped short: its outcome, and the failure of the drive
// behind it where one stopped it.
struct Stopped {
  DiskOutcome outcome = DiskOutcome::kDone;
  std::optional<Failure> failure;
  bool done() const { return outcome == DiskOutcome::kDone; }
};

// A read that failed; another disk behind the path is told apart.
Stopped readStopped(const Failure& failure) {
  return Stopped{failure.what == Failed::kReplaced ? DiskOutcome::kReplaced : DiskOutcome::kReadFailed, failure};
}

// The lock that was not taken: busy, another disk, or not to be had.
Stopped lockStopped(const Failure& failure) {
  switch (failure.what) {
    case Failed::kBusy:
      return Stopped{DiskOutcome::kBusy, failure};
    case Failed::kReplaced:
      return Stopped{DiskOutcome::kReplaced, failure};
    default:
      return Stopped{DiskOutcome::kLockFailed, failure};
  }
}

Stopped writeStopped(const Failure& failure) { return Stopped{DiskOutcome::kWriteFailed, failure}; }

// A failure of a transfer that names its sector: the first one asked for,
// where the drive did not name the one it stopped at.
Failure atSector(Failure failure, std::int64_t sector) {
  if (!failure.sector) failure.sector = sector;
  return failure;
}

// One step that writes, under drive 0's lock: the drive held open for
// reading and its lock asked for on construction, both until destruction, so
// on every way out of the step; and before anything is written, sector 0 (and
// the index sector) compared with what the screen showed. It makes no step
// atomic: a step cut short stays cut short, and each step orders its writes
// so that the disk makes sense after every one of them.
class LockedStep {
 public:
  explicit LockedStep(RawDrives& drives, LockWait wait = LockWait::kAboutASecond)
      : drives_(drives), held_(drives, kDrive0), lock_(drives.lockDrive(kDrive0, wait)), unit_(driveUnit(drives)) {}
  ~LockedStep() {
    if (lock_) drives_.unlockDrive(kDrive0);
  }
  LockedStep(const LockedStep&) = delete;
  LockedStep& operator=(const LockedStep&) = delete;

  const Result<void>& lock() const { return lock_; }
  // The drive's unit; a small one where it is not known (then every check
  // fails before anything is written).
  SectorUnit unit() const { return unit_ ? *unit_ : SectorUnit::small(); }

  // The lock held and sector 0 read back as `shown`: done. Otherwise why
  // not, with `now` taking sector 0 as the disk holds it where it was read.
  // The whole logical sector is kept: a write of the MBR keeps the rest of it.
  Stopped checkSectorZero(const Mbr& shown, Mbr& now) {
    if (!lock_) return lockStopped(lock_.failure());
    if (!unit_) return readStopped(unit_.failure());
    Result<LogicalSector> sector0 = read(0);
    if (!sector0) return readStopped(sector0.failure());
    now = Mbr(sector0->front());
    sectorZero_ = std::move(*sector0);
    return Stopped{now == shown ? DiskOutcome::kDone : DiskOutcome::kChanged, std::nullopt};
  }

  // Sector 0 and the index sector as the screen showed them.
  Stopped checkAsShown(const Mbr& shown, Mbr& now, AreaPlace place, const BackupIndex& index) {
    if (Stopped sector0 = checkSectorZero(shown, now); !sector0.done()) return sector0;
    const Result<LogicalSector> indexNow = read(place.indexSector);
    if (!indexNow) return readStopped(indexNow.failure());
    return Stopped{*indexNow == indexSectorOf(index, unit()) ? DiskOutcome::kDone : DiskOutcome::kChanged,
                   std::nullopt};
  }

  // One whole logical sector.
  Result<LogicalSector> read(std::int64_t number) {
    LogicalSector sector(unit().pieces());
    if (const Result<void> read = readSectors(drives_, number, sector); !read) return read.failure();
    return sector;
  }
  // The area's seven sectors in one transfer, the lowest first.
  Result<void> readArea(AreaPlace place, std::span<Sector> into) {
    return readSectors(drives_, place.lowestSector(), into);
  }

  // The write, once on stable storage, is read back through the same
  // unbuffered path: a drive may acknowledge a write and keep the old bytes
  // (failing USB sticks and fake-capacity cards do), and the step must stop
  // there as after a failed write, before any later write makes an index
  // list a slot that does not hold what it says. One read a write.
  Result<void> write(std::int64_t number, const LogicalSector& contents) {
    if (number < 0) return Failure(Failed::kWrite, 0, number);
    if (!unit_) return unit_.failure();
    if (contents.size() != unit_->pieces()) return Failure(Failed::kWrite, 0, number);
    static_assert(sizeof(Sector) == kSectorSize);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                              contents.size() * kSectorSize);
    if (const Result<void> written = drives_.writeAt(kDrive0, number * unit_->bytes(), bytes); !written) {
      return atSector(written.failure(), number);
    }
    const Result<LogicalSector> back = read(number);
    if (!back) return back.failure();
    if (*back != contents) return Failure(Failed::kNotWritten, 0, number);
    return {};
  }
  Result<void> writeIndex(AreaPlace place, const BackupIndex& index) {
    return write(place.indexSector, indexSectorOf(index, unit()));
  }
  // Sector 0 with `mbr` in its first 512 bytes, the rest of the logical
  // sector as checkSectorZero read it.
  Result<void> writeSectorZero(const Sector& mbr) {
    if (sectorZero_.empty()) return Failure(Failed::kWrite, 0, 0);
    LogicalSector sector0 = sectorZero_;
    sector0.front() = mbr;
    return write(0, sector0);
  }

  // After a failed write of sector 0 (which may have reached the disk all
  // the same): sector 0 as the disk now holds it, or `fallback` when it
  // cannot be read.
  Mbr rereadSectorZero(const Mbr& fallback) {
    const Result<LogicalSector> sector0 = read(0);
    return sector0 ? Mbr(sector0->front()) : fallback;
  }

 private:
  RawDrives& drives_;
  HeldForReading held_;
  Result<void> lock_;
  Result<SectorUnit> unit_;
  LogicalSector sectorZero_;  // as checkSectorZero read it
};

// The rotation of a full area: slot k takes the table of slot k + 1, from slot
// 1 up, each slot written after the index that lists it in transit. The five
// tables are read before anything is written.
Stopped moveSlotsDown(LockedStep& step, AreaPlace place, const BackupIndex& index) {
  const std::size_t pieces = step.unit().pieces();
  std::vector<Sector> area(kAreaSectors * pieces);  // the lowest first: slot k at kMaxBackups - k
  const bool whole = static_cast<bool>(step.readArea(place, area));
  std::array<LogicalSector, kMaxBackups + 1> tables{};  // tables[k]: the table slot k takes
  for (const SlotNumber slot : SlotNumber::all()) {
    const std::optional<SlotNumber> above = SlotNumber::of(slot.value() + 1);
    if (!above) break;
    // Where the seven do not read in one, only the five that move must.
    Result<LogicalSector> table = Failure(Failed::kRead);
    if (whole) {
      const auto at =
          area.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(kMaxBackups - above->value()) * pieces);
      table = LogicalSector(at, at + static_cast<std::ptrdiff_t>(pieces));
    } else {
      table = step.read(place.slotSector(*above));
    }
    if (!table) return readStopped(table.failure());
    tables[static_cast<std::size_t>(slot.value())] = std::move(*table);
  }
  for (const SlotNumber slot : SlotNumber::all()) {
    if (const Result<void> moving = step.writeIndex(place, indexWhileMoving(index, slot)); !moving) {
      return writeStopped(moving.failure());
    }
    // Slot 6 takes the new backup, after the rotation.
    if (slot.value() < kMaxBackups) {
      const Result<void> moved = step.write(place.slotSector(slot), tables[static_cast<std::size_t>(slot.value())]);
      if (!moved) return writeStopped(moved.failure());
    }
  }
  return Stopped{};
}

}  // namespace

Result<SectorUnit> driveUnit(RawDrives& drives) {
  const Result<std::int64_t> bytes = drives.logicalSectorSize(kDrive0);
  if (!bytes) return bytes.failure();
  if (const std::optional<SectorUnit> unit = SectorUnit::ofBytes(*bytes)) return *unit;
  return Failure(Failed::kSectorSize);
}

Result<Sector> readSector(RawDrives& drives, std::int64_t number) {
  // One open for the unit and the read.
  const HeldForReading held(drives, kDrive0);
  const Result<SectorUnit> unit = driveUnit(drives);
  if (!unit) return unit.failure();
  // Into a sector of its own: a failed or short read hands back nothing of it.
  LogicalSector sector(unit->pieces());
  if (const Result<void> read = readSectors(drives, number, sector); !read) return read.failure();
  return sector.front();
}

Result<void> readSectors(RawDrives& drives, std::int64_t first, std::span<Sector> into) {
  if (first < 0 || into.empty()) return Failure(Failed::kRead, 0, first);
  const HeldForReading held(drives, kDrive0);
  const Result<SectorUnit> unit = driveUnit(drives);
  if (!unit) return unit.failure();
  if (into.size() % unit->pieces() != 0) return Failure(Failed::kRead, 0, first);
  // The sectors of a span lie one after the other, byte for byte.
  static_assert(sizeof(Sector) == kSectorSize);
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(into.data()), into.size() * kSectorSize);
  if (const Result<void> read = drives.readAt(kDrive0, first * unit->bytes(), bytes); !read) {
    return atSector(read.failure(), first);
  }
  return {};
}

MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited) {
  LockedStep step(drives);
  Mbr now = shown;
  if (const Stopped checked = step.checkSectorZero(shown, now); !checked.done()) {
    return MbrStep{checked.outcome, now, checked.failure};
  }
  const Result<void> written = step.writeSectorZero(edited.bytes());
  if (written) return MbrStep{DiskOutcome::kDone, edited, std::nullopt};
  return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown), written.failure()};
}

namespace {
constexpr std::size_t kSectorsPerBlock = 8;
}  // namespace

struct alignas(4096) SearchSpace::Block {
  Sector sectors[kSectorsPerBlock];
};

SearchSpace::SearchSpace() = default;
SearchSpace::~SearchSpace() = default;
SearchSpace::SearchSpace(SearchSpace&&) noexcept = default;
SearchSpace& SearchSpace::operator=(SearchSpace&&) noexcept = default;

std::span<Sector> SearchSpace::sectors(std::size_t count) {
  if (count > count_) {
    const std::size_t blocks = (count + kSectorsPerBlock - 1) / kSectorsPerBlock;
    blocks_.reset();
    blocks_ = std::make_unique_for_overwrite<Block[]>(blocks);
    count_ = blocks * kSectorsPerBlock;
  }
  return std::span<Sector>(blocks_[0].sectors, count);
}

void SearchSpace::release() {
  blocks_.reset();
  count_ = 0;
}

std::vector<AreaFinding> findAreasBySignature(RawDrives& drives, const Mbr& shown, SearchSpace* space) {
  const HeldForReading held(drives, kDrive0);
  const Result<SectorUnit> unit = driveUnit(drives);
  if (!unit) return {};
  const std::int64_t bytes = drives.sizeInBytes(kDrive0);
  const std::int64_t sectors = (bytes < 0 ? kSearchedBytes : std::min(kSearchedBytes, bytes)) / unit->bytes();
  if (sectors <= kLowestUsableIndexSector) return {};
  SearchSpace own;
  const std::span<Sector> first =
      (space != nullptr ? *space : own).sectors(static_cast<std::size_t>(sectors) * unit->pieces());
  if (!readSectors(drives, 0, first)) return {};
  std::vector<AreaFinding> found;
  for (const std::int32_t index : indexSectorsBySignature(first, *unit)) {
    if (std::optional<AreaFinding> area = judgeFoundArea(shown, first, index, *unit)) found.push_back(std::move(*area));
  }
  return found;
}

AreaFinding locateArea(RawDrives& drives, const Mbr& shown, SearchSpace* space) {
  const HeldForReading held(drives, kDrive0);
  // A drive of another size reads nothing: the area is then unreadable.
  const Result<SectorUnit> known = driveUnit(drives);
  const SectorUnit unit = known ? *known : SectorUnit::small();
  AreaFinding area = classifyArea(
      shown,
      [&drives](std::int64_t first, std::span<Sector> into) {
        return static_cast<bool>(readSectors(drives, first, into));
      },
      unit);
  if (!searchedBySignature(area.state)) {
    if (space != nullptr) space->release();  // no search: no room kept for one
    return area;
  }
  std::vector<AreaFinding> found = findAreasBySignature(drives, shown, space);
  std::vector<std::int32_t> places;
  places.reserve(found.size());
  for (const AreaFinding& each : found) places.push_back(each.indexSector);
  if (found.size() == 1) {
    const AreaState entryOne = area.state;
    area = std::move(found.front());
    area.state = AreaState::kFound;
    area.entryOne = entryOne;
  }
  area.foundBySignature = std::move(places);
  return area;
}

MbrStep claimEmptyArea(RawDrives& drives, const Mbr& shown, AreaPlace place, LockWait wait) {
  LockedStep step(drives, wait);
  if (!step.lock() && step.lock().failure().what != Failed::kBusy) {
    return MbrStep{DiskOutcome::kNotClaimed, shown, step.lock().failure()};
  }
  Mbr now = shown;
  if (const Stopped checked = step.checkSectorZero(shown, now); !checked.done()) {
    return MbrStep{checked.outcome, now, checked.failure};
  }
  // Written meanwhile (or no longer readable): not ours to claim.
  std::vector<Sector> area(kAreaSectors * step.unit().pieces());
  if (const Result<void> read = step.readArea(place, area); !read) {
    return MbrStep{DiskOutcome::kNotClaimed, shown, read.failure()};
  }
  if (!allZero(area)) return MbrStep{DiskOutcome::kNotClaimed, shown, std::nullopt};
  if (const Result<void> written = step.writeIndex(place, BackupIndex::initial()); !written) {
    return MbrStep{DiskOutcome::kNotClaimed, shown, written.failure()};
  }
  return MbrStep{DiskOutcome::kDone, now, std::nullopt};
}

BackupStep writeBackup(RawDrives& drives, Clock& clock, const Mbr& shown, AreaPlace place, const BackupIndex& index) {
  LockedStep step(drives);
  const auto giveUp = [&](const Stopped& stopped) {
    return BackupStep{stopped.outcome, shown, index, stopped.failure};
  };
  Mbr now = shown;
  if (const Stopped checked = step.checkAsShown(shown, now, place, index); !checked.done()) {
    return BackupStep{checked.outcome, now, index, checked.failure};
  }
  if (index.count() == kMaxBackups) {
    if (const Stopped moved = moveSlotsDown(step, place, index); !moved.done()) return giveUp(moved);
  }
  const BackupIndex listing = indexWithBackup(index, backupDescription(clock.now()));
  const SlotNumber slot = slotOfNewBackup(index);
  // The whole logical sector 0, as the disk holds it now.
  const Result<LogicalSector> sector0 = step.read(0);
  if (!sector0) return giveUp(readStopped(sector0.failure()));
  if (const Result<void> saved = step.write(place.slotSector(slot), *sector0); !saved) {
    return giveUp(writeStopped(saved.failure()));
  }
  if (const Result<void> listed = step.writeIndex(place, listing); !listed) {
    return giveUp(writeStopped(listed.failure()));
  }
  return BackupStep{DiskOutcome::kDone, shown, listing, std::nullopt};
}

MbrStep restoreSlot(RawDrives& drives, const Mbr& shown, AreaPlace place, const BackupIndex& index, SlotNumber slot,
                    RestoreBytes bytes) {
  LockedStep step(drives);
  Mbr now = shown;
  if (const Stopped checked = step.checkAsShown(shown, now, place, index); !checked.done()) {
    return MbrStep{checked.outcome, now, checked.failure};
  }
  const Result<LogicalSector> slotSector = step.read(place.slotSector(slot));
  if (!slotSector) {
    const Stopped stopped = readStopped(slotSector.failure());
    return MbrStep{stopped.outcome, shown, stopped.failure};
  }
  // The slot's MBR goes back; the rest of sector 0 stays as it is.
  const Sector& table = slotSector->front();
  // A slot without the boot signature holds no MBR (overwritten, or never
  // one): putting it back would leave the disk without a partition table.
  if (!hasBootSignature(table)) return MbrStep{DiskOutcome::kDamaged, shown, std::nullopt};
  const Mbr restored = bytes == RestoreBytes::kTableOnly ? withTableOf(shown, table) : Mbr(table);
  if (const Result<void> written = step.writeSectorZero(restored.bytes()); !written) {
    return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown), written.failure()};
  }
  return MbrStep{DiskOutcome::kRestored, restored, std::nullopt};
}

}  // namespace vastrel
