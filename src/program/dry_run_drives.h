// SPDX-License-Identifier: GPL-3.0-or-later
// Drive 0 for a dry run: every read is the disk's, every write is kept in
// memory and read back from there, and the lock is granted without asking
// the disk for it, so that the steps run as they would and nothing reaches
// the disk.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/sector.h"
#include "disk/raw_drives.h"

namespace vastrel {

class DryRunDrives : public RawDrives {
 public:
  explicit DryRunDrives(RawDrives& disk) : disk_(disk) {}

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  // Keeps the logical sector, all of it; it never reaches the disk.
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;
  Result<void> beginReading(std::int32_t drive) override { return disk_.beginReading(drive); }
  void endReading(std::int32_t drive) override { disk_.endReading(drive); }
  Result<void> rememberIdentity(std::int32_t drive) override { return disk_.rememberIdentity(drive); }
  Result<std::int64_t> logicalSectorSize(std::int32_t drive) override { return disk_.logicalSectorSize(drive); }
  std::int64_t sizeInBytes(std::int32_t drive) override { return disk_.sizeInBytes(drive); }
  bool readOnly(std::int32_t drive) override { return disk_.readOnly(drive); }
  Result<void> lockDrive(std::int32_t /*drive*/, LockWait /*wait*/) override { return {}; }
  void unlockDrive(std::int32_t /*drive*/) override {}
  // The disk's own probe: the steps write nothing that it looks at.
  bool volumeSignatureAt(std::int32_t drive, std::int64_t byteOffset, std::int64_t length) override {
    return disk_.volumeSignatureAt(drive, byteOffset, length);
  }

 private:
  RawDrives& disk_;
  std::map<std::int64_t, std::vector<std::uint8_t>> written_;  // whole logical sectors, by byte offset
};

}  // namespace vastrel
