// SPDX-License-Identifier: GPL-3.0-or-later
#include "proof/watched_drive.h"

#include <algorithm>
#include <string_view>

#include "proof/disk_reading.h"

namespace vastrel::proof {

namespace {

constexpr std::string_view kSignature = "Vastrel-2010 ";

// True when b differs from a only in boot indicators and in the hidden bits of
// type bytes: what the two toggles may change.
bool onlyToggleBytesDiffer(const Sector& a, const Sector& b) {
  for (std::size_t i = 0; i < kSectorSize; ++i) {
    if (a[i] == b[i]) continue;
    const bool boot = i >= 446 && i < 510 && (i - 446) % 16 == 0;
    const bool hiddenBit = i >= 446 && i < 510 && (i - 446) % 16 == 4 && (a[i] ^ b[i]) == 0x10;
    if (!boot && !hiddenBit) return false;
  }
  return true;
}

std::string sectorName(std::int64_t sector) { return "sector " + std::to_string(sector); }

}  // namespace

WatchedDrive::WatchedDrive(MemoryDrive& drive) : ForwardingDrive(drive) { history_.insert(sectorOf(drive, 0)); }

std::vector<WatchedDrive::Write> WatchedDrive::takeWrites() {
  std::vector<Write> taken;
  taken.swap(writes_);
  return taken;
}

Result<void> WatchedDrive::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  ++transfers_;
  return drive_.readAt(drive, byteOffset, into);
}

Result<void> WatchedDrive::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  ++transfers_;
  const std::int64_t unit = drive_.sectorBytes();
  Sector data{};
  std::copy_n(from.begin(), std::min(from.size(), data.size()), data.begin());
  Write write = judge(byteOffset / unit, data);
  if (drive != 0 || byteOffset % unit != 0) refuse(write, "a write off drive 0 or off a sector boundary");
  if (from.size() != static_cast<std::size_t>(unit)) {
    refuse(write, "a write of " + std::to_string(from.size()) + " bytes, not one whole sector");
  } else if (write.kind != Kind::kRefused && unit > static_cast<std::int64_t>(kSectorSize)) {
    judgeRest(write, from.subspan(kSectorSize));
  }
  Result<void> written = drive_.writeAt(drive, byteOffset, from);
  write.succeeded = static_cast<bool>(written);
  write.kept = write.succeeded && sectorOf(drive_, write.sector) == data;
  // What sector 0 holds now, even after a write that reached the disk and
  // then reported a failure.
  if (write.sector == 0) history_.insert(sectorOf(drive_, 0));
  writes_.push_back(std::move(write));
  return written;
}

void WatchedDrive::judgeRest(Write& write, std::span<const std::uint8_t> rest) {
  const auto sectorZeroRest = drive_.logicalSector(0).subspan(kSectorSize);
  const bool asSectorZero = std::equal(rest.begin(), rest.end(), sectorZeroRest.begin());
  const bool zeros = std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
  switch (write.kind) {
    case Kind::kToggle:
    case Kind::kRestore:
      if (!asSectorZero) refuse(write, "sector 0 written with other bytes after the MBR than it holds");
      break;
    case Kind::kSlotCopy:
      if (!asSectorZero) refuse(write, "a slot written with other bytes after the MBR than sector 0 holds");
      break;
    case Kind::kIndexInit:
    case Kind::kIndexUpdate:
    case Kind::kIndexStep:
      if (!zeros) refuse(write, "an index sector written with anything but zeros after its 512 bytes");
      break;
    case Kind::kRefused:
      break;
  }
}

void WatchedDrive::refuse(Write& write, const std::string& why) {
  write.kind = Kind::kRefused;
  violations_.push_back(sectorName(write.sector) + ": " + why);
}

WatchedDrive::Write WatchedDrive::judge(std::int64_t sector, const Sector& data) {
  Write write;
  write.sector = sector;
  write.data = data;
  write.sectorZeroBefore = sectorOf(drive_, 0);
  const Sector& mbr = write.sectorZeroBefore;
  const AreaReading area = readArea(drive_, mbr);
  if (area.usable) learnListed(area.index, area.descriptions);
  const bool inArea = startAccepted(mbr) && area.index >= 7 && sector >= area.index - 6 && sector <= area.index;

  if (sector == 0) {
    write.toggleShaped = onlyToggleBytesDiffer(mbr, data);
    // A restore puts back a backup the screen lists: of the area below entry
    // 1, or of the one found by its signature where entry 1 gives none.
    const ShownArea shown = shownArea(drive_, mbr);
    if (shown.found) learnListed(shown.area.index, shown.area.descriptions);
    const AreaReading& listed = shown.area;
    if (listed.usable) {
      for (int k = 1; k <= listed.count(); ++k) {
        if (!listed.inTransit(k) && sectorOf(drive_, listed.index - k) == data) write.listedSlots.push_back(k);
      }
    }
    write.listedCount = listed.count();
    const bool bootSignature = data[510] == 0x55 && data[511] == 0xAA;
    if (!write.listedSlots.empty() && !bootSignature && !write.toggleShaped) {
      refuse(write, "a restore of a slot that does not end in 0x55 0xAA");
    } else if (!write.listedSlots.empty()) {
      write.kind = Kind::kRestore;
    } else if (write.toggleShaped) {
      write.kind = Kind::kToggle;
    } else {
      refuse(write, "neither a toggle of the MBR on the disk nor a copy of a listed backup");
    }
    return write;
  }
  if (!inArea) {
    refuse(write, "outside sector 0 and the backup area of the MBR on the disk");
    return write;
  }
  if (!area.usable) {
    refuse(write, "into an area that is not the program's own");
    return write;
  }
  if (sector < area.index) {
    const int slot = static_cast<int>(area.index - sector);
    const bool listed = slot <= area.count() && !area.inTransit(slot);
    if (!wasSectorZero(data)) {
      refuse(write, "a slot written with something that never stood on sector 0");
    } else if (listed && sectorOf(drive_, sector) != data) {
      refuse(write, "slot " + std::to_string(slot) +
                        " overwritten while the index lists it under the date of the table it held");
    } else {
      write.kind = Kind::kSlotCopy;
    }
    return write;
  }

  // The index sector.
  if (area.empty) {
    Sector initialised{};
    std::copy(kSignature.begin(), kSignature.end(), initialised.begin());
    initialised[13] = '0';
    if (data == initialised) {
      write.kind = Kind::kIndexInit;
    } else {
      refuse(write, "an empty area's index written with something other than the initialised index");
    }
    return write;
  }
  judgeIndex(write, area, data);
  return write;
}

void WatchedDrive::learnListed(std::int32_t index, const std::vector<std::string>& descriptions) {
  for (std::size_t k = 1; k <= descriptions.size(); ++k) {
    if (isInTransit(descriptions[k - 1])) continue;
    savedUnder_.try_emplace({index, descriptions[k - 1]}, sectorOf(drive_, index - static_cast<std::int64_t>(k)));
  }
}

void WatchedDrive::judgeIndex(Write& write, const AreaReading& area, const Sector& data) {
  const std::int32_t index = area.index;
  const bool signedIndex = std::equal(kSignature.begin(), kSignature.end(), data.begin());
  const int newCount = data[13] - '0';
  if (!signedIndex || newCount < 0 || newCount > 6) {
    refuse(write, "an index without the signature or with a count that is not 0..6");
    return;
  }
  const auto dateOf = [&](int k) { return std::string(reinterpret_cast<const char*>(data.data()) + 16 * k, 16); };
  int newDates = 0;
  std::vector<std::string> listed;
  for (int k = 1; k <= newCount; ++k) {
    const std::string date = dateOf(k);
    if (isInTransit(date)) continue;  // no backup: its slot may hold anything
    listed.push_back(date);
    const Sector slot = sectorOf(drive_, index - k);
    const auto saved = savedUnder_.find({index, date});
    if (!wasSectorZero(slot)) {
      refuse(write, "an index listing slot " + std::to_string(k) + ", which holds no copy of sector 0");
      return;
    }
    if (saved == savedUnder_.end()) {
      ++newDates;
    } else if (saved->second != slot) {
      refuse(write,
             "an index listing slot " + std::to_string(k) + " under '" + date + "', a date saved with another table");
      return;
    }
  }
  if (newDates > 1) {
    refuse(write, "an index listing " + std::to_string(newDates) + " new backups at once");
    return;
  }
  // The backups of the index on the disk stay listed, but for its oldest (the
  // lowest slot that holds one), which a rotation drops.
  bool oldest = true;
  for (int k = 1; k <= area.count(); ++k) {
    if (area.inTransit(k)) continue;
    const std::string& date = area.descriptions[static_cast<std::size_t>(k - 1)];
    if (!oldest && std::find(listed.begin(), listed.end(), date) == listed.end()) {
      refuse(write, "an index that lists '" + date + "' (slot " + std::to_string(k) +
                        ") no more, a backup newer than the oldest");
      return;
    }
    oldest = false;
  }
  write.kind = newDates == 1 ? Kind::kIndexUpdate : Kind::kIndexStep;
  for (int k = 1; k <= newCount; ++k) {
    if (!isInTransit(dateOf(k))) savedUnder_.try_emplace({index, dateOf(k)}, sectorOf(drive_, index - k));
  }
}

}  // namespace vastrel::proof
