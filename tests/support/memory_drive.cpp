// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/memory_drive.h"

#include <algorithm>

namespace vastrel {

namespace {
constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);
constexpr std::size_t kShortTransfer = kSectorSize / 2;
}  // namespace

MemoryDrive::MemoryDrive(std::int64_t sectors) : bytes_(static_cast<std::size_t>(sectors) * kSectorSize, 0) {}

std::span<std::uint8_t, kSectorSize> MemoryDrive::sector(std::int64_t number) {
  return std::span<std::uint8_t, kSectorSize>(bytes_.data() + number * kSectorBytes, kSectorSize);
}

std::span<const std::uint8_t, kSectorSize> MemoryDrive::sector(std::int64_t number) const {
  return std::span<const std::uint8_t, kSectorSize>(bytes_.data() + number * kSectorBytes, kSectorSize);
}

std::vector<std::int64_t> MemoryDrive::sectorsWritten() const {
  std::vector<std::int64_t> written;
  for (const Transfer& transfer : log) {
    if (transfer.write && transfer.succeeded) written.push_back(transfer.sector);
  }
  return written;
}

bool MemoryDrive::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  const std::int64_t number = byteOffset / kSectorBytes;
  const auto count = static_cast<std::int64_t>(into.size() / kSectorSize);
  const bool aligned = byteOffset >= 0 && byteOffset % kSectorBytes == 0 && into.size() % kSectorSize == 0;
  if (holdDepth == 0) ++readingOpens;
  bool ok = opens(drive) && aligned && count >= 1;
  for (std::int64_t k = 0; ok && k < count; ++k) {
    const std::int64_t at = number + k;
    ok = at < sectorCount() && !failReads.contains(at);
    if (!ok) break;
    const auto from = sector(at);
    const std::size_t amount = shortReads.contains(at) ? kShortTransfer : kSectorSize;
    std::copy_n(from.begin(), amount, into.begin() + static_cast<std::ptrdiff_t>(k) * kSectorBytes);
    ok = amount == kSectorSize;
  }
  log.push_back(Transfer{false, number, ok, static_cast<int>(count)});
  return ok;
}

bool MemoryDrive::writeAt(std::int32_t drive, std::int64_t byteOffset,
                          std::span<const std::uint8_t, kSectorSize> from) {
  const std::int64_t number = byteOffset / kSectorBytes;
  const bool aligned = byteOffset >= 0 && byteOffset % kSectorBytes == 0;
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
    const std::size_t amount = shortWrites.contains(number) ? kShortTransfer : kSectorSize;
    std::copy_n(from.begin(), amount, sector(number).begin());
    ok = amount == kSectorSize && !failAfterWriting.contains(number) && !failsNow;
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

std::int64_t MemoryDrive::sizeInBytes(std::int32_t drive) { return opens(drive) ? sectorCount() * kSectorBytes : -1; }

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
