// The backup area below the first partition: the index sector at the first
// partition start minus 3, and six slots below it (slot k at index - k).
#pragma once

#include <string_view>

namespace vastrel {

struct Program;

inline constexpr std::string_view kIndexSignature = "Vastrel-2010 ";  // bytes 0..12
inline constexpr int kCountDigitOffset = 13;
inline constexpr int kDescriptionSize = 16;  // slot k's description at 16k
inline constexpr int kMaxBackups = 6;
inline constexpr int kLowestUsableIndexSector = 7;

inline constexpr int descriptionOffset(int slot) { return kDescriptionSize * slot; }

void prepareBackupArea(Program& program);

}  // namespace vastrel
