// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/program_fixture.h"

#include <algorithm>

namespace vastrel::testing {

void putLittleEndian32(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putEntry(std::span<std::uint8_t, kSectorSize> sector, int n, const Entry& entry) {
  const std::size_t e = 446 + 16 * static_cast<std::size_t>(n - 1);
  sector[e] = entry.boot;
  sector[e + 4] = entry.type;
  putLittleEndian32(sector.subspan(e + 8, 4), entry.start);
  putLittleEndian32(sector.subspan(e + 12, 4), entry.count);
}

void putEntry(Sector& sector, int n, const Entry& entry) {
  putEntry(std::span<std::uint8_t, kSectorSize>(sector), n, entry);
}

Sector makeMbr(const Entry& e1, const Entry& e2, const Entry& e3, const Entry& e4) {
  Sector mbr{};
  for (std::size_t i = 0; i < 446; ++i) mbr[i] = static_cast<std::uint8_t>(0xA5 ^ i);  // boot code
  putEntry(mbr, 1, e1);
  putEntry(mbr, 2, e2);
  putEntry(mbr, 3, e3);
  putEntry(mbr, 4, e4);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

Sector typicalMbr() {
  return makeMbr({0x80, 0x07, 2048, 8388608}, {0x00, 0x1C, 8390656, 4194304}, {0x00, 0x0F, 12584960, 20971520},
                 {0x00, 0x83, 33556480, 4294967295u});
}

void RecordingDisplay::show(const Grid& grid) {
  HeadlessDisplay::show(grid);
  frames_.push_back(Frame{now(), grid});
}

const Grid& RecordingDisplay::frameAt(std::int64_t t) const {
  const Grid* found = &none_;
  for (const Frame& frame : frames_) {
    if (frame.at > t) break;
    found = &frame.grid;
  }
  return *found;
}

std::string textOf(const Grid& grid, int row, int fromColumn, int toColumn) {
  std::string result;
  for (int column = fromColumn; column <= toColumn; ++column) {
    result.push_back(static_cast<char>(grid[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))].character));
  }
  return result;
}

int coloursAt(const Grid& grid, int row, int column) {
  const Cell& cell = grid[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  return cell.foreground + 256 * cell.background;
}

int runProgramOn(RawDrives& drives, HeadlessDisplay& display) {
  FixedClock clock;
  return vastrel::runProgramOn(display, drives, clock).status;
}

void ProgramFixture::putSector(std::int64_t number, const Sector& contents) {
  std::copy(contents.begin(), contents.end(), drive.sector(number).begin());
}

Sector ProgramFixture::sectorOnDisk(std::int64_t number) const {
  Sector copy{};
  const auto bytes = drive.sector(number);
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  return copy;
}

std::string ProgramFixture::rowText(int row) const { return text(row, 1, kColumns); }

std::string ProgramFixture::text(int row, int fromColumn, int toColumn) const {
  std::string result;
  for (int column = fromColumn; column <= toColumn; ++column) {
    result.push_back(static_cast<char>(screen.readCell(row, column, false)));
  }
  return result;
}

bool ProgramFixture::spanHasColours(int row, int fromColumn, int toColumn, int foreground, int background) const {
  for (int column = fromColumn; column <= toColumn; ++column) {
    if (colours(row, column) != coloursOf(foreground, background)) return false;
  }
  return true;
}

}  // namespace vastrel::testing
