// SPDX-License-Identifier: GPL-3.0-or-later
// The master boot record as far as this program uses it.
#pragma once

#include <cstdint>

#include "core/sector.h"

namespace vastrel {

// The disk signature, 32 bits little-endian, which the BIOS reports for its drives.
inline constexpr int kDiskSignatureOffset = 440;
inline constexpr int kDiskSignatureSize = 4;       // 440..443, inside the boot code
inline constexpr int kPartitionTableOffset = 446;  // entry n at 446 + 16 (n - 1)
inline constexpr int kPartitionEntrySize = 16;
inline constexpr int kPartitionEntries = 4;
inline constexpr int kBootIndicatorOffset = 0;  // within an entry
inline constexpr int kFirstChsOffset = 1;       // CHS address of the first sector, 3 bytes
inline constexpr int kTypeOffset = 4;
inline constexpr int kLastChsOffset = 5;  // CHS address of the last sector, 3 bytes
inline constexpr int kChsSize = 3;
inline constexpr int kStartSectorOffset = 8;
inline constexpr int kSectorCountOffset = 12;
inline constexpr int kFirstPartitionStartOffset = kPartitionTableOffset + kStartSectorOffset;  // 454..457

inline constexpr int kBootCodeSize = kPartitionTableOffset;  // bytes 0..445
inline constexpr int kBootSignatureOffset = 510;             // 0x55 0xAA, 510..511
inline constexpr int kBootSignatureSize = 2;
inline constexpr std::uint8_t kBootSignature[kBootSignatureSize] = {0x55, 0xAA};

inline constexpr std::uint8_t kActive = 0x80;
inline constexpr std::uint8_t kHiddenBit = 0x10;
inline constexpr std::uint8_t kGptProtectiveType = 0xEE;  // the entry that covers a GPT disk

inline constexpr int entryOffset(int entry) { return kPartitionTableOffset + kPartitionEntrySize * (entry - 1); }

std::uint32_t readLittleEndian32(const Sector& sector, int offset);
// True when bytes 510..511 hold 0x55 0xAA, as every MBR does.
bool hasBootSignature(const Sector& sector);

}  // namespace vastrel
