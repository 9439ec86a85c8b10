// Moving one 512-byte sector between drive 0 and the sector buffer.
#pragma once

#include <cstdint>

namespace vastrel {

struct Program;

inline constexpr std::int32_t kDrive0 = 0;

// True when the whole sector moved. A failed read leaves the sector buffer as
// it was; a negative sector number moves nothing.
bool readSector(Program& program, std::int32_t drive, std::int64_t sector);
bool writeSector(Program& program, std::int32_t drive, std::int64_t sector);

}  // namespace vastrel

#include <string_view>

namespace vastrel {

// What the user is told when an action's transfer failed.
inline constexpr std::string_view kReadFailedMessage = "Lezen mislukt.";
inline constexpr std::string_view kWriteFailedMessage = "Schrijven mislukt.";

}  // namespace vastrel
