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

bool MemoryDrive::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) {
  const std::int64_t number = byteOffset / kSectorBytes;
  const bool aligned = byteOffset >= 0 && byteOffset % kSectorBytes == 0;
  bool ok = opens(drive) && aligned && number < sectorCount() && !failReads.contains(number);
  if (ok) {
    const auto from = sector(number);
    const std::size_t amount = shortReads.contains(number) ? kShortTransfer : kSectorSize;
    std::copy_n(from.begin(), amount, into.begin());
    ok = amount == kSectorSize;
  }
  log.push_back(Transfer{false, number, ok});
  return ok;
}

bool MemoryDrive::writeAt(std::int32_t drive, std::int64_t byteOffset,
                          std::span<const std::uint8_t, kSectorSize> from) {
  const std::int64_t number = byteOffset / kSectorBytes;
  const bool aligned = byteOffset >= 0 && byteOffset % kSectorBytes == 0;
  if (!lockHeld) ++writesWithoutLock;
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

LockResult MemoryDrive::lockDrive(std::int32_t drive) {
  if (beforeLock) beforeLock(*this);
  if (!opens(drive)) return LockResult::kFailed;
  if (lockBusy) return LockResult::kBusy;
  lockHeld = true;
  ++locksTaken;
  return LockResult::kLocked;
}

void MemoryDrive::unlockDrive(std::int32_t /*drive*/) { lockHeld = false; }

}  // namespace vastrel
