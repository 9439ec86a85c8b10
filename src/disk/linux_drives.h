// Linux back end for sector access: raw block devices and disk image files.
#pragma once

#include <string>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

// Drive n is devicePaths[n]; any other drive number cannot be opened.
class LinuxDrives : public RawDrives {
 public:
  explicit LinuxDrives(std::vector<std::string> devicePaths);
  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override;
  bool writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t, kSectorSize> from) override;

 private:
  std::vector<std::string> devicePaths_;
};

// The device path of physical drive n: the n-th whole disk under sysBlock
// (normally /sys/block) in name order, counting only entries that have a
// `device` entry and are not optical (sr*) or floppy (fd*) drives. Empty when
// there is no such disk. Reads only the directory tree; opens no device.
std::string physicalDrivePath(const std::string& sysBlock, int n);

}  // namespace vastrel
