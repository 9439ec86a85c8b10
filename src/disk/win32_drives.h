// Windows back end for sector access: \\.\PhysicalDriveN and disk image files.
#pragma once

#include <string>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel {

// Drive n is devicePaths[n]; any other drive number cannot be opened.
class Win32Drives : public RawDrives {
 public:
  explicit Win32Drives(std::vector<std::string> devicePaths);
  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override;
  bool writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t, kSectorSize> from) override;

 private:
  std::vector<std::string> devicePaths_;
};

// The device path of physical drive n: "\\.\PhysicalDrive" followed by n in
// decimal, no leading zeros ("\\.\PhysicalDrive0" for drive 0).
std::string physicalDrivePath(int n);

// The two halves of a byte offset as the positioning call takes them.
struct OffsetHalves {
  std::uint32_t low = 0;
  std::int32_t high = 0;
  bool operator==(const OffsetHalves&) const = default;
};
OffsetHalves splitOffset(std::int64_t byteOffset);

}  // namespace vastrel
