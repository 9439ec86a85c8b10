// SPDX-License-Identifier: GPL-3.0-or-later
// A drive that judges every write before it reaches the memory drive beneath:
// only sector 0 and the seven sectors of the backup area that the MBR then on
// the disk locates may be written; sector 0 only with a toggle of the MBR on
// the disk or a copy of a listed backup that ends in 0x55 0xAA (listed in
// that area, or where entry 1 gives none, in the one found by its
// signature); a slot only
// with a copy of sector 0 as it stood at some moment, and never while the
// index on the disk lists it under a date (a cut just after would leave that
// date naming another table); the index sector only with an initialised index
// (over an empty area) or a signed one that lists every slot under the date
// of the table it holds or in transit (16 blanks: no backup), at most one
// date being new (the backup being made, listing a copy of sector 0), and
// that still lists every backup of the index it replaces but at most the
// oldest. It keeps the history of sector 0 and the table saved under every
// date it has seen listed, for those rules. Every write is one whole sector of
// the drive; on a drive of 4096-byte sectors its bytes after the first 512
// are sector 0's as it holds them (sector 0, a slot) or zeros (the index).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk/raw_drives.h"
#include "program/program.h"
#include "proof/disk_reading.h"
#include "support/memory_drive.h"

namespace vastrel::proof {

class WatchedDrive : public testing::ForwardingDrive {
 public:
  // Watches from the drive's present contents on: what sector 0 holds now is
  // its first known state.
  explicit WatchedDrive(MemoryDrive& drive);

  // Declares an MBR that stood on sector 0 before watching began (what the
  // backups laid out by a test were copied from).
  void addEarlierSectorZero(const Sector& mbr) { history_.insert(mbr); }
  // True when sector 0 held these bytes at some known moment.
  bool wasSectorZero(const Sector& sector) const { return history_.contains(sector); }
  std::size_t sectorZeroStates() const { return history_.size(); }

  // One write as judged before it went to the disk. A write of sector 0 that
  // both has a toggle's shape and copies a listed backup is a kRestore with
  // toggleShaped set: which one it was, only the activated span tells.
  // kIndexUpdate lists a new backup; kIndexStep only backups listed before
  // (the steps of a rotation, each listing the slot it moves in transit).
  enum class Kind { kToggle, kRestore, kSlotCopy, kIndexInit, kIndexUpdate, kIndexStep, kRefused };
  struct Write {
    Kind kind = Kind::kRefused;
    std::int64_t sector = 0;
    bool succeeded = false;
    // Reported as done, and the sector holds the data: not a write that a
    // drive dropped (acknowledged and never made).
    bool kept = false;
    Sector data{};
    Sector sectorZeroBefore{};     // the MBR on the disk when it was written
    bool toggleShaped = false;     // sector 0: only boot indicators and hidden bits changed
    std::vector<int> listedSlots;  // sector 0: the listed slots that hold the written data
    int listedCount = 0;           // kRestore: the count the index listed then
  };
  // The writes since the last call, oldest first.
  std::vector<Write> takeWrites();

  // Rules broken so far, in order; empty while every write kept them.
  const std::vector<std::string>& violations() const { return violations_; }
  // Transfers so far, reads and writes (successful or not).
  std::uint64_t transfers() const { return transfers_; }

  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override;
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override;

 private:
  Write judge(std::int64_t sector, const Sector& data);
  void judgeIndex(Write& write, const AreaReading& area, const Sector& data);
  // On a drive of larger sectors, the bytes of a write after its first 512:
  // sector 0 and a slot as sector 0 holds them (every write of sector 0
  // keeps them, and a slot copies the whole sector), an index sector zeros.
  void judgeRest(Write& write, std::span<const std::uint8_t> rest);
  void refuse(Write& write, const std::string& why);
  // Notes the table of every slot the area's index lists under a date not seen before.
  void learnListed(std::int32_t index, const std::vector<std::string>& descriptions);

  std::set<Sector> history_;
  std::map<std::pair<std::int32_t, std::string>, Sector> savedUnder_;  // (index sector, date) -> table
  std::vector<Write> writes_;
  std::vector<std::string> violations_;
  std::uint64_t transfers_ = 0;
};

}  // namespace vastrel::proof
