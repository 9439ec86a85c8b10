#include "disk/sector_access.h"

#include "driver/program.h"

namespace vastrel {

namespace {
constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);
}

bool readSector(Program& program, std::int32_t drive, std::int64_t sector) {
  if (sector < 0) return false;
  // Read into a scratch sector so that a failed or short read leaves the
  // sector buffer exactly as it was.
  Sector scratch{};
  if (!program.drives.readAt(drive, sector * kSectorBytes, scratch)) return false;
  program.sectorBuffer = scratch;
  return true;
}

bool writeSector(Program& program, std::int32_t drive, std::int64_t sector) {
  if (sector < 0) return false;
  return program.drives.writeAt(drive, sector * kSectorBytes, program.sectorBuffer);
}

}  // namespace vastrel
