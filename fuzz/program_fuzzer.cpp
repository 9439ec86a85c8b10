// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile disks: the whole program, headless, on a drive whose sector 0, backup
// area and a few other sectors come from the fuzzer's input (format in
// fuzz_input.h), driven by a short script from the same input.
//
// Checked while it runs (abort() with a message on a violation):
//  - every transfer is of one whole sector of drive 0;
//  - a read or write of any sector but 0 falls in the seven sectors of the
//    backup area located from the MBR on the disk at that moment (first start
//    10..2048), and no sector but 0 is written while that MBR fails the start
//    check (start outside 1..2048); sector 1 may always be read (the GPT
//    header's place); where that area is neither usable nor empty, one read
//    from sector 0 of the whole drive looks for an area by its signature;
//  - nothing of the area but sector 1 is read and nothing of it is written
//    while another owns it: an entry of the MBR on the disk whose size is not
//    0 (whatever its type) covers one of its sectors, or sector 1 is a GPT
//    header ("EFI PART") or cannot be read;
//  - sector 0 receives a toggle of the MBR it holds (one hidden bit, never
//    that of a GPT protective entry 0xEE, or one boot indicator made active or
//    inactive; never while that MBR fails the start check) or the contents of
//    a slot that the index on the disk lists under a date and that ends in the
//    boot signature 0x55 0xAA (the index of the area below entry 1, or where
//    that is neither usable nor empty, of the one area found by its signature:
//    the signature, a count '0'..'6', every slot listed under a date ending in
//    0x55 0xAA, no entry covering it, no GPT);
//  - the index sector is written only into an area that is ours (signature) or
//    entirely empty (then exactly the signature, "0" and zeros), and is never
//    written to list a slot that does not hold sector 0 as the disk holds it;
//  - a slot is written only in an area that is ours, never while the index on
//    the disk lists it under a date (16 blanks are none: the slot is in
//    transit), and receives either sector 0 as it stands on the disk at that
//    moment (in the slot that the count on the disk makes next) or, in the
//    rotation of a full area, the table of the slot above it as it was before
//    the rotation (slot 1 first; slot 6 then takes sector 0);
//  - the rotation writes the index before each slot s it moves (and before
//    slot 6 takes sector 0), listing all six: slots 1 to s - 1 under the dates
//    of the tables they now hold, slot s in transit, slots s + 1 to 6 as
//    before; and at the end all six with the new date in slot 6; nothing but
//    these indexes and slots alternating, so that only the oldest backup is
//    ever unlisted;
//  - a backup runs to its end: the rotation's steps, the new slot, the index,
//    with no other write between them (without faults);
//  - the program ends with status 0 once the script has run dry and Esc keys
//    follow, or 1 when sector 0 could not be read at start-up;
//    ScriptExhausted (the program still waits) is a hang;
//  - before the program runs, the read-only listing of the same disk (with the
//    same read faults) writes nothing, reads only sectors 0 and 1 and the area, and
//    its facts agree with this file's own reading of the disk: the entries, the
//    area's state (refused inside an entry or below a GPT included) and count, the backups newest first
//    (those without 0x55 0xAA marked as damaged, those listed under 16 blanks
//    as in transit), and
//    differences that turn the current table into each backup's; its JSON parses back and its export names are made of
//    fixed text and digits.
//  - after the screen, up to three of the command line's actions (chosen by
//    the input's last bytes: --set-active, --hide, --unhide, --backup,
//    --restore, with --dry-run or --table-only) run on the disk as the screen
//    left it under the same checks: sector 0 receives an MBR whose boot
//    indicators are unchanged, 0x00 or 0x80 and whose type bytes differ from
//    those on the disk in the hidden bit alone (never a GPT protective
//    entry's), or a listed backup (with --table-only: its bytes 446..511
//    beside the disk's boot code); a dry run writes nothing; no step runs
//    after one that was refused or failed; without faults, the result's
//    "after" is sector 0 as the disk holds it.
// With transfer faults injected the checks allow what a failed or half-done
// write leaves behind; without faults they are exact (the new index sector
// byte for byte, the toggle against the MBR on the disk).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clock.h"
#include "fuzz_input.h"
#include "listing/disk_report.h"
#include "listing/export_files.h"
#include "listing/listing_json.h"
#include "listing/listing_text.h"
#include "program/actions.h"
#include "program/program.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/memory_drive.h"

namespace vastrel::fuzz {

// Set by the regression runner's -v: every decoded sector kind and transfer on stderr.
bool trace = false;

namespace {

using Bytes = std::array<std::uint8_t, kSectorSize>;

constexpr std::string_view kSignature = "Vastrel-2010 ";
constexpr int kCountDigit = 13;
constexpr int kMostBackups = 6;
constexpr std::int32_t kLowestAreaStart = 10;
constexpr std::int32_t kHighestStart = 2048;
constexpr int kBootIndicators[4] = {446, 462, 478, 494};
constexpr int kTypeBytes[4] = {450, 466, 482, 498};
constexpr int kFirstStartOffset = 454;
constexpr std::uint8_t kProtectiveType = 0xEE;
constexpr std::string_view kGptSignature = "EFI PART";
// The fixed clock below makes every new description this text.
constexpr std::string_view kDescription = "07-03-2010 00:05";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "program_fuzzer: invariant violated: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void note(const std::string& what) { std::fprintf(stderr, "  %s\n", what.c_str()); }

class FixedClock : public Clock {
 public:
  LocalDateTime now() override { return LocalDateTime{7, 3, 2010, 0, 5}; }
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  void fill(std::span<std::uint8_t> out) {
    for (std::uint8_t& b : out) b = byte();
  }
  bool done() const { return at_ >= size_; }
  std::size_t used() const { return at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void putLittleEndian32(Bytes& sector, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) sector[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int32_t firstStartOf(std::span<const std::uint8_t, kSectorSize> mbr) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | mbr[kFirstStartOffset + i];
  return static_cast<std::int32_t>(value);
}

std::uint32_t decodeStart(Reader& in) {
  const std::uint8_t code = in.byte();
  if (code < kSpecialStarts.size()) return kSpecialStarts[code];
  return in.u16() % kStartModulus;
}

// A typical disk's MBR with the given first start: NTFS active, a hidden FAT32,
// an extended partition and a Linux one; the variation byte tags the boot code.
Bytes plausibleMbr(Reader& in, std::uint32_t start) {
  Bytes mbr{};
  const std::uint8_t variation = in.byte();
  mbr[0] = 0xFA;
  mbr[1] = 0x33;
  mbr[2] = 0xC0;
  mbr[3] = variation;
  const std::uint8_t boot[4] = {0x80, 0, 0, 0};
  const std::uint8_t types[4] = {0x07, 0x1C, 0x0F, 0x83};
  const std::uint32_t starts[4] = {start, 8390656, 12584960, 33556480};
  const std::uint32_t counts[4] = {8388608, 4194304, 20971520, 0xFFFFFFFFu};
  for (int e = 0; e < 4; ++e) {
    mbr[kBootIndicators[e]] = boot[e];
    mbr[kTypeBytes[e]] = types[e];
    putLittleEndian32(mbr, kBootIndicators[e] + 8, starts[e]);
    putLittleEndian32(mbr, kBootIndicators[e] + 12, counts[e]);
  }
  if (variation & kOverrideEntries) {
    for (int e = 0; e < 4; ++e) mbr[kBootIndicators[e]] = in.byte();
    for (int e = 0; e < 4; ++e) mbr[kTypeBytes[e]] = in.byte();
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

Bytes protectiveMbr() {
  Bytes mbr{};
  mbr[kTypeBytes[0]] = 0xEE;
  putLittleEndian32(mbr, kFirstStartOffset, 1);
  putLittleEndian32(mbr, kFirstStartOffset + 4, 0xFFFFFFFFu);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

Bytes randomSector(std::uint8_t seed) {
  Bytes sector{};
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1u);
  for (std::uint8_t& b : sector) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return sector;
}

Bytes pokedSector(Reader& in) {
  Bytes sector{};
  const std::uint16_t position = in.u16() % kSectorSize;
  sector[position] = in.byte();
  return sector;
}

Bytes decodeMbr(Reader& in) {
  Bytes mbr{};
  switch (static_cast<MbrKind>(in.byte() % 4)) {
    case MbrKind::kPlausible:
      return plausibleMbr(in, decodeStart(in));
    case MbrKind::kRaw:
      in.fill(mbr);
      return mbr;
    case MbrKind::kProtective:
      return protectiveMbr();
    case MbrKind::kBare:
      putLittleEndian32(mbr, kFirstStartOffset, decodeStart(in));
      return mbr;
  }
  return mbr;
}

Bytes ourIndex(std::uint8_t byte13) {
  Bytes index{};
  std::copy(kSignature.begin(), kSignature.end(), index.begin());
  index[kCountDigit] = byte13;
  for (int slot = 1; slot <= kMostBackups; ++slot) {
    const std::string text = "1" + std::to_string(slot) + "-0" + std::to_string(slot) + "-2009 1" +
                             std::to_string(slot) + ":3" + std::to_string(slot);
    std::copy(text.begin(), text.end(), index.begin() + 16 * slot);
  }
  return index;
}

Bytes decodeIndex(Reader& in) {
  Bytes index{};
  const auto kind = static_cast<IndexKind>(in.byte() % 8);
  switch (kind) {
    case IndexKind::kZero:
      return index;
    case IndexKind::kOurs:
      return ourIndex(static_cast<std::uint8_t>('0' + in.byte() % 7));
    case IndexKind::kOursAnyCount:
      return ourIndex(in.byte());
    case IndexKind::kNearSignature: {
      index = ourIndex(static_cast<std::uint8_t>('0' + in.byte() % 7));
      index[in.byte() % kSignature.size()] ^= 0x20;
      return index;
    }
    case IndexKind::kRaw:
      in.fill(index);
      return index;
    case IndexKind::kOursRawText:
      std::copy(kSignature.begin(), kSignature.end(), index.begin());
      in.fill(std::span(index).subspan(kCountDigit, 112 - kCountDigit));
      return index;
    case IndexKind::kPoke:
      return pokedSector(in);
    case IndexKind::kRandom:
      return randomSector(in.byte());
  }
  return index;
}

Bytes decodeSlot(Reader& in, const Bytes& mbr) {
  Bytes slot{};
  switch (static_cast<SlotKind>(in.byte() % 8)) {
    case SlotKind::kZero:
      return slot;
    case SlotKind::kCopyOfMbr:
      return mbr;
    case SlotKind::kMbrAt:
      return plausibleMbr(in, decodeStart(in));
    case SlotKind::kMbrShifted: {
      const auto delta = static_cast<std::int8_t>(in.byte());
      return plausibleMbr(in, static_cast<std::uint32_t>(static_cast<std::int64_t>(firstStartOf(mbr)) + delta));
    }
    case SlotKind::kRaw:
      in.fill(slot);
      return slot;
    case SlotKind::kRandom:
      return randomSector(in.byte());
    case SlotKind::kPoke:
      return pokedSector(in);
    case SlotKind::kProtective:
      return protectiveMbr();
  }
  return slot;
}

bool isZero(std::span<const std::uint8_t, kSectorSize> sector) {
  for (std::uint8_t b : sector) {
    if (b != 0) return false;
  }
  return true;
}

bool hasBootSignature(std::span<const std::uint8_t, kSectorSize> sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

bool isOurs(std::span<const std::uint8_t, kSectorSize> index) {
  return std::equal(kSignature.begin(), kSignature.end(), index.begin());
}

// Slot k's description is 16 blanks: a rotation moves that slot, which holds
// no backup.
bool inTransit(std::span<const std::uint8_t, kSectorSize> index, int slot) {
  return std::all_of(index.begin() + 16 * slot, index.begin() + 16 * slot + 16,
                     [](std::uint8_t b) { return b == ' '; });
}

// The count byte 13 stands for 0..6 for a digit '0'..'6'; any other byte
// (-1 here) makes the area foreign.
int countOf(std::span<const std::uint8_t, kSectorSize> index) {
  const std::uint8_t digit = index[kCountDigit];
  return digit >= '0' && digit <= '0' + kMostBackups ? digit - '0' : -1;
}

bool same(std::span<const std::uint8_t, kSectorSize> a, std::span<const std::uint8_t, kSectorSize> b) {
  return std::equal(a.begin(), a.end(), b.begin());
}

// One toggle of `base`: exactly one hidden bit flipped, or one entry's boot
// indicator plus 128 (and, when that makes it exactly 0x80, every other one 0).
bool isOneToggleOf(std::span<const std::uint8_t, kSectorSize> base, std::span<const std::uint8_t, kSectorSize> data) {
  for (int e = 0; e < 4; ++e) {
    Bytes expected;
    std::copy(base.begin(), base.end(), expected.begin());
    expected[kTypeBytes[e]] ^= 0x10;
    if (base[kTypeBytes[e]] != kProtectiveType && same(expected, data)) return true;
    std::copy(base.begin(), base.end(), expected.begin());
    expected[kBootIndicators[e]] = static_cast<std::uint8_t>(expected[kBootIndicators[e]] + 128);
    if (expected[kBootIndicators[e]] == 0x80) {
      for (int other : kBootIndicators) expected[other] = 0;
      expected[kBootIndicators[e]] = 0x80;
    }
    if (same(expected, data)) return true;
  }
  return false;
}

// Any number of toggles of `base`: boot indicators anything, type bytes
// differing in the hidden bit only, every other byte the same.
bool isTogglesOf(std::span<const std::uint8_t, kSectorSize> base, std::span<const std::uint8_t, kSectorSize> data) {
  for (std::size_t i = 0; i < kSectorSize; ++i) {
    const bool boot = i == 446 || i == 462 || i == 478 || i == 494;
    const bool type = i == 450 || i == 466 || i == 482 || i == 498;
    if (boot) continue;
    if (type && base[i] == kProtectiveType && data[i] != kProtectiveType) return false;
    if (type ? ((base[i] ^ data[i]) & ~0x10) != 0 : base[i] != data[i]) return false;
  }
  return true;
}

// A memory drive that checks every transfer against what the disk holds at
// that moment, before it happens.
class WatchedDrive : public MemoryDrive {
 public:
  WatchedDrive() : MemoryDrive(kDriveSectors) {}

  // One drive serves every run (a fresh 2 MB drive per run costs more than the
  // run): back to all zeros, no faults, no log.
  void reset(bool faults) {
    std::memset(sector(0).data(), 0, bytes().size());
    failReads.clear();
    failWrites.clear();
    shortReads.clear();
    shortWrites.clear();
    writesLeft.reset();
    cannotOpen = false;
    actions_ = false;
    tableOnly_ = false;
    dryRun_ = false;
    log.clear();
    faults_ = faults;
    history_.clear();
    backup_ = Backup::kNone;
    rotation_.reset();
  }

  void startWatching() { history_.push_back(copyOf(0)); }
  // From here on the command line's actions run: sector 0 may also receive
  // their edits, and with table-only restores a backup's table alone.
  // A dry run reads where its steps would after the writes it keeps in
  // memory (the area a restored table points at): its reads are not held to
  // the MBR on the disk, and it may write nothing at all.
  void watchActions(bool tableOnly, bool dryRun) {
    actions_ = true;
    tableOnly_ = tableOnly;
    dryRun_ = dryRun;
  }
  int writes() const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const Transfer& t) { return t.write; }));
  }

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override {
    const std::int64_t first = sectorOf(drive, byteOffset, "read");
    if (into.empty() || into.size() % kSectorSize != 0) fail("a read of " + std::to_string(into.size()) + " bytes");
    const auto count = static_cast<std::int64_t>(into.size() / kSectorSize);
    const std::int64_t number = first;
    const bool search = first == 0 && count == std::min<std::int64_t>(65536, kDriveSectors);
    if (dryRun_) return MemoryDrive::readAt(drive, byteOffset, into);
    if (search && usableOrEmpty(currentArea())) fail("a search by signature where entry 1 gives an area");
    // The area whose backups the screen offers: below entry 1, or where that
    // gives none, the one found by its signature (a restore reads it).
    const Area area = currentArea();
    std::int64_t offered = area.located ? area.index : -1;
    if (!search && first + count - 1 > 1 && (!area.located || !usableOrEmpty(area))) {
      if (const std::vector<std::int64_t> found = foundAreas(); found.size() == 1) offered = found.front();
    }
    for (std::int64_t sector = first; sector < first + count && !search; ++sector) {
      if (sector == 0 || sector == 1) continue;
      // (The area found may lie where entry 1's start would put one, beyond
      // sector 2048.)
      if (offered >= 0 && (offered != area.index || !area.located) && sector >= offered - kMostBackups &&
          sector <= offered) {
        continue;
      }
      if (!area.located || sector < area.index - kMostBackups || sector > area.index) {
        fail("read of sector " + std::to_string(sector) + " outside sector 0 and the area (first start " +
             std::to_string(area.start) + ")");
      }
      if (area.owned) fail("read of sector " + std::to_string(sector) + " of an area another partition or a GPT owns");
    }
    Result<void> ok = MemoryDrive::readAt(drive, byteOffset, into);
    if (trace) note("read " + std::to_string(number) + (ok ? "" : " (failed)"));
    if (!ok) givenUp();
    return ok;
  }

  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override {
    const std::int64_t number = sectorOf(drive, byteOffset, "write");
    if (dryRun_) fail("a dry run writes sector " + std::to_string(number));
    if (from.size() != kSectorSize) fail("write of " + std::to_string(from.size()) + " bytes");
    checkWrite(number, from.first<kSectorSize>());
    Result<void> ok = MemoryDrive::writeAt(drive, byteOffset, from);
    if (trace) note("write " + std::to_string(number) + (ok ? "" : " (failed)"));
    if (!ok) givenUp();
    if (number == 0 && !same(history_.back(), sector(0))) history_.push_back(copyOf(0));
    return ok;
  }

  // At the end of the run: without faults no backup stops half-way.
  void finish() const {
    if (!faults_ && (backup_ != Backup::kNone || rotation_)) fail("the program ends in the middle of a backup");
  }

 private:
  struct Area {
    std::int32_t start = 0;
    std::int64_t index = 0;
    bool passesStartCheck = false;
    bool located = false;
    bool owned = false;  // by an entry that covers a sector of it, or by a GPT
  };

  // Where a backup below six stands between its writes: the new slot written
  // and the index still to come.
  enum class Backup { kNone, kIndexDue };

  // The rotation of a full area under way: the index sector and the slots'
  // tables as they were before it, how many slots have moved (slot k takes
  // slot k + 1's table, slot 6 the new backup) and how many of its indexes
  // were written.
  struct Rotation {
    Bytes index{};
    std::array<Bytes, kMostBackups + 1> tables{};  // tables[k]: slot k's
    int moved = 0;
    int indexes = 0;
  };

  // A transfer failed: a backup under way gives up there, writing nothing more.
  void givenUp() {
    backup_ = Backup::kNone;
    rotation_.reset();
  }

  // Another write than the next one of a backup: without faults, the backup
  // was left half-way; with faults, it was given up after a failed transfer.
  void noBackupUnderway(const std::string& what) {
    if (!faults_ && (backup_ != Backup::kNone || rotation_)) fail(what + " in the middle of a backup");
    backup_ = Backup::kNone;
    rotation_.reset();
  }

  Area currentArea() const {
    Area area;
    area.start = firstStartOf(sector(0));
    area.index = static_cast<std::int64_t>(area.start) - 3;
    area.passesStartCheck = area.start >= 1 && area.start <= kHighestStart;
    area.located = area.start >= kLowestAreaStart && area.start <= kHighestStart;
    area.owned = area.located && ownedByOthers(area.index);
    return area;
  }

  bool ownedByOthers(std::int64_t index) const {
    const auto mbr = sector(0);
    for (int e = 0; e < 4; ++e) {
      std::uint64_t start = 0, size = 0;
      for (int i = 3; i >= 0; --i) {
        start = start << 8 | mbr[kBootIndicators[e] + 8 + i];
        size = size << 8 | mbr[kBootIndicators[e] + 12 + i];
      }
      if (size == 0) continue;
      const std::uint64_t last = start + size - 1;
      if (start <= static_cast<std::uint64_t>(index) && last >= static_cast<std::uint64_t>(index - kMostBackups)) {
        return true;
      }
    }
    if (cannotOpen || failReads.contains(1) || shortReads.contains(1)) return true;
    return std::equal(kGptSignature.begin(), kGptSignature.end(), sector(1).begin());
  }

  // The area below entry 1 is one the program uses: ours or empty.
  bool usableOrEmpty(const Area& area) const {
    if (!area.located || area.owned) return false;
    const auto index = sector(area.index);
    if (isOurs(index)) return countOf(index) >= 0;
    if (!isZero(index)) return false;
    for (int slot = 1; slot <= kMostBackups; ++slot) {
      if (!isZero(sector(area.index - slot))) return false;
    }
    return true;
  }

 public:
  // Where the area below entry 1 is neither usable nor empty: the index
  // sectors of the areas of ours found by their signature and usable where
  // they lie (this file's own reading).
  std::vector<std::int64_t> foundAreas() const {
    if (usableOrEmpty(currentArea())) return {};
    std::vector<std::int64_t> found;
    for (std::int64_t index = 7; index <= std::min<std::int64_t>(65533, kDriveSectors - 1); ++index) {
      const auto candidate = sector(index);
      if (!isOurs(candidate) || countOf(candidate) < 0) continue;
      bool tables = true;
      for (int slot = 1; slot <= countOf(candidate); ++slot) {
        if (!inTransit(candidate, slot) && !hasBootSignature(sector(index - slot))) tables = false;
      }
      if (tables && !ownedByOthers(index)) found.push_back(index);
    }
    return found;
  }

 private:
  Bytes copyOf(std::int64_t number) const {
    Bytes copy;
    const auto bytes = sector(number);
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return copy;
  }

  static std::int64_t sectorOf(std::int32_t drive, std::int64_t byteOffset, const char* what) {
    if (drive != 0) fail(std::string(what) + " on drive " + std::to_string(drive));
    if (byteOffset < 0 || byteOffset % static_cast<std::int64_t>(kSectorSize) != 0) {
      fail(std::string(what) + " at byte offset " + std::to_string(byteOffset));
    }
    return byteOffset / static_cast<std::int64_t>(kSectorSize);
  }

  void checkWrite(std::int64_t number, std::span<const std::uint8_t, kSectorSize> data) {
    const Area area = currentArea();
    if (!area.passesStartCheck && number != 0) {
      fail("write of sector " + std::to_string(number) + " while the MBR on the disk has first start " +
           std::to_string(area.start));
    }
    if (number == 0) {
      noBackupUnderway("sector 0 is written");
      return checkMbrWrite(area, data);
    }
    if (area.located && area.owned && number >= area.index - kMostBackups && number <= area.index) {
      fail("write of sector " + std::to_string(number) + " into an area another partition or a GPT owns");
    }
    if (area.located && number == area.index) return checkIndexWrite(area, data);
    if (area.located && number >= area.index - kMostBackups && number < area.index) {
      return checkSlotWrite(area, number, data);
    }
    fail("write of sector " + std::to_string(number) + " outside sector 0 and the area (first start " +
         std::to_string(area.start) + ")");
  }

  void checkMbrWrite(const Area& area, std::span<const std::uint8_t, kSectorSize> data) const {
    const auto mbr = sector(0);
    if (area.passesStartCheck && (same(mbr, data) || isOneToggleOf(mbr, data))) return;
    if (actions_ && area.passesStartCheck && isEditOf(mbr, data)) return;
    if (faults_) {
      for (const Bytes& earlier : history_) {
        if (isTogglesOf(earlier, data)) return;
      }
    }
    // A restore: the contents of a slot the index on the disk lists, and
    // only of one that holds an MBR.
    if (!hasBootSignature(data)) fail("sector 0 receives a slot without the boot signature 0x55 0xAA");
    // The area whose backups the screen lists: below entry 1, or the one found.
    std::int64_t listing = area.located && !area.owned && isOurs(sector(area.index)) ? area.index : -1;
    if (const std::vector<std::int64_t> found = foundAreas(); found.size() == 1) listing = found.front();
    if (listing >= 0) {
      const int listed = std::min(countOf(sector(listing)), kMostBackups);
      for (int slot = 1; slot <= listed; ++slot) {
        if (inTransit(sector(listing), slot)) continue;
        const auto table = sector(listing - slot);
        if (same(table, data)) return;
        // A table-only restore: the backup's bytes 446..511, the disk's boot code.
        if (tableOnly_ && std::equal(data.begin(), data.begin() + 446, mbr.begin()) &&
            std::equal(data.begin() + 446, data.end(), table.begin() + 446)) {
          return;
        }
      }
    }
    fail("sector 0 receives neither a toggle of its MBR nor a listed backup");
  }

  void checkIndexWrite(const Area& area, std::span<const std::uint8_t, kSectorSize> data) {
    const auto index = sector(area.index);
    if (isZero(index)) {
      if (faults_ && isOurs(data) && countOf(data) >= 1 && countOf(data) <= kMostBackups) {
        // A backup after the initialisation's write failed: the program went
        // on as if the area were initialised.
        backup_ = Backup::kNone;
        return checkNewCount(area, data);
      }
      noBackupUnderway("an index sector is initialised");
      for (int slot = 1; slot <= kMostBackups; ++slot) {
        if (!isZero(sector(area.index - slot))) fail("the index of an area with a used slot is initialised");
      }
      Bytes initialised{};
      std::copy(kSignature.begin(), kSignature.end(), initialised.begin());
      initialised[kCountDigit] = '0';
      if (!same(initialised, data)) fail("an empty area's index is initialised with other bytes");
      return;
    }
    if (!isOurs(index) || countOf(index) < 0) fail("the index sector of a foreign area is written");
    if (!isOurs(data) || data[kCountDigit] < '0' || data[kCountDigit] > '0' + kMostBackups) {
      fail("an index sector without the signature or a count 0..6 is written");
    }
    if (rotation_ || countOf(index) >= kMostBackups) return checkRotationIndex(area, data);
    if (countOf(data) < 1) fail("an index listing no backup is written outside a rotation");
    if (!faults_ && backup_ != Backup::kIndexDue) fail("the index is written without a new slot just before it");
    backup_ = Backup::kNone;
    checkNewCount(area, data);
    if (!faults_) checkIndexBytes(index, data);
  }

  // An index the rotation writes, one before each slot s it moves (s = 1 to
  // 5) and one before slot 6 takes sector 0 (s = 6): all six listed, slots 1
  // to s - 1 holding the tables of the slots above them before the rotation,
  // under those slots' dates, slot s in transit, and slots s + 1 to 6 holding
  // their tables under their dates still. Then the last one: all six under
  // their dates, slot 6 holding sector 0 under the new one.
  void checkRotationIndex(const Area& area, std::span<const std::uint8_t, kSectorSize> data) {
    if (!rotation_) {
      noBackupUnderway("a rotation starts");
      Rotation rotation;
      std::copy_n(sector(area.index).begin(), kSectorSize, rotation.index.begin());
      for (int slot = 1; slot <= kMostBackups; ++slot) rotation.tables[slot] = copyOf(area.index - slot);
      rotation_ = rotation;
    }
    Rotation& rotation = *rotation_;
    if (rotation.indexes != rotation.moved) fail("a rotation writes its index twice without moving a slot");
    ++rotation.indexes;
    const int moving = rotation.moved + 1;  // 7: the last index
    if (countOf(data) != kMostBackups) fail("a rotation's index lists " + std::to_string(countOf(data)) + " slots");
    for (int slot = 1; slot <= kMostBackups; ++slot) {
      const std::string which = "a rotation's index with " + std::to_string(rotation.moved) +
                                " slots moved lists slot " + std::to_string(slot);
      if (slot == moving) {
        if (!inTransit(data, slot)) fail(which + " under a date while it moves");
        continue;
      }
      const bool moved = slot < moving;
      const bool newest = moved && slot == kMostBackups;
      const Bytes& table = newest ? history_.back() : rotation.tables[moved ? slot + 1 : slot];
      if (!same(sector(area.index - slot), table)) fail(which + ", which does not hold its table");
      for (int i = 0; i < 16; ++i) {
        const std::uint8_t date =
            newest ? static_cast<std::uint8_t>(kDescription[i]) : rotation.index[16 * (moved ? slot + 1 : slot) + i];
        if (data[16 * slot + i] != date) fail(which + " under another date");
      }
    }
    if (!faults_) checkRotationBytes(rotation.index, data, moving);
    if (moving > kMostBackups) rotation_.reset();
  }

  // The slot the new count lists must hold sector 0 already.
  void checkNewCount(const Area& area, std::span<const std::uint8_t, kSectorSize> data) const {
    const int count = countOf(data);
    if (!same(sector(area.index - count), sector(0))) {
      fail("the index is written to list slot " + std::to_string(count) + ", which does not hold sector 0");
    }
  }

  // Without faults the new index is the old one with the count one up and the
  // new description in its place.
  static void checkIndexBytes(std::span<const std::uint8_t, kSectorSize> old,
                              std::span<const std::uint8_t, kSectorSize> data) {
    const int count = countOf(old) + 1;
    if (countOf(data) != count) fail("the new index count is not one more than the old");
    Bytes expected;
    std::copy(old.begin(), old.end(), expected.begin());
    expected[kCountDigit] = static_cast<std::uint8_t>('0' + count);
    std::copy(kDescription.begin(), kDescription.end(), expected.begin() + 16 * count);
    for (std::size_t i = 0; i < kSectorSize; ++i) {
      if (data[i] != expected[i]) fail("index byte " + std::to_string(i) + " is written wrong");
    }
  }

  // Without faults, the rotation's index before slot `moving` moves is the old
  // one with the descriptions below that slot moved down one and that slot's
  // 16 blanks; its last one (`moving` 7) is the old one with bytes 16 to 495
  // moved down 16 and the new description in slot 6.
  static void checkRotationBytes(std::span<const std::uint8_t, kSectorSize> old,
                                 std::span<const std::uint8_t, kSectorSize> data, int moving) {
    for (std::size_t i = 0; i < kSectorSize; ++i) {
      std::uint8_t expected = old[i];
      if (moving > kMostBackups) {
        if (i >= 16 && i <= 495) expected = old[i + 16];
        if (i >= 16 * kMostBackups && i < 16 * kMostBackups + 16) expected = kDescription[i - 16 * kMostBackups];
      } else if (i >= 16 && i < 16 * static_cast<std::size_t>(moving)) {
        expected = old[i + 16];
      } else if (i >= 16 * static_cast<std::size_t>(moving) && i < 16 * static_cast<std::size_t>(moving) + 16) {
        expected = ' ';
      }
      if (data[i] != expected) fail("rotation index byte " + std::to_string(i) + " is written wrong");
    }
  }

  void checkSlotWrite(const Area& area, std::int64_t number, std::span<const std::uint8_t, kSectorSize> data) {
    const auto index = sector(area.index);
    bool ours = isOurs(index);
    if (!ours && faults_ && isZero(index)) {
      // The initialisation's write failed; the program goes on as if it had
      // not. The area must still be entirely empty.
      ours = true;
      for (int slot = 1; slot <= kMostBackups; ++slot) ours = ours && isZero(sector(area.index - slot));
    }
    if (isOurs(index) && countOf(index) < 0) ours = false;
    if (!ours) fail("slot sector " + std::to_string(number) + " of an area that is not ours is written");
    const int count = isOurs(index) ? countOf(index) : 0;
    const int slot = static_cast<int>(area.index - number);
    // Whatever the step: a slot that the index on the disk lists under a date
    // keeps its table, or a cut just after this write would leave that date
    // naming another one.
    if (slot <= count && !inTransit(index, slot) && !same(sector(number), data)) {
      fail("slot " + std::to_string(slot) + " is overwritten while the index lists it");
    }
    if (rotation_) {
      // The rotation: the slots move one by one from slot 1 up, each taking
      // the table of the slot above it, right after the index that lists it
      // in transit; slot 6 takes sector 0.
      if (slot != rotation_->moved + 1 || rotation_->indexes != slot) {
        fail("the rotation writes slot " + std::to_string(slot) + " out of order");
      }
      const Bytes& table = slot == kMostBackups ? copyOf(0) : rotation_->tables[slot + 1];
      if (!same(table, data)) fail("the rotation writes slot " + std::to_string(slot) + " with another table");
      rotation_->moved = slot;
      return;
    }
    if (count >= kMostBackups) fail("a slot of a full area is written before its index lists it in transit");
    const std::int64_t next = area.index - (count + 1);
    if (number != next || !same(sector(0), data)) {
      fail("slot sector " + std::to_string(number) + " (next slot " + std::to_string(next) +
           ") receives other than sector 0");
    }
    if (!faults_ && backup_ != Backup::kNone) fail("a new slot is written in the middle of a backup");
    backup_ = Backup::kIndexDue;
  }

  // An edit the actions make of `base`: boot indicators unchanged, 0x00 or
  // 0x80, type bytes differing in the hidden bit alone (a protective entry
  // never hidden), every other byte the same.
  static bool isEditOf(std::span<const std::uint8_t, kSectorSize> base,
                       std::span<const std::uint8_t, kSectorSize> data) {
    if (!isTogglesOf(base, data)) return false;
    for (const int boot : kBootIndicators) {
      if (data[boot] != base[boot] && data[boot] != 0x00 && data[boot] != 0x80) return false;
    }
    return true;
  }

  bool faults_ = false;
  bool actions_ = false;
  bool tableOnly_ = false;
  bool dryRun_ = false;
  std::vector<Bytes> history_;  // every MBR sector 0 held during the run
  Backup backup_ = Backup::kNone;
  std::optional<Rotation> rotation_;
};

void decodeScript(Reader& in, HeadlessDisplay& display) {
  const auto& keys = keyTable();
  int lastX = 0;
  int lastY = 0;
  for (int step = 0; step < kMostScriptSteps && !in.done(); ++step) {
    const std::uint8_t code = in.byte();
    const int low = code & 31;
    const Spot spot = kSpotTable[static_cast<std::size_t>(low)];
    const int x = (spot.column - 1) * kCellWidth + kCellWidth / 2;
    const int y = (spot.row - 1) * kCellHeight + kCellHeight / 2;
    switch (static_cast<OpGroup>(code >> 5)) {
      case OpGroup::kKey:
        display.key(keys[static_cast<std::size_t>(low)]);
        break;
      case OpGroup::kClick:
        display.click(spot.row, spot.column);
        lastX = x;
        lastY = y;
        break;
      case OpGroup::kHover:
        display.hover(spot.row, spot.column);
        lastX = x;
        lastY = y;
        break;
      case OpGroup::kRightClick:
        display.click(spot.row, spot.column, 2);
        lastX = x;
        lastY = y;
        break;
      case OpGroup::kPointer: {
        lastX = 3 * in.byte() - 40;
        lastY = 2 * in.byte() - 20;
        display.pointerAt(lastX, lastY, low % 8 - 1);
        break;
      }
      case OpGroup::kPress:
        display.pointerAt(x, y, 0);
        display.pointerAt(x, y, 1);
        lastX = x;
        lastY = y;
        break;
      case OpGroup::kWait:
        display.wait((low + 1) * kWaitUnitMilliseconds);
        break;
      case OpGroup::kRawKey: {
        const char c = static_cast<char>(in.byte());
        display.key(low % 2 == 0 ? Key::typed(c) : Key::extended(c));
        break;
      }
    }
  }
  // Whatever the script left pressed is let go, and the pointer stays put.
  display.pointerAt(lastX, lastY, 0);
}

// Where a listed field lives in an entry, and how wide it is.
struct FieldPlace {
  int offset;
  int width;
};
FieldPlace placeOf(EntryField field) {
  switch (field) {
    case EntryField::kBootIndicator:
      return {0, 1};
    case EntryField::kFirstChs:
      return {1, 3};
    case EntryField::kType:
      return {4, 1};
    case EntryField::kLastChs:
      return {5, 3};
    case EntryField::kStart:
      return {8, 4};
    case EntryField::kSectors:
      return {12, 4};
  }
  fail("a difference names no field");
}

// The first entry (1..4) with a size (whatever its type) that covers a sector
// of the area whose index sector is `index`, or 0.
int entryCovering(const Bytes& mbr, std::int64_t index) {
  for (int e = 0; e < 4; ++e) {
    std::uint64_t start = 0, size = 0;
    for (int i = 3; i >= 0; --i) {
      start = start << 8 | mbr[kBootIndicators[e] + 8 + i];
      size = size << 8 | mbr[kBootIndicators[e] + 12 + i];
    }
    if (size == 0) continue;
    if (start <= static_cast<std::uint64_t>(index) &&
        start + size - 1 >= static_cast<std::uint64_t>(index - kMostBackups)) {
      return e + 1;
    }
  }
  return 0;
}

// The listing of the disk as it stands, on a copy with the same read faults.
void checkListing(const WatchedDrive& drive) {
  static MemoryDrive copy(kDriveSectors);
  std::memcpy(copy.sector(0).data(), drive.bytes().data(), drive.bytes().size());
  copy.failReads = drive.failReads;
  copy.shortReads = drive.shortReads;
  copy.cannotOpen = false;
  copy.log.clear();
  const auto readable = [&](std::int64_t number) {
    return !copy.failReads.contains(number) && !copy.shortReads.contains(number);
  };
  const Bytes mbr = [&] {
    Bytes b;
    std::copy_n(drive.sector(0).begin(), kSectorSize, b.begin());
    return b;
  }();

  const Result<DiskReport> report = readDiskReport(copy, DiskFacts{"fuzzed", 512, kDriveSectors * 512, {}});
  const std::int32_t start = firstStartOf(mbr);
  const std::int64_t index = static_cast<std::int64_t>(start) - 3;
  for (const MemoryDrive::Transfer& t : copy.log) {
    if (t.write) fail("the listing writes sector " + std::to_string(t.sector));
    const bool search = t.sector == 0 && t.count == kDriveSectors;
    const bool inArea = start >= kLowestAreaStart && start <= kHighestStart && t.sector >= index - kMostBackups &&
                        t.sector + t.count - 1 <= index;
    if (!search && !(t.sector <= 1 && t.count == 1) && !inArea) {
      fail("the listing reads sector " + std::to_string(t.sector));
    }
  }
  if (!report) {
    if (readable(0)) fail("the listing finds sector 0 unreadable");
    return;
  }
  if (!readable(0)) fail("the listing reads an unreadable sector 0");
  if (!same(report->mbr, mbr)) fail("the listing's MBR is not sector 0");
  for (int e = 0; e < 4; ++e) {
    const EntryReport& entry = report->entries[static_cast<std::size_t>(e)];
    if (entry.number.value() != e + 1 || entry.bootIndicator != mbr[kBootIndicators[e]] ||
        entry.active != (mbr[kBootIndicators[e]] == 0x80) || entry.type != mbr[kTypeBytes[e]] ||
        entry.hidden != ((mbr[kTypeBytes[e]] & 0x10) != 0)) {
      fail("the listing's entry " + std::to_string(e + 1) + " is not the MBR's");
    }
  }

  // This file's own reading of the area.
  AreaState state = AreaState::kUsable;
  int count = 0;
  const auto sectorAt = [&](std::int64_t number) { return copy.sector(number); };
  if (start == 0) {
    state = AreaState::kNoFirstPartition;
  } else if (start < 1 || start > kHighestStart) {
    state = AreaState::kBadFirstStart;
  } else if (start < kLowestAreaStart) {
    state = AreaState::kNoRoom;
  } else if (const int owner = entryCovering(mbr, index); owner != 0) {
    state = AreaState::kInsidePartition;
    if ((report->area.entryHolding ? report->area.entryHolding->value() : 0) != owner)
      fail("the listing names another entry as the area's owner");
  } else if (!readable(1)) {
    state = AreaState::kUnreadable;
  } else if (std::equal(kGptSignature.begin(), kGptSignature.end(), sectorAt(1).begin())) {
    state = AreaState::kGpt;
  } else if (!readable(index)) {
    state = AreaState::kUnreadable;
  } else if (isZero(sectorAt(index))) {
    state = AreaState::kEmpty;
    for (int slot = 1; slot <= kMostBackups; ++slot) {
      if (!readable(index - slot)) {
        state = AreaState::kUnreadable;
        break;
      }
      if (!isZero(sectorAt(index - slot))) state = AreaState::kForeign;
    }
  } else if (!isOurs(sectorAt(index)) || countOf(sectorAt(index)) < 0) {
    state = AreaState::kForeign;
  } else {
    count = countOf(sectorAt(index));
  }
  // Where that area is neither usable nor empty (and not below a GPT or
  // unreadable), one found by its signature is listed in its place.
  std::int64_t listedIndex = index;
  const bool searched = state == AreaState::kNoFirstPartition || state == AreaState::kBadFirstStart ||
                        state == AreaState::kNoRoom || state == AreaState::kInsidePartition ||
                        state == AreaState::kForeign;
  if (searched && readable(1) && !copy.failReads.contains(0) && !copy.shortReads.contains(0)) {
    const std::vector<std::int64_t> found = drive.foundAreas();
    bool foundReadable = true;
    for (std::int64_t s = 0; s < kDriveSectors; ++s) foundReadable = foundReadable && readable(s);
    if (found.size() == 1 && foundReadable) {
      state = AreaState::kFound;
      listedIndex = found.front();
      count = countOf(sectorAt(listedIndex));
    }
    if (foundReadable && report->area.foundBySignature != std::vector<std::int32_t>(found.begin(), found.end())) {
      fail("the listing finds other areas by their signature");
    }
  }
  if (report->area.state != state) {
    fail("the listing says the area is " + std::string(areaStateWord(report->area.state)) + ", not " +
         std::string(areaStateWord(state)));
  }
  if (report->area.count() != count || static_cast<int>(report->backups.size()) != count) {
    fail("the listing counts " + std::to_string(report->backups.size()) + " backups, not " + std::to_string(count));
  }
  for (int i = 0; i < count; ++i) {
    const BackupReport& backup = report->backups[static_cast<std::size_t>(i)];
    const int slot = count - i;
    if (backup.slot.value() != slot || backup.sector != listedIndex - slot)
      fail("the listing's backups are not newest first");
    if (backup.inTransit != inTransit(sectorAt(listedIndex), slot)) {
      fail("the listing misjudges whether slot " + std::to_string(slot) + " is in transit");
    }
    if (backup.readable != readable(listedIndex - slot)) fail("the listing misjudges whether a slot can be read");
    if (!backup.readable) continue;
    const auto contents = sectorAt(listedIndex - slot);
    if (!same(backup.contents, contents) || backup.identical != same(contents, mbr)) {
      fail("the listing's backup " + std::to_string(slot) + " is not its slot");
    }
    if (backup.damaged == hasBootSignature(contents)) {
      fail("the listing misjudges whether backup " + std::to_string(slot) + " is damaged");
    }
    // The differences turn the current table into the backup's, field by field.
    Bytes table = mbr;
    for (const Difference& d : backup.differences) {
      const FieldPlace place = placeOf(d.field);
      const int at = 446 + 16 * (d.entry.value() - 1) + place.offset;
      std::uint32_t was = 0;
      for (int b = place.width - 1; b >= 0; --b) was = was << 8 | table[at + b];
      if (was != d.from || d.from == d.to) fail("a difference's from is not the current value");
      for (int b = 0; b < place.width; ++b) table[at + b] = static_cast<std::uint8_t>(d.to >> (8 * b));
    }
    if (!std::equal(table.begin() + 446, table.begin() + 510, contents.begin() + 446)) {
      fail("the differences of backup " + std::to_string(slot) + " do not make its table");
    }
  }

  const nlohmann::json json = nlohmann::json::parse(listingJson(*report), nullptr, false);
  if (json.is_discarded() || json["backups"].size() != report->backups.size()) fail("the listing's JSON");
  if (listingText(*report).empty()) fail("no listing text");
  for (const ExportFile& file : exportFiles(*report)) {
    for (const char c : file.name) {
      if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && c != '-' && c != '.') {
        fail("an export name holds '" + std::string(1, c) + "'");
      }
    }
  }
}

// The command line's actions on the disk as the screen left it: up to three,
// chosen by the input's last bytes, through the steps the programs run.
void checkActions(WatchedDrive& drive, const std::uint8_t* data, std::size_t size, bool faults) {
  const auto fromEnd = [&](std::size_t back) { return back < size ? data[size - 1 - back] : std::uint8_t{0}; };
  const std::uint8_t choice = fromEnd(0);
  ActionCall call;
  call.dryRun = (choice & 0x80) != 0;
  call.tableOnly = (choice & 0x40) != 0;
  for (int i = 0; i < 1 + choice % 3; ++i) {
    const std::uint8_t b = fromEnd(1 + static_cast<std::size_t>(i));
    const int n = b / 5;
    switch (b % 5) {
      case 0:
        call.actions.push_back(ActionRequest{ActionKind::kSetActive, n % 5, {}});
        break;
      case 1:
        call.actions.push_back(ActionRequest{ActionKind::kHide, 1 + n % 4, {}});
        break;
      case 2:
        call.actions.push_back(ActionRequest{ActionKind::kUnhide, 1 + n % 4, {}});
        break;
      case 3:
        call.actions.push_back(ActionRequest{ActionKind::kBackup, 0, {}});
        break;
      default:
        call.actions.push_back(ActionRequest{ActionKind::kRestore, 1 + n % kMostBackups, {}});
        break;
    }
  }
  if (trace) {
    std::string asked = call.dryRun ? "--dry-run" : "";
    if (call.tableOnly) asked += " --table-only";
    for (const ActionRequest& action : call.actions) asked += " " + actionOption(action);
    note("the actions:" + asked);
  }
  const Result<Sector> sector0 = readSector(drive, 0);
  if (!sector0) return;
  drive.watchActions(call.tableOnly, call.dryRun);
  const int writesBefore = drive.writes();
  FixedClock clock;
  const ActionHelpers helpers{.readFile = {}, .confirm = [](const std::string&) { return true; }, .reasonOf = {}};
  const ActionReport report = carryOutActions(drive, clock, Mbr(*sector0), call, helpers);
  if (trace) {
    for (const StepReport& step : report.steps) {
      note(actionOption(step.action) + ": " + std::string(stepOutcomeWord(step.outcome)) + " " + step.reason);
    }
  }
  if (call.dryRun && drive.writes() != writesBefore) fail("a dry run writes");
  bool ended = false;
  for (const StepReport& step : report.steps) {
    if (ended && step.outcome != StepOutcome::kNotRun) fail("a step runs after one that was refused or failed");
    if (!ended && step.outcome == StepOutcome::kNotRun) fail("a step is not run though none before it failed");
    if (call.dryRun && step.outcome == StepOutcome::kDone) fail("a dry run's step is done");
    ended = ended || step.outcome == StepOutcome::kRefused || step.outcome == StepOutcome::kFailed;
  }
  if (!faults && !call.dryRun && !same(report.after, drive.sector(0))) fail("the actions' result is not sector 0");
  if (nlohmann::json::parse(actionJson(report), nullptr, false).is_discarded()) fail("the actions' JSON");
}

void runOne(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const auto fault = static_cast<Fault>(in.byte() % 8);
  const std::uint8_t target = in.byte();
  const bool faults = fault != Fault::kNone && static_cast<int>(fault) <= static_cast<int>(Fault::kWritesLeft);

  static WatchedDrive drive;
  drive.reset(faults);
  const Bytes mbr = decodeMbr(in);
  const std::int32_t start = firstStartOf(mbr);
  const std::int64_t index = static_cast<std::int64_t>(start) - 3;
  const auto place = [&](std::int64_t number, const Bytes& contents) {
    if (number < 1 || number >= kDriveSectors) return;
    std::copy(contents.begin(), contents.end(), drive.sector(number).begin());
  };
  place(index, decodeIndex(in));
  for (int slot = 1; slot <= kMostBackups; ++slot) place(index - slot, decodeSlot(in, mbr));
  const int extras = in.byte() % (kMostExtraSectors + 1);
  for (int i = 0; i < extras; ++i) {
    const std::int64_t number = in.u16() % kDriveSectors;
    place(number, in.byte() % 2 == 1 ? decodeIndex(in) : decodeSlot(in, mbr));
  }
  std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
  if (trace)
    note("first start " + std::to_string(start) + ", fault " + std::to_string(static_cast<int>(fault)) + " target " +
         std::to_string(target));

  if (faults) {
    const std::int64_t sector = target % 8 == 0 ? 0 : index - (target % 8 - 1);
    switch (fault) {
      case Fault::kFailRead:
        drive.failReads.insert(sector);
        break;
      case Fault::kFailWrite:
        drive.failWrites.insert(sector);
        break;
      case Fault::kShortRead:
        drive.shortReads.insert(sector);
        break;
      case Fault::kShortWrite:
        drive.shortWrites.insert(sector);
        break;
      case Fault::kWritesLeft:
        drive.writesLeft = target % 8;
        break;
      case Fault::kNone:
        break;
    }
  }

  checkListing(drive);

  HeadlessDisplay display;
  decodeScript(in, display);
  if (in.used() > kLongestInput) fail("the input format read " + std::to_string(in.used()) + " bytes");
  FixedClock clock;
  TextScreen screen(display);
  Session session{screen, drive, clock};
  drive.startWatching();

  int status = -1;
  try {
    status = runProgram(session);
  } catch (const ScriptExhausted& hang) {
    fail(std::string("the program does not end: ") + hang.what());
  } catch (const std::exception& e) {
    fail(std::string("the program throws: ") + e.what());
  }
  // The start-up read of sector 0 is the program's first transfer.
  const bool unreadableAtStart = !drive.log.empty() && drive.log.front() == MemoryDrive::Transfer{false, 0, false};
  const int expected = unreadableAtStart ? kUnreadableDriveStatus : 0;
  if (status != expected)
    fail("the program ends with status " + std::to_string(status) + " instead of " + std::to_string(expected));
  drive.finish();
  checkActions(drive, data, size, faults);
  drive.finish();
  if (trace) {
    for (int row = 1; row <= kRows; ++row) {
      std::string text;
      for (int column = 1; column <= kColumns; ++column) {
        const std::uint8_t c = display.shown()[static_cast<std::size_t>((row - 1) * kColumns + column - 1)].character;
        text.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
      }
      note("|" + text + "|");
    }
  }
  if (trace)
    note("ended at virtual time " + std::to_string(display.now()) + " ms after " + std::to_string(drive.log.size()) +
         " transfers");
}

}  // namespace
}  // namespace vastrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vastrel::fuzz::runOne(data, size);
  return 0;
}
