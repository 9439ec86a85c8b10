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
    if (lock_ == LockResult::kLocked) drives_.unlockDrive(kDrive0);
  }
  LockedStep(const LockedStep&) = delete;
  LockedStep& operator=(const LockedStep&) = delete;

  LockResult lock() const { return lock_; }
  // The drive's unit; a small one where it is not known (then every check
  // fails before anything is written).
  SectorUnit unit() const { return unit_.value_or(SectorUnit::small()); }

  // The lock held and sector 0 read back as `shown`: kDone. Otherwise why
  // not, with `now` taking sector 0 as the disk holds it where it was read.
  // The whole logical sector is kept: a write of the MBR keeps the rest of it.
  DiskOutcome checkSectorZero(const Mbr& shown, Mbr& now) {
    if (lock_ == LockResult::kBusy) return DiskOutcome::kBusy;
    if (lock_ == LockResult::kFailed || !unit_) return DiskOutcome::kReadFailed;
    std::optional<LogicalSector> sector0 = read(0);
    if (!sector0) return DiskOutcome::kReadFailed;
    now = Mbr(sector0->front());
    sectorZero_ = std::move(*sector0);
    return now == shown ? DiskOutcome::kDone : DiskOutcome::kChanged;
  }

  // Sector 0 and the index sector as the screen showed them.
  DiskOutcome checkAsShown(const Mbr& shown, Mbr& now, AreaPlace place, const BackupIndex& index) {
    if (const DiskOutcome sector0 = checkSectorZero(shown, now); sector0 != DiskOutcome::kDone) return sector0;
    const std::optional<LogicalSector> indexNow = read(place.indexSector);
    if (!indexNow) return DiskOutcome::kReadFailed;
    return *indexNow == indexSectorOf(index, unit()) ? DiskOutcome::kDone : DiskOutcome::kChanged;
  }

  // One whole logical sector.
  std::optional<LogicalSector> read(std::int64_t number) {
    LogicalSector sector(unit().pieces());
    if (!readSectors(drives_, number, sector)) return std::nullopt;
    return sector;
  }
  // The area's seven sectors in one transfer, the lowest first.
  bool readArea(AreaPlace place, std::span<Sector> into) { return readSectors(drives_, place.lowestSector(), into); }

  // The write, once on stable storage, is read back through the same
  // unbuffered path: a drive may acknowledge a write and keep the old bytes
  // (failing USB sticks and fake-capacity cards do), and the step must stop
  // there as after a failed write, before any later write makes an index
  // list a slot that does not hold what it says. One read a write.
  bool write(std::int64_t number, const LogicalSector& contents) {
    static_assert(sizeof(Sector) == kSectorSize);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                              contents.size() * kSectorSize);
    if (number < 0 || !unit_ || contents.size() != unit_->pieces() ||
        !drives_.writeAt(kDrive0, number * unit_->bytes(), bytes)) {
      return false;
    }
    const std::optional<LogicalSector> written = read(number);
    return written && *written == contents;
  }
  bool writeIndex(AreaPlace place, const BackupIndex& index) {
    return write(place.indexSector, indexSectorOf(index, unit()));
  }
  // Sector 0 with `mbr` in its first 512 bytes, the rest of the logical
  // sector as checkSectorZero read it.
  bool writeSectorZero(const Sector& mbr) {
    if (sectorZero_.empty()) return false;
    LogicalSector sector0 = sectorZero_;
    sector0.front() = mbr;
    return write(0, sector0);
  }

  // After a failed write of sector 0 (which may have reached the disk all
  // the same): sector 0 as the disk now holds it, or `fallback` when it
  // cannot be read.
  Mbr rereadSectorZero(const Mbr& fallback) {
    const std::optional<LogicalSector> sector0 = read(0);
    return sector0 ? Mbr(sector0->front()) : fallback;
  }

 private:
  RawDrives& drives_;
  HeldForReading held_;
  LockResult lock_;
  std::optional<SectorUnit> unit_;
  LogicalSector sectorZero_;  // as checkSectorZero read it
};

// The rotation of a full area: slot k takes the table of slot k + 1, from slot
// 1 up, each slot written after the index that lists it in transit. The five
// tables are read before anything is written.
DiskOutcome moveSlotsDown(LockedStep& step, AreaPlace place, const BackupIndex& index) {
  const std::size_t pieces = step.unit().pieces();
  std::vector<Sector> area(kAreaSectors * pieces);  // the lowest first: slot k at kMaxBackups - k
  const bool whole = step.readArea(place, area);
  std::array<LogicalSector, kMaxBackups + 1> tables{};  // tables[k]: the table slot k takes
  for (const SlotNumber slot : SlotNumber::all()) {
    const std::optional<SlotNumber> above = SlotNumber::of(slot.value() + 1);
    if (!above) break;
    // Where the seven do not read in one, only the five that move must.
    std::optional<LogicalSector> table;
    if (whole) {
      const auto at =
          area.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(kMaxBackups - above->value()) * pieces);
      table.emplace(at, at + static_cast<std::ptrdiff_t>(pieces));
    } else {
      table = step.read(place.slotSector(*above));
    }
    if (!table) return DiskOutcome::kReadFailed;
    tables[static_cast<std::size_t>(slot.value())] = std::move(*table);
  }
  for (const SlotNumber slot : SlotNumber::all()) {
    if (!step.writeIndex(place, indexWhileMoving(index, slot))) return DiskOutcome::kWriteFailed;
    // Slot 6 takes the new backup, after the rotation.
    if (slot.value() < kMaxBackups &&
        !step.write(place.slotSector(slot), tables[static_cast<std::size_t>(slot.value())])) {
      return DiskOutcome::kWriteFailed;
    }
  }
  return DiskOutcome::kDone;
}

}  // namespace

std::optional<SectorUnit> driveUnit(RawDrives& drives) {
  return SectorUnit::ofBytes(drives.logicalSectorSize(kDrive0));
}

std::optional<Sector> readSector(RawDrives& drives, std::int64_t number) {
  // One open for the unit and the read.
  const HeldForReading held(drives, kDrive0);
  const std::optional<SectorUnit> unit = driveUnit(drives);
  if (!unit) return std::nullopt;
  // Into a sector of its own: a failed or short read hands back nothing of it.
  LogicalSector sector(unit->pieces());
  if (!readSectors(drives, number, sector)) return std::nullopt;
  return sector.front();
}

bool readSectors(RawDrives& drives, std::int64_t first, std::span<Sector> into) {
  if (first < 0 || into.empty()) return false;
  const HeldForReading held(drives, kDrive0);
  const std::optional<SectorUnit> unit = driveUnit(drives);
  if (!unit || into.size() % unit->pieces() != 0) return false;
  // The sectors of a span lie one after the other, byte for byte.
  static_assert(sizeof(Sector) == kSectorSize);
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(into.data()), into.size() * kSectorSize);
  return drives.readAt(kDrive0, first * unit->bytes(), bytes);
}

MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited) {
  LockedStep step(drives);
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkSectorZero(shown, result.mbr);
  if (result.outcome != DiskOutcome::kDone) return result;
  if (step.writeSectorZero(edited.bytes())) return MbrStep{DiskOutcome::kDone, edited};
  return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown)};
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
  const std::optional<SectorUnit> unit = driveUnit(drives);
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
  const SectorUnit unit = driveUnit(drives).value_or(SectorUnit::small());
  AreaFinding area = classifyArea(
      shown, [&drives](std::int64_t first, std::span<Sector> into) { return readSectors(drives, first, into); }, unit);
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
  if (step.lock() == LockResult::kFailed) return MbrStep{DiskOutcome::kNotClaimed, shown};
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkSectorZero(shown, result.mbr);
  if (result.outcome != DiskOutcome::kDone) return result;
  // Written meanwhile (or no longer readable): not ours to claim.
  std::vector<Sector> area(kAreaSectors * step.unit().pieces());
  if (!step.readArea(place, area)) return MbrStep{DiskOutcome::kNotClaimed, shown};
  if (!allZero(area) || !step.writeIndex(place, BackupIndex::initial())) {
    return MbrStep{DiskOutcome::kNotClaimed, shown};
  }
  return result;
}

BackupStep writeBackup(RawDrives& drives, Clock& clock, const Mbr& shown, AreaPlace place, const BackupIndex& index) {
  LockedStep step(drives);
  BackupStep result{DiskOutcome::kDone, shown, index};
  const auto giveUp = [&](DiskOutcome outcome) { return BackupStep{outcome, shown, index}; };
  result.outcome = step.checkAsShown(shown, result.mbr, place, index);
  if (result.outcome != DiskOutcome::kDone) return result;
  if (index.count() == kMaxBackups) {
    if (const DiskOutcome moved = moveSlotsDown(step, place, index); moved != DiskOutcome::kDone) return giveUp(moved);
  }
  const BackupIndex listing = indexWithBackup(index, backupDescription(clock.now()));
  const SlotNumber slot = slotOfNewBackup(index);
  // The whole logical sector 0, as the disk holds it now.
  const std::optional<LogicalSector> sector0 = step.read(0);
  if (!sector0) return giveUp(DiskOutcome::kReadFailed);
  if (!step.write(place.slotSector(slot), *sector0)) return giveUp(DiskOutcome::kWriteFailed);
  if (!step.writeIndex(place, listing)) return giveUp(DiskOutcome::kWriteFailed);
  return BackupStep{DiskOutcome::kDone, shown, listing};
}

MbrStep restoreSlot(RawDrives& drives, const Mbr& shown, AreaPlace place, const BackupIndex& index, SlotNumber slot) {
  LockedStep step(drives);
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkAsShown(shown, result.mbr, place, index);
  if (result.outcome != DiskOutcome::kDone) return result;
  const std::optional<LogicalSector> slotSector = step.read(place.slotSector(slot));
  if (!slotSector) return MbrStep{DiskOutcome::kReadFailed, shown};
  // The slot's MBR goes back; the rest of sector 0 stays as it is.
  const Sector& table = slotSector->front();
  // A slot without the boot signature holds no MBR (overwritten, or never
  // one): putting it back would leave the disk without a partition table.
  if (!hasBootSignature(table)) return MbrStep{DiskOutcome::kDamaged, shown};
  if (!step.writeSectorZero(table)) return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown)};
  return MbrStep{DiskOutcome::kRestored, Mbr(table)};
}

}  // namespace vastrel
