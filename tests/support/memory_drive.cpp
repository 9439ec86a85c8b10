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

Result<void> MemoryDrive::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  const std::int64_t number = byteOffset / unitBytes_;
  const auto unit = static_cast<std::size_t>(unitBytes_);
  const auto count = static_cast<std::int64_t>(into.size() / unit);
  const bool aligned = byteOffset >= 0 && byteOffset % unitBytes_ == 0 && into.size() % unit == 0;
  if (holdDepth == 0) ++readingOpens;
  std::optional<Failure> failure = openFailure(drive);
  if (!failure && (!aligned || count < 1)) failure = Failure(Failed::kRead, 0, number);
  for (std::int64_t k = 0; !failure && k < count; ++k) {
    const std::int64_t at = number + k;
    if (at >= sectorCount()) {
      failure = Failure(Failed::kPastEnd, 0, at);
      break;
    }
    if (failReads.contains(at)) {
      failure = Failure(Failed::kRead, systemError, at);
      break;
    }
    const auto from = logicalSector(at);
    const std::size_t amount = shortReads.contains(at) ? unit / 2 : unit;
    std::copy_n(from.begin(), amount, into.begin() + static_cast<std::ptrdiff_t>(k) * unitBytes_);
    if (amount != unit) failure = Failure(Failed::kRead, 0, at);
  }
  log.push_back(Transfer{false, number, !failure, static_cast<int>(count)});
  if (failure) return *failure;
  return {};
}

Result<void> MemoryDrive::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  const std::int64_t number = byteOffset / unitBytes_;
  const auto unit = static_cast<std::size_t>(unitBytes_);
  const bool aligned = byteOffset >= 0 && byteOffset % unitBytes_ == 0 && from.size() == unit;
  if (!lockHeld) ++writesWithoutLock;
  if (!lockHeld || !writtenUnderLock_) ++writingOpens;
  if (lockHeld) writtenUnderLock_ = true;
  std::optional<Failure> failure = openFailure(drive);
  const Failure failed(Failed::kWrite, systemError, number);
  if (!failure && (!aligned || number >= sectorCount() || failWrites.contains(number))) failure = failed;
  if (!failure && writesLeft) {
    if (*writesLeft <= 0) {
      failure = failed;
    } else {
      --*writesLeft;
    }
  }
  bool failsNow = false;
  if (failWriteAfter) failsNow = (*failWriteAfter)-- == 0;
  if (failsNow && !failedWriteLands && !failure) failure = failed;
  bool dropped = dropWrites.contains(number);
  if (dropWriteAfter) dropped = (*dropWriteAfter)-- == 0 || dropped;
  if (!failure && dropped) {
    log.push_back(Transfer{true, number, true});
    return {};  // acknowledged, and the old bytes stay
  }
  if (!failure) {
    const std::size_t amount = shortWrites.contains(number) ? unit / 2 : unit;
    std::copy_n(from.begin(), amount, logicalSector(number).begin());
    if (amount != unit || failAfterWriting.contains(number) || failsNow) failure = failed;
  }
  log.push_back(Transfer{true, number, !failure});
  if (failure) return *failure;
  return {};
}

std::optional<Failure> MemoryDrive::openFailure(std::int32_t drive) const {
  if (cannotOpen || drive != 0) return Failure(Failed::kOpen, systemError);
  if (replaced && identitiesNoted > 0) return Failure(Failed::kReplaced);
  return std::nullopt;
}

Result<void> MemoryDrive::rememberIdentity(std::int32_t drive) {
  ++identitiesNoted;
  if (cannotOpen || drive != 0) return Failure(Failed::kOpen, systemError);
  return {};
}

Result<std::int64_t> MemoryDrive::logicalSectorSize(std::int32_t drive) {
  if (std::optional<Failure> failure = openFailure(drive)) return *failure;
  return sectorSize;
}

std::int64_t MemoryDrive::sizeInBytes(std::int32_t drive) {
  return openFailure(drive) ? -1 : static_cast<std::int64_t>(bytes_.size());
}

bool MemoryDrive::readOnly(std::int32_t drive) { return !openFailure(drive) && reportsReadOnly; }

Result<void> MemoryDrive::beginReading(std::int32_t drive) {
  if (holdDepth++ == 0) ++readingOpens;
  if (std::optional<Failure> failure = openFailure(drive)) return *failure;
  return {};
}

void MemoryDrive::endReading(std::int32_t /*drive*/) {
  if (holdDepth > 0) --holdDepth;
}

Result<void> MemoryDrive::lockDrive(std::int32_t drive, LockWait wait) {
  lastLockWait = wait;
  if (beforeLock) beforeLock(*this);
  if (std::optional<Failure> failure = openFailure(drive)) return *failure;
  if (lockFails) return Failure(Failed::kLock, systemError);
  if (lockBusy) return Failure(Failed::kBusy);
  lockHeld = true;
  writtenUnderLock_ = false;
  ++locksTaken;
  return {};
}

void MemoryDrive::unlockDrive(std::int32_t /*drive*/) { lockHeld = false; }

}  // namespace vastrel
