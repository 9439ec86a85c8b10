// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk/drive_steps.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace vastrel {

namespace {

constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);

// One step that writes, under drive 0's lock: the drive held open for
// reading and its lock asked for on construction, both until destruction, so
// on every way out of the step; and before anything is written, sector 0 (and
// the index sector) compared with what the screen showed. It makes no step
// atomic: a step cut short stays cut short, and each step orders its writes
// so that the disk makes sense after every one of them.
class LockedStep {
 public:
  explicit LockedStep(RawDrives& drives, LockWait wait = LockWait::kAboutASecond)
      : drives_(drives), held_(drives, kDrive0), lock_(drives.lockDrive(kDrive0, wait)) {}
  ~LockedStep() {
    if (lock_ == LockResult::kLocked) drives_.unlockDrive(kDrive0);
  }
  LockedStep(const LockedStep&) = delete;
  LockedStep& operator=(const LockedStep&) = delete;

  LockResult lock() const { return lock_; }

  // The lock held and sector 0 read back as `shown`: kDone. Otherwise why
  // not, with `now` taking sector 0 as the disk holds it where it was read.
  DiskOutcome checkSectorZero(const Mbr& shown, Mbr& now) {
    if (lock_ == LockResult::kBusy) return DiskOutcome::kBusy;
    if (lock_ == LockResult::kFailed) return DiskOutcome::kReadFailed;
    const std::optional<Sector> sector0 = read(0);
    if (!sector0) return DiskOutcome::kReadFailed;
    now = Mbr(*sector0);
    return now == shown ? DiskOutcome::kDone : DiskOutcome::kChanged;
  }

  // Sector 0 and the index sector as the screen showed them.
  DiskOutcome checkAsShown(const Mbr& shown, Mbr& now, AreaPlace place, const BackupIndex& index) {
    if (const DiskOutcome sector0 = checkSectorZero(shown, now); sector0 != DiskOutcome::kDone) return sector0;
    const std::optional<Sector> indexNow = read(place.indexSector);
    if (!indexNow) return DiskOutcome::kReadFailed;
    return *indexNow == index.bytes() ? DiskOutcome::kDone : DiskOutcome::kChanged;
  }

  std::optional<Sector> read(std::int64_t number) { return readSector(drives_, number); }
  // The area's seven sectors in one transfer, the lowest first.
  bool readArea(AreaPlace place, std::span<Sector, kAreaSectors> into) {
    return readSectors(drives_, place.lowestSector(), into);
  }

  // The write, once on stable storage, is read back through the same
  // unbuffered path: a drive may acknowledge a write and keep the old bytes
  // (failing USB sticks and fake-capacity cards do), and the step must stop
  // there as after a failed write, before any later write makes an index
  // list a slot that does not hold what it says. One read a write.
  bool write(std::int64_t number, const Sector& contents) {
    if (number < 0 || !drives_.writeAt(kDrive0, number * kSectorBytes, contents)) return false;
    const std::optional<Sector> written = read(number);
    return written && *written == contents;
  }

  // After a failed write of sector 0 (which may have reached the disk all
  // the same): sector 0 as the disk now holds it, or `fallback` when it
  // cannot be read.
  Mbr rereadSectorZero(const Mbr& fallback) {
    const std::optional<Sector> sector0 = read(0);
    return sector0 ? Mbr(*sector0) : fallback;
  }

 private:
  RawDrives& drives_;
  HeldForReading held_;
  LockResult lock_;
};

// The rotation of a full area: slot k takes the table of slot k + 1, from slot
// 1 up, each slot written after the index that lists it in transit. The five
// tables are read before anything is written.
DiskOutcome moveSlotsDown(LockedStep& step, AreaPlace place, const BackupIndex& index) {
  std::array<Sector, kAreaSectors> area{};  // the lowest first: slot k at kMaxBackups - k
  const bool whole = step.readArea(place, area);
  std::array<Sector, kMaxBackups + 1> tables{};  // tables[k]: the table slot k takes
  for (const SlotNumber slot : SlotNumber::all()) {
    const std::optional<SlotNumber> above = SlotNumber::of(slot.value() + 1);
    if (!above) break;
    // Where the seven do not read in one, only the five that move must.
    const std::optional<Sector> table =
        whole ? std::optional<Sector>(area[static_cast<std::size_t>(kMaxBackups - above->value())])
              : step.read(place.slotSector(*above));
    if (!table) return DiskOutcome::kReadFailed;
    tables[static_cast<std::size_t>(slot.value())] = *table;
  }
  for (const SlotNumber slot : SlotNumber::all()) {
    if (!step.write(place.indexSector, indexWhileMoving(index, slot).bytes())) return DiskOutcome::kWriteFailed;
    // Slot 6 takes the new backup, after the rotation.
    if (slot.value() < kMaxBackups &&
        !step.write(place.slotSector(slot), tables[static_cast<std::size_t>(slot.value())])) {
      return DiskOutcome::kWriteFailed;
    }
  }
  return DiskOutcome::kDone;
}

}  // namespace

std::optional<Sector> readSector(RawDrives& drives, std::int64_t number) {
  // Into a sector of its own: a failed or short read hands back nothing of it.
  Sector sector{};
  if (!readSectors(drives, number, std::span<Sector>(&sector, 1))) return std::nullopt;
  return sector;
}

bool readSectors(RawDrives& drives, std::int64_t first, std::span<Sector> into) {
  if (first < 0 || into.empty()) return false;
  // The sectors of a span lie one after the other, byte for byte.
  static_assert(sizeof(Sector) == kSectorSize);
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(into.data()), into.size() * kSectorSize);
  return drives.readAt(kDrive0, first * kSectorBytes, bytes);
}

MbrStep writeMbr(RawDrives& drives, const Mbr& shown, const Mbr& edited) {
  LockedStep step(drives);
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkSectorZero(shown, result.mbr);
  if (result.outcome != DiskOutcome::kDone) return result;
  if (step.write(0, edited.bytes())) return MbrStep{DiskOutcome::kDone, edited};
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
  const std::int64_t bytes = drives.sizeInBytes(kDrive0);
  const std::int64_t sectors =
      bytes < 0 ? kSearchedSectors : std::min(kSearchedSectors, bytes / static_cast<std::int64_t>(kSectorSize));
  if (sectors <= kLowestUsableIndexSector) return {};
  SearchSpace own;
  const std::span<Sector> first = (space != nullptr ? *space : own).sectors(static_cast<std::size_t>(sectors));
  if (!readSectors(drives, 0, first)) return {};
  std::vector<AreaFinding> found;
  for (const std::int32_t index : indexSectorsBySignature(first)) {
    if (std::optional<AreaFinding> area = judgeFoundArea(shown, first, index)) found.push_back(std::move(*area));
  }
  return found;
}

AreaFinding locateArea(RawDrives& drives, const Mbr& shown, SearchSpace* space) {
  const HeldForReading held(drives, kDrive0);
  AreaFinding area = classifyArea(
      shown, [&drives](std::int64_t first, std::span<Sector> into) { return readSectors(drives, first, into); });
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
  std::array<Sector, kAreaSectors> area{};
  if (!step.readArea(place, area)) return MbrStep{DiskOutcome::kNotClaimed, shown};
  const bool empty = std::all_of(area.begin(), area.end(), [](const Sector& sector) { return allZero(sector); });
  if (!empty || !step.write(place.indexSector, BackupIndex::initial().bytes())) {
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
  const std::optional<Sector> sector0 = step.read(0);
  if (!sector0) return giveUp(DiskOutcome::kReadFailed);
  if (!step.write(place.slotSector(slot), *sector0)) return giveUp(DiskOutcome::kWriteFailed);
  if (!step.write(place.indexSector, listing.bytes())) return giveUp(DiskOutcome::kWriteFailed);
  return BackupStep{DiskOutcome::kDone, shown, listing};
}

MbrStep restoreSlot(RawDrives& drives, const Mbr& shown, AreaPlace place, const BackupIndex& index, SlotNumber slot,
                    RestoreBytes bytes) {
  LockedStep step(drives);
  MbrStep result{DiskOutcome::kDone, shown};
  result.outcome = step.checkAsShown(shown, result.mbr, place, index);
  if (result.outcome != DiskOutcome::kDone) return result;
  const std::optional<Sector> table = step.read(place.slotSector(slot));
  if (!table) return MbrStep{DiskOutcome::kReadFailed, shown};
  // A slot without the boot signature holds no MBR (overwritten, or never
  // one): putting it back would leave the disk without a partition table.
  if (!hasBootSignature(*table)) return MbrStep{DiskOutcome::kDamaged, shown};
  const Mbr restored = bytes == RestoreBytes::kTableOnly ? withTableOf(shown, *table) : Mbr(*table);
  if (!step.write(0, restored.bytes())) return MbrStep{DiskOutcome::kWriteFailed, step.rereadSectorZero(shown)};
  return MbrStep{DiskOutcome::kRestored, restored};
}

}  // namespace vastrel
