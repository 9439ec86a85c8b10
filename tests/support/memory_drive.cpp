// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/memory_drive.h"

#include <algorithm>

namespace vastrel {

MemoryDrive::MemoryDrive(std::int64_t sectors, std::int64_t sectorBytes)
    : sectorSize(sectorBytes), unitBytes_(sectorBytes), bytes_(static_cast<std::size_t>(sectors * sectorBytes), 0) {}

std::span<std::uint8_t, kSectorSize> MemoryDrive::sector(std::int64_t number) {
  return std::span<std::uint8_t, kSectorSize>(bytes_.data() + number * unitBytes_, kSectorSize);
}

std::span<const std::uint8_t, kSectorSize> MemoryDrive::sector(std::int64_t number) const {
  return std::span<const std::uint8_t, kSectorSize>(bytes_.data() + number * unitBytes_, kSectorSize);
}

std::span<std::uint8_t> MemoryDrive::logicalSector(std::int64_t number) {
  return std::span<std::uint8_t>(bytes_.data() + number * unitBytes_, static_cast<std::size_t>(unitBytes_));
}

std::span<const std::uint8_t> MemoryDrive::logicalSector(std::int64_t number) const {
  return std::span<const std::uint8_t>(bytes_.data() + number * unitBytes_, static_cast<std::size_t>(unitBytes_));
}

std::vector<std::int64_t> MemoryDrive::sectorsWritten() const {
  std::vector<std::int64_t> written;
  for (const Transfer& transfer : log) {
    if (transfer.write && transfer.succeeded) written.push_back(transfer.sector);
  }
  return written;
}

bool MemoryDrive::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  const std::int64_t number = byteOffset / unitBytes_;
  const auto unit = static_cast<std::size_t>(unitBytes_);
  const auto count = static_cast<std::int64_t>(into.size() / unit);
  const bool aligned = byteOffset >= 0 && byteOffset % unitBytes_ == 0 && into.size() % unit == 0;
  if (holdDepth == 0) ++readingOpens;
  bool ok = opens(drive) && aligned && count >= 1;
  for (std::int64_t k = 0; ok && k < count; ++k) {
    const std::int64_t at = number + k;
    ok = at < sectorCount() && !failReads.contains(at);
    if (!ok) break;
    const auto from = logicalSector(at);
    const std::size_t amount = shortReads.contains(at) ? unit / 2 : unit;
    std::copy_n(from.begin(), amount, into.begin() + static_cast<std::ptrdiff_t>(k) * unitBytes_);
    ok = amount == unit;
  }
  log.push_back(Transfer{false, number, ok, static_cast<int>(count)});
  return ok;
}

bool MemoryDrive::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  const std::int64_t number = byteOffset / unitBytes_;
  const auto unit = static_cast<std::size_t>(unitBytes_);
  const bool aligned = byteOffset >= 0 && byteOffset % unitBytes_ == 0 && from.size() == unit;
  if (!lockHeld) ++writesWithoutLock;
  if (!lockHeld || !writtenUnderLock_) ++writingOpens;
  if (lockHeld) writtenUnderLock_ = true;
  bool ok = opens(drive) && aligned && number < sectorCount() && !failWrites.contains(number);
  if (ok && writesLeft) {
    if (*writesLeft <= 0) {
      ok = false;
    } else {
      --*writesLeft;
    }
  }
  bool failsNow = false;
  if (failWriteAfter) failsNow = (*failWriteAfter)-- == 0;
  if (failsNow && !failedWriteLands) ok = false;
  bool dropped = dropWrites.contains(number);
  if (dropWriteAfter) dropped = (*dropWriteAfter)-- == 0 || dropped;
  if (ok && dropped) {
    log.push_back(Transfer{true, number, true});
    return true;  // acknowledged, and the old bytes stay
  }
  if (ok) {
    const std::size_t amount = shortWrites.contains(number) ? unit / 2 : unit;
    std::copy_n(from.begin(), amount, logicalSector(number).begin());
    ok = amount == unit && !failAfterWriting.contains(number) && !failsNow;
  }
  log.push_back(Transfer{true, number, ok});
  return ok;
}

bool MemoryDrive::opens(std::int32_t drive) const {
  return !cannotOpen && drive == 0 && !(replaced && identitiesNoted > 0);
}

bool MemoryDrive::rememberIdentity(std::int32_t drive) {
  ++identitiesNoted;
  return !cannotOpen && drive == 0;
}

std::int64_t MemoryDrive::logicalSectorSize(std::int32_t drive) { return opens(drive) ? sectorSize : 0; }

std::int64_t MemoryDrive::sizeInBytes(std::int32_t drive) {
  return opens(drive) ? static_cast<std::int64_t>(bytes_.size()) : -1;
}

bool MemoryDrive::readOnly(std::int32_t drive) { return opens(drive) && reportsReadOnly; }

bool MemoryDrive::beginReading(std::int32_t drive) {
  if (holdDepth++ == 0) ++readingOpens;
  return opens(drive);
}

void MemoryDrive::endReading(std::int32_t /*drive*/) {
  if (holdDepth > 0) --holdDepth;
}

LockResult MemoryDrive::lockDrive(std::int32_t drive, LockWait wait) {
  lastLockWait = wait;
  if (beforeLock) beforeLock(*this);
  if (!opens(drive)) return LockResult::kFailed;
  if (lockBusy) return LockResult::kBusy;
  lockHeld = true;
  writtenUnderLock_ = false;
  ++locksTaken;
  return LockResult::kLocked;
}

void MemoryDrive::unlockDrive(std::int32_t /*drive*/) { lockHeld = false; }

}  // namespace vastrel
