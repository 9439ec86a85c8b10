// SPDX-License-Identifier: GPL-3.0-or-later
#include "proof/disk_reading.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "support/screen_texts.h"

namespace vastrel::proof {

namespace {
using namespace texts;  // NOLINT

constexpr std::string_view kSignature = "Vastrel-2010 ";
constexpr int kMessageRow = 19, kMessageFrom = 18, kMessageTo = 35;
const std::vector<std::string> kActionMessages = {"                  ", "Backup teruggezet.", "Backup beschadigd.",
                                                  "Schrijven mislukt.", "Lezen mislukt.    ", "GPT: niet mogelijk",
                                                  "Schijf gewijzigd. ", "Schijf is bezet.  ", "Alleen-lezen.     "};

std::string padded(std::string text) {
  text.resize(kColumns, ' ');
  return text;
}

std::uint32_t little32(const Sector& s, std::size_t at) {
  return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8 |
         static_cast<std::uint32_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(s[at + 3]) << 24;
}

bool allZero(std::span<const std::uint8_t> s) {
  return std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; });
}
// The whole logical sector, all of it zero.
bool sectorZero(const MemoryDrive& drive, std::int64_t number) { return allZero(drive.logicalSector(number)); }

std::string kindOf(std::uint8_t type) {
  switch (type & ~0x10 & 0xFF) {
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return "Primaire partitie ";
    case 0x05:
    case 0x0F:
      return "Extended partitie ";
    default:
      return std::string(18, ' ');  // no label: the field is blank
  }
}

// Whole GiB of the entry's sectors of `sectorBytes` bytes each: four digits
// and two blanks after "GB", or five (only on a disk of 4096-byte sectors) and one.
std::string partitionRow(const Sector& mbr, int n, std::int64_t sectorBytes) {
  const EntryReading e = entryOf(mbr, n);
  const auto gigabytes =
      static_cast<unsigned>((std::uint64_t{e.count} * static_cast<std::uint64_t>(sectorBytes)) >> 30);
  char size[16];
  std::snprintf(size, sizeof size, gigabytes > 9999 ? "%5u GB " : "%4u GB  ", gigabytes);
  std::string row = "   " + std::to_string(n) + "  " + kindOf(e.type) + size;
  row += e.boot == 0x80 ? "Aktief  " : "InAkt.  ";
  row += (e.type & 0x10) != 0 ? "Verborgen  " : "Zichtbaar  ";
  return padded(row);
}

}  // namespace

Sector sectorOf(const MemoryDrive& drive, std::int64_t number) {
  Sector copy{};
  const auto bytes = drive.sector(number);
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  return copy;
}

void putSector(MemoryDrive& drive, std::int64_t number, const Sector& contents) {
  std::copy(contents.begin(), contents.end(), drive.sector(number).begin());
}

EntryReading entryOf(const Sector& mbr, int n) {
  const std::size_t e = 446 + 16 * static_cast<std::size_t>(n - 1);
  return EntryReading{mbr[e], mbr[e + 4], little32(mbr, e + 8), little32(mbr, e + 12)};
}

std::int32_t firstPartitionStart(const Sector& mbr) { return static_cast<std::int32_t>(little32(mbr, 454)); }

bool startAccepted(const Sector& mbr) {
  const std::int32_t start = firstPartitionStart(mbr);
  return start >= 1 && start <= 2048;
}

bool isInTransit(const std::string& description) { return description == std::string(16, ' '); }

std::vector<int> slotsInTransit(const Sector& index) {
  std::vector<int> slots;
  for (int k = 1; k <= index[13] - '0' && k <= 6; ++k) {
    if (isInTransit(std::string(reinterpret_cast<const char*>(index.data()) + 16 * k, 16))) slots.push_back(k);
  }
  return slots;
}

int AreaReading::backups() const {
  return static_cast<int>(
      std::count_if(descriptions.begin(), descriptions.end(), [](const std::string& d) { return !isInTransit(d); }));
}

AreaReading readArea(const MemoryDrive& drive) { return readArea(drive, sectorOf(drive, 0)); }

// Another owner of the seven sectors: an entry with a size (whatever its
// type) that covers one of them, or a GPT, whose header is sector 1 (or
// sector 1 that cannot be read).
bool areaOwnedByOthers(const MemoryDrive& drive, const Sector& mbr, std::int32_t index) {
  for (int n = 1; n <= 4; ++n) {
    const EntryReading e = entryOf(mbr, n);
    if (e.count == 0) continue;
    const std::uint64_t first = e.start, last = std::uint64_t{e.start} + e.count - 1;
    if (first <= static_cast<std::uint64_t>(index) && last >= static_cast<std::uint64_t>(index - 6)) return true;
  }
  if (drive.cannotOpen || drive.failReads.contains(1) || drive.shortReads.contains(1)) return true;
  const Sector one = sectorOf(drive, 1);
  return std::string_view(reinterpret_cast<const char*>(one.data()), 8) == "EFI PART";
}

AreaReading readArea(const MemoryDrive& drive, const Sector& mbr) {
  if (!startAccepted(mbr)) {
    AreaReading area;
    area.index = firstPartitionStart(mbr) - 3;
    return area;
  }
  return readAreaAt(drive, mbr, firstPartitionStart(mbr) - 3);
}

AreaReading readAreaAt(const MemoryDrive& drive, const Sector& mbr, std::int32_t at) {
  AreaReading area;
  area.index = at;
  if (area.index < 7 || area.index >= drive.sectorCount()) return area;
  if (areaOwnedByOthers(drive, mbr, area.index)) return area;
  const Sector index = sectorOf(drive, area.index);
  if (sectorZero(drive, area.index)) {
    bool slotsZero = true;
    for (int k = 1; k <= 6; ++k) slotsZero = slotsZero && sectorZero(drive, area.index - k);
    area.usable = area.empty = slotsZero;
    return area;
  }
  if (!std::equal(kSignature.begin(), kSignature.end(), index.begin())) return area;
  // On a disk of larger sectors the index is its 512 bytes and zeros.
  if (!allZero(drive.logicalSector(area.index).subspan(kSectorSize))) return area;
  // A count byte this program never writes (anything but '0' to '6') marks
  // the area as foreign.
  const std::uint8_t digit = index[13];
  if (digit < '0' || digit > '6') return area;
  const int count = digit - '0';
  area.usable = true;
  for (int k = 1; k <= count; ++k) {
    area.descriptions.emplace_back(reinterpret_cast<const char*>(index.data()) + 16 * k, 16);
  }
  return area;
}

std::vector<std::int32_t> areasFoundBySignature(const MemoryDrive& drive, const Sector& mbr) {
  const AreaReading below = readArea(drive, mbr);
  if (below.usable) return {};
  std::vector<std::int32_t> found;
  // The first 32 MiB, or all of a smaller disk.
  const std::int64_t searched =
      std::min<std::int64_t>(drive.sectorCount(), (std::int64_t{32} << 20) / drive.sectorBytes());
  const std::int64_t highest = std::min<std::int64_t>(65536 - 3, searched - 1);
  for (std::int32_t index = 7; index <= highest; ++index) {
    const auto sector = drive.sector(index);
    if (!std::equal(kSignature.begin(), kSignature.end(), sector.begin()) || sector[13] < '0' || sector[13] > '6') {
      continue;
    }
    bool tables = true;
    for (int k = 1; k <= sector[13] - '0'; ++k) {
      if (std::all_of(sector.begin() + 16 * k, sector.begin() + 16 * k + 16, [](std::uint8_t b) { return b == ' '; })) {
        continue;
      }
      const auto slot = drive.sector(index - k);
      tables = tables && slot[510] == 0x55 && slot[511] == 0xAA;
    }
    if (tables && readAreaAt(drive, mbr, index).usable) found.push_back(index);
  }
  return found;
}

ShownArea shownArea(const MemoryDrive& drive, const Sector& mbr) {
  ShownArea shown;
  shown.area = readArea(drive, mbr);
  const std::vector<std::int32_t> found = areasFoundBySignature(drive, mbr);
  if (found.size() != 1) return shown;
  const AreaReading there = readAreaAt(drive, mbr, found.front());
  if (there.backups() == 0) return shown;
  shown.area = there;
  shown.found = true;
  return shown;
}

Sector indexSectorWith(const std::vector<std::string>& descriptions) {
  Sector index{};
  std::copy(kSignature.begin(), kSignature.end(), index.begin());
  index[13] = static_cast<std::uint8_t>('0' + descriptions.size());
  for (std::size_t k = 1; k <= descriptions.size(); ++k) {
    std::copy_n(descriptions[k - 1].begin(), 16, index.begin() + static_cast<std::ptrdiff_t>(16 * k));
  }
  return index;
}

ExpectedScreen expectedScreen(const MemoryDrive& drive, bool emptyAreaClaimed) {
  ExpectedScreen screen;
  const std::string blank(kColumns, ' ');
  for (int row = 2; row <= 24; ++row) screen.rows[static_cast<std::size_t>(row)] = blank;
  screen.rows[1] = padded(std::string(texts::kTitle));
  screen.rows[25] = std::string(texts::kFooter);

  const Sector mbr = sectorOf(drive, 0);
  for (int n = 1; n <= 4; ++n) {
    screen.rows[static_cast<std::size_t>(2 * n + 2)] = partitionRow(mbr, n, drive.sectorBytes());
  }
  // Where entry 1 gives no area that can be used, the one found by its
  // signature is shown instead: its backups alone, under no button.
  const ShownArea shown = shownArea(drive, mbr);
  if (!startAccepted(mbr)) {
    screen.rows[12] = padded(std::string(firstPartitionStart(mbr) == 0 ? kNoEntry : kBadEntry));
    if (!shown.found) {
      for (int row = 13; row <= 23; ++row) screen.rows[static_cast<std::size_t>(row)].reset();
      return screen;
    }
  }
  const AreaReading& area = shown.area;
  if (!shown.found && (!area.usable || (area.empty && !emptyAreaClaimed))) {
    screen.rows[15] = padded(std::string(6, ' ') + std::string(kNoRoom));
    return screen;
  }
  const int count = area.count();
  // A found area's panel leaves out the new-backup button: blanks before the heading.
  std::string button(kButtonAndHeading);
  if (shown.found) std::fill_n(button.begin(), std::string_view(" Nieuwe backup maken").size(), ' ');
  screen.rows[13] = padded("  " + button + (count == 0 ? std::string(texts::kNoBackups) : area.descriptions.back()));
  for (int k = 1; k < count; ++k) {
    const int row = 11 + 2 * (count + 1 - k);
    screen.rows[static_cast<std::size_t>(row)] = padded(std::string(53, ' ') + area.descriptions[k - 1]);
  }
  return screen;
}

std::string rowOf(const Grid& grid, int row) {
  std::string text(kColumns, ' ');
  const std::size_t first = static_cast<std::size_t>(row - 1) * kColumns;
  for (std::size_t c = 0; c < kColumns; ++c) text[c] = static_cast<char>(grid[first + c].character);
  return text;
}

std::string screenDifferences(const Grid& grid, const ExpectedScreen& expected, bool messagesAllowed) {
  std::ostringstream out;
  for (int row = 1; row <= kRows; ++row) {
    const auto& want = expected.rows[static_cast<std::size_t>(row)];
    if (!want) continue;
    std::string shown = rowOf(grid, row);
    std::string wanted = *want;
    if (row == kMessageRow) {
      const std::string place = shown.substr(kMessageFrom - 1, kMessageTo - kMessageFrom + 1);
      const auto allowed = messagesAllowed ? kActionMessages.end() : kActionMessages.begin() + 1;
      if (std::find(kActionMessages.begin(), allowed, place) == allowed) {
        out << "row 19, columns 18..35: '" << place << "'\n";
      }
      std::copy(place.begin(), place.end(), wanted.begin() + (kMessageFrom - 1));
    }
    if (shown != wanted) out << "row " << row << ":\n  expected '" << wanted << "'\n  shown    '" << shown << "'\n";
  }
  return out.str();
}

}  // namespace vastrel::proof
