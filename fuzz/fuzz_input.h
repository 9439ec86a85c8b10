// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile-disk fuzzer's input: how a byte string becomes the contents of a
// drive (sector 0, the seven sectors of the backup area below its first
// partition, a few more sectors anywhere, optional transfer faults) and a short
// script of keys, pointer moves, clicks and waits.
//
// Every read past the end of the input gives 0, so any byte string decodes, and
// 0 is always the plain choice (no fault, a zero sector, ...). In order:
//
//   byte      fault kind (Fault, value % 8; 6 and 7 mean none)
//   byte      fault target: sector 0, the index sector or slot 1..6 (value % 8:
//             0, 1, 2..7); for kWritesLeft, how many writes succeed (value % 8)
//   MBR       sector 0: a kind byte (MbrKind, value % 4) and its parameters
//   index     the index sector (first start - 3): IndexKind (% 8) + parameters
//   slot x6   slots 1..6 (index - 1 .. index - 6): SlotKind (% 8) + parameters
//   byte      n = value % 4 more sectors, each a u16 sector number (% drive
//             size; 0 is left alone), a selector byte and then an index recipe
//             (selector odd) or a slot recipe (even)
//   script    the rest, one op per step (at most kMostScriptSteps), see ScriptOp
//
// A start code (used by the MBR recipes) below 16 picks kSpecialStarts[code];
// otherwise two more bytes give a u16, and the start is that value % 2100.
// The area sectors are placed only where they lie on the drive above sector 0,
// whatever the start.
//
// InputBuilder writes such inputs; the seed corpus generator uses it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/keys.h"

namespace vastrel::fuzz {

inline constexpr std::int64_t kDriveSectors = 4096;
inline constexpr int kMostScriptSteps = 96;
inline constexpr int kMostExtraSectors = 3;
inline constexpr int kStartModulus = 2100;
inline constexpr int kWaitUnitMilliseconds = 3;  // one poll pass
// The longest input the format reads: the two fault bytes, the MBR, the index
// and the six slots each as a raw sector (a kind byte and 512 bytes, the
// longest recipe), the count of extra sectors, each with its number, its
// selector and a raw sector, and the longest script (two more bytes in each
// kPointer step). Bytes past it are never read.
inline constexpr std::size_t kRawRecipeBytes = 1 + 512;
inline constexpr std::size_t kLongestInput =
    2 + 8 * kRawRecipeBytes + 1 + kMostExtraSectors * (2 + 1 + kRawRecipeBytes) + 3 * kMostScriptSteps;

enum class Fault : std::uint8_t { kNone, kFailRead, kFailWrite, kShortRead, kShortWrite, kWritesLeft };
// Targets of a fault on one sector.
inline constexpr std::uint8_t kTargetSector0 = 0;
inline constexpr std::uint8_t kTargetIndex = 1;
inline constexpr std::uint8_t targetSlot(int slot) { return static_cast<std::uint8_t>(1 + slot); }

enum class MbrKind : std::uint8_t {
  kPlausible,   // start code, variation byte [+ 4 boot indicators + 4 type bytes]
  kRaw,         // 512 bytes
  kProtective,  // nothing: a GPT protective MBR (type 0xEE from sector 1)
  kBare,        // start code: all zero but for entry 1's start
};

// Variation byte of a plausible MBR: bit 0 set means 8 bytes follow (the boot
// indicators, then the type bytes, of entries 1..4); the whole byte also goes
// into the boot code, so that MBRs of different variations differ.
inline constexpr std::uint8_t kOverrideEntries = 1;

enum class IndexKind : std::uint8_t {
  kZero,
  kOurs,           // count byte: the signature, digit '0' + count % 7, descriptions of slots 1..6
  kOursAnyCount,   // byte 13 as given (any byte), descriptions
  kNearSignature,  // like kOurs, then byte (position % 13) XOR 0x20: a blank turns to 0, a letter's case flips
  kRaw,            // 512 bytes
  kOursRawText,    // the signature, then bytes 13..111 as given, zero after
  kPoke,           // zero but for one byte: u16 position (% 512), value
  kRandom,         // seed byte: pseudo-random bytes
};

enum class SlotKind : std::uint8_t {
  kZero,
  kCopyOfMbr,   // sector 0 as decoded
  kMbrAt,       // a plausible MBR: start code, variation byte [+ 8 bytes]
  kMbrShifted,  // a plausible MBR starting (int8) delta sectors from sector 0's start: delta, variation [+ 8]
  kRaw,         // 512 bytes
  kRandom,      // seed byte
  kPoke,        // u16 position, value
  kProtective,
};

inline constexpr std::array<std::uint32_t, 16> kSpecialStarts = {
    2048, 10, 9, 2049, 0, 1, 63, 11, 16, 2047, 0x80000000u, 0xFFFFFFFFu, 12, 19, 1024, 2,
};

// Script ops: the top three bits pick the group, the low five the entry.
enum class OpGroup : std::uint8_t {
  kKey,         // kKeyTable[low]
  kClick,       // left click (move, press, release) on kSpotTable[low]
  kHover,       // pointer to kSpotTable[low]
  kRightClick,  // right-button click on kSpotTable[low]
  kPointer,     // two more bytes x, y: pointer at (3x - 40, 2y - 20) with buttons (low % 8) - 1
  kPress,       // left button pressed on kSpotTable[low] and held
  kWait,        // (low + 1) * 8 ms
  kRawKey,      // one more byte c: the key typing c (low even) or of scan code c (low odd)
};
inline constexpr std::uint8_t op(OpGroup group, int low) {
  return static_cast<std::uint8_t>(static_cast<int>(group) << 5 | (low & 31));
}

struct Spot {
  int row = 0;
  int column = 0;
};

// The screen places a script goes to: the hot spots and their edges, the
// dialog, the stop area and places outside every hot spot.
inline constexpr std::array<Spot, 32> kSpotTable = {{
    {4, 33},  {6, 33},  {8, 33},  {10, 33}, {4, 41},  {6, 41},  {8, 41},  {10, 41},  // state, visibility
    {13, 5},  {13, 23}, {13, 53}, {15, 60}, {17, 60}, {19, 60}, {21, 60}, {23, 60},  // new backup, rows
    {13, 70}, {14, 30}, {14, 47}, {14, 40}, {12, 30}, {25, 70}, {25, 66}, {25, 65},  // dialog, stop area
    {25, 80}, {1, 1},   {19, 20}, {4, 40},  {4, 52},  {11, 33}, {24, 60}, {16, 40},  // elsewhere
}};
inline constexpr int kSpotStateRow4 = 0;
inline constexpr int kSpotVisibilityRow4 = 4;
inline constexpr int kSpotNewBackup = 8;
inline constexpr int spotBackupRow(int row) { return row == 13 ? 10 : 11 + (row - 15) / 2; }
inline constexpr int kSpotYes = 17;
inline constexpr int kSpotNo = 18;
inline constexpr int kSpotStopArea = 21;
inline constexpr int spotStateRow(int row) { return (row - 4) / 2; }
inline constexpr int spotVisibilityRow(int row) { return 4 + (row - 4) / 2; }

// The keys a script can press.
inline const std::array<Key, 32>& keyTable() {
  static constexpr std::array<Key, 32> table = {
      kSpaceKey,
      kEnterKey,
      kEscapeKey,
      Key::typed('J'),
      Key::typed('N'),
      Key::typed('j'),
      Key::typed('n'),
      kUpKey,
      kDownKey,
      kLeftKey,
      kRightKey,
      kSpaceKey,
      kEnterKey,
      kDownKey,
      kRightKey,
      kUpKey,
      kLeftKey,
      Key::typed('y'),
      Key::typed('Y'),
      Key::typed('a'),
      Key::typed('0'),
      kTabKey,
      kBackspaceKey,
      kCloseRequestKey,
      Key::extended('G'),
      Key::extended('O'),
      Key::extended('J'),
      Key::extended('N'),
      Key::extended('\x1b'),
      Key::typed('q'),
      Key::typed('\0'),
      Key::typed('\n'),
  };
  return table;
}
inline constexpr int kKeySpace = 0;
inline constexpr int kKeyEnter = 1;
inline constexpr int kKeyEscape = 2;
inline constexpr int kKeyUpperJ = 3;
inline constexpr int kKeyUpperN = 4;
inline constexpr int kKeyLowerJ = 5;
inline constexpr int kKeyLowerN = 6;
inline constexpr int kKeyUp = 7;
inline constexpr int kKeyDown = 8;
inline constexpr int kKeyLeft = 9;
inline constexpr int kKeyRight = 10;
inline constexpr int kKeyCloseRequest = 23;

// Writes inputs in the format above.
class InputBuilder {
 public:
  std::vector<std::uint8_t> bytes;

  InputBuilder& put(std::uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  InputBuilder& put16(std::uint16_t value) {
    put(static_cast<std::uint8_t>(value & 0xFF));
    return put(static_cast<std::uint8_t>(value >> 8));
  }
  InputBuilder& putSector(const std::array<std::uint8_t, 512>& sector) {
    bytes.insert(bytes.end(), sector.begin(), sector.end());
    return *this;
  }
  // A start code for any start: a special value or a u16 below kStartModulus.
  InputBuilder& start(std::uint32_t value) {
    for (std::size_t i = 0; i < kSpecialStarts.size(); ++i) {
      if (kSpecialStarts[i] == value) return put(static_cast<std::uint8_t>(i));
    }
    put(16);
    return put16(static_cast<std::uint16_t>(value % kStartModulus));
  }

  InputBuilder& fault(Fault kind, std::uint8_t target) { return put(static_cast<std::uint8_t>(kind)).put(target); }
  InputBuilder& noFault() { return fault(Fault::kNone, 0); }

  // Sector 0.
  InputBuilder& plausibleMbr(std::uint32_t firstStart, std::uint8_t variation = 0) {
    put(static_cast<std::uint8_t>(MbrKind::kPlausible)).start(firstStart);
    return put(static_cast<std::uint8_t>(variation & ~kOverrideEntries));
  }
  InputBuilder& plausibleMbr(std::uint32_t firstStart, std::uint8_t variation, const std::array<std::uint8_t, 4>& boot,
                             const std::array<std::uint8_t, 4>& types) {
    put(static_cast<std::uint8_t>(MbrKind::kPlausible)).start(firstStart);
    put(static_cast<std::uint8_t>(variation | kOverrideEntries));
    for (std::uint8_t b : boot) put(b);
    for (std::uint8_t t : types) put(t);
    return *this;
  }
  InputBuilder& rawMbr(const std::array<std::uint8_t, 512>& sector) {
    return put(static_cast<std::uint8_t>(MbrKind::kRaw)).putSector(sector);
  }
  InputBuilder& protectiveMbr() { return put(static_cast<std::uint8_t>(MbrKind::kProtective)); }
  InputBuilder& bareMbr(std::uint32_t firstStart) {
    return put(static_cast<std::uint8_t>(MbrKind::kBare)).start(firstStart);
  }

  // The index sector.
  InputBuilder& index(IndexKind kind) { return put(static_cast<std::uint8_t>(kind)); }
  InputBuilder& ourIndex(int count) { return index(IndexKind::kOurs).put(static_cast<std::uint8_t>(count)); }
  InputBuilder& ourIndexWithByte13(std::uint8_t value) { return index(IndexKind::kOursAnyCount).put(value); }
  InputBuilder& nearSignature(int count, int position) {
    return index(IndexKind::kNearSignature)
        .put(static_cast<std::uint8_t>(count))
        .put(static_cast<std::uint8_t>(position));
  }
  InputBuilder& ourIndexText(const std::array<std::uint8_t, 99>& text) {
    index(IndexKind::kOursRawText);
    for (std::uint8_t b : text) put(b);
    return *this;
  }
  InputBuilder& randomIndex(std::uint8_t seed) { return index(IndexKind::kRandom).put(seed); }

  // One slot (or an extra sector).
  InputBuilder& slot(SlotKind kind) { return put(static_cast<std::uint8_t>(kind)); }
  InputBuilder& zeroSlots(int count) {
    for (int i = 0; i < count; ++i) slot(SlotKind::kZero);
    return *this;
  }
  InputBuilder& slotMbrAt(std::uint32_t firstStart, std::uint8_t variation) {
    slot(SlotKind::kMbrAt).start(firstStart);
    return put(static_cast<std::uint8_t>(variation & ~kOverrideEntries));
  }
  InputBuilder& slotMbrShifted(int delta, std::uint8_t variation) {
    slot(SlotKind::kMbrShifted).put(static_cast<std::uint8_t>(static_cast<std::int8_t>(delta)));
    return put(static_cast<std::uint8_t>(variation & ~kOverrideEntries));
  }
  InputBuilder& slotPoke(std::uint16_t position, std::uint8_t value) {
    return slot(SlotKind::kPoke).put16(position).put(value);
  }
  InputBuilder& slotRandom(std::uint8_t seed) { return slot(SlotKind::kRandom).put(seed); }

  InputBuilder& extraSectors(int count) { return put(static_cast<std::uint8_t>(count)); }
  InputBuilder& extraSlotSector(std::uint16_t number) { return put16(number).put(0); }   // then a slot recipe
  InputBuilder& extraIndexSector(std::uint16_t number) { return put16(number).put(1); }  // then an index recipe

  // The script.
  InputBuilder& key(int entry) { return put(op(OpGroup::kKey, entry)); }
  InputBuilder& click(int spot) { return put(op(OpGroup::kClick, spot)); }
  InputBuilder& hover(int spot) { return put(op(OpGroup::kHover, spot)); }
  InputBuilder& rightClick(int spot) { return put(op(OpGroup::kRightClick, spot)); }
  InputBuilder& press(int spot) { return put(op(OpGroup::kPress, spot)); }
  InputBuilder& pointer(std::uint8_t x, std::uint8_t y, int buttons) {
    return put(op(OpGroup::kPointer, buttons + 1)).put(x).put(y);
  }
  InputBuilder& wait(int units) { return put(op(OpGroup::kWait, units - 1)); }  // 1..32 units
  InputBuilder& rawKey(std::uint8_t character, bool extended) {
    return put(op(OpGroup::kRawKey, extended ? 1 : 0)).put(character);
  }
};

}  // namespace vastrel::fuzz
