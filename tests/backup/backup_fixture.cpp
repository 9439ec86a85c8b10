// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup_fixture.h"

#include <algorithm>
#include <sstream>

namespace vastrel::testing {

const std::vector<std::string> kDescriptions = {
    "11-01-1991 01:10", "12-02-2002 02:20", "13-03-1993 03:30",
    "14-04-2004 04:40", "15-05-1995 05:50", "16-06-2006 06:00",
};

Sector patternSector(int seed) {
  Sector sector{};
  for (std::size_t i = 0; i < sector.size(); ++i) {
    sector[i] = static_cast<std::uint8_t>(1 + (static_cast<std::size_t>(seed) * 37 + i * 11 + i / 200) % 255);
  }
  return sector;
}

Sector indexSector(int count, const std::vector<std::string>& descriptions) {
  Sector index{};
  const std::string head = "Vastrel-2010 " + std::string(1, static_cast<char>('0' + count));
  std::copy(head.begin(), head.end(), index.begin());
  for (int slot = 1; slot <= count; ++slot) {
    const std::string& d = descriptions.at(static_cast<std::size_t>(slot - 1));
    std::copy(d.begin(), d.end(), index.begin() + 16 * slot);
  }
  return index;
}

Sector slotContents(int slot) {
  Sector contents = patternSector(100 + slot);
  contents[510] = 0x55;
  contents[511] = 0xAA;
  return contents;
}

void putSectorOn(MemoryDrive& drive, std::int64_t number, const Sector& contents) {
  std::copy(contents.begin(), contents.end(), drive.sector(number).begin());
}

Sector sectorOf(const MemoryDrive& drive, std::int64_t number) {
  Sector copy{};
  const auto bytes = drive.sector(number);
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  return copy;
}

void putAreaInUse(MemoryDrive& drive, int count, std::int32_t index) {
  putSectorOn(drive, index, indexSector(count));
  for (int slot = 1; slot <= count; ++slot) putSectorOn(drive, slotSector(slot, index), slotContents(slot));
}

template <typename Transfer>
Result<void> OneFailingTransfer::forward(bool write, std::int64_t byteOffset, Transfer transfer) {
  if (transfers_++ != failing) return transfer();
  const std::int64_t sector = byteOffset / drive_.sectorBytes();
  auto& faults =
      write ? (half ? drive_.shortWrites : drive_.failWrites) : (half ? drive_.shortReads : drive_.failReads);
  const bool already = faults.contains(sector);
  faults.insert(sector);
  Result<void> moved = transfer();
  if (!already) faults.erase(sector);
  return moved;
}

Result<void> OneFailingTransfer::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  return forward(false, byteOffset, [&] { return drive_.readAt(drive, byteOffset, into); });
}

Result<void> OneFailingTransfer::writeAt(std::int32_t drive, std::int64_t byteOffset,
                                         std::span<const std::uint8_t> from) {
  return forward(true, byteOffset, [&] { return drive_.writeAt(drive, byteOffset, from); });
}

const std::vector<Answer>& everyAnswer() {
  using S = Script&;
  static const std::vector<Answer> answers = {
      {"UpperJ", [](S s) { s.key('J'); }, true},
      {"LowerJ", [](S s) { s.key('j'); }, true},
      {"UpperN", [](S s) { s.key('N'); }, false},
      {"LowerN", [](S s) { s.key('n'); }, false},
      {"Escape", [](S s) { s.key('\x1b'); }, false},
      {"EnterWithNeePreselected", [](S s) { s.key('\r'); }, false},
      {"SpaceWithNeePreselected", [](S s) { s.key(' '); }, false},
      {"LeftThenEnter", [](S s) { s.arrow(kScanLeft).key('\r'); }, true},
      {"LeftThenSpace", [](S s) { s.arrow(kScanLeft).key(' '); }, true},
      {"LeftRightEnter", [](S s) { s.arrow(kScanLeft).arrow(kScanRight).key('\r'); }, false},
      {"LetterNWinsOverJaHighlight", [](S s) { s.arrow(kScanLeft).key('n'); }, false},
      {"UpAndDownKeepTheJaHighlight", [](S s) { s.arrow(kScanLeft).arrow(kScanUp).arrow(kScanDown).key('\r'); }, true},
      {"IgnoredKeysThenJ",
       [](S s) { s.arrow(kScanUp).arrow(kScanDown).key('x').key('5').key(Key::extended('k')).key('J'); }, true},
      {"HoverJaThenSpace", [](S s) { s.hover(14, 30).key(' '); }, true},
      {"HoverJaThenOffThenEnter", [](S s) { s.hover(14, 30).hover(20, 10).key('\r'); }, true},
      {"HoverJaThenNeeThenEnter", [](S s) { s.hover(14, 30).hover(14, 48).key('\r'); }, false},
      {"ClickJaFirstColumn", [](S s) { s.click(14, 28); }, true},
      {"ClickJaLastColumn", [](S s) { s.click(14, 35); }, true},
      {"RightClickJa", [](S s) { s.click(14, 31, 2); }, true},
      {"ClickNeeFirstColumn", [](S s) { s.click(14, 44); }, false},
      {"ClickNeeLastColumn", [](S s) { s.click(14, 52); }, false},
      {"ClickGap", [](S s) { s.click(14, 40); }, false},
      {"ClickGapWhileJaHighlighted", [](S s) { s.hover(14, 30).click(14, 40); }, false},
      {"ClickLeftMargin", [](S s) { s.click(14, 27); }, false},
      {"ClickAboveJa", [](S s) { s.click(13, 30); }, false},
      {"ClickOutsideTheBox", [](S s) { s.click(20, 10); }, false},
  };
  return answers;
}

void answerThenOpposite(Script& script, const Answer& answer) {
  answer.give(script);
  script.key(answer.yes ? 'N' : 'J');
}

bool gridSpanHasColours(const Grid& grid, int row, int fromColumn, int toColumn, int foreground, int background) {
  for (int column = fromColumn; column <= toColumn; ++column) {
    if (coloursAt(grid, row, column) != coloursOf(foreground, background)) return false;
  }
  return true;
}

std::vector<Label> panelLabels(int count, const std::vector<std::string>& descriptions) {
  std::vector<Label> labels = {
      {13, 3, " Nieuwe backup maken", kRed},
      {13, 23, "           Bestaande backups:  ", kBlack},
  };
  if (count == 0) labels.push_back({13, 54, "< Geen backups >", kBlack});
  for (int slot = 1; slot <= count; ++slot) {
    labels.push_back({11 + 2 * (count + 1 - slot), 54, descriptions.at(static_cast<std::size_t>(slot - 1)), kRed});
  }
  return labels;
}

std::vector<Label> noRoomLabels() { return {{15, 7, "Geen ruimte om backups te maken.", kBlack}}; }

std::string panelDifferences(const Grid& grid, const std::vector<Label>& labels, bool skipMessagePlace) {
  constexpr int kFirst = 13, kLast = 23;
  struct Expected {
    char character = ' ';
    int foreground = -1;  // a blank's foreground does not show: not checked
  };
  std::vector<std::vector<Expected>> expected(kLast - kFirst + 1, std::vector<Expected>(kColumns + 1));
  for (const Label& label : labels) {
    for (std::size_t i = 0; i < label.text.size(); ++i) {
      expected[static_cast<std::size_t>(label.row - kFirst)][static_cast<std::size_t>(label.column) + i] =
          Expected{label.text[i], label.text[i] == ' ' ? -1 : label.foreground};
    }
  }
  std::ostringstream differences;
  int shown = 0;
  for (int row = kFirst; row <= kLast; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (skipMessagePlace && row == 19 && column >= 18 && column <= 38) continue;
      const Expected& e = expected[static_cast<std::size_t>(row - kFirst)][static_cast<std::size_t>(column)];
      const Cell& cell = grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      const bool ok = cell.character == static_cast<std::uint8_t>(e.character) && cell.background == kWhite &&
                      (e.foreground < 0 || cell.foreground == e.foreground);
      if (!ok && shown++ < 8) {
        differences << "(" << row << "," << column << ") shows '" << static_cast<char>(cell.character) << "' "
                    << int{cell.foreground} << "/" << int{cell.background} << ", expected '" << e.character << "' "
                    << (e.foreground < 0 ? std::string("any") : std::to_string(e.foreground)) << "/15\n";
      }
    }
  }
  if (shown > 8) differences << "... " << shown - 8 << " more\n";
  return differences.str();
}

void openWhiteScreen(TextScreen& screen) {
  screen.openTextScreen();
  screen.setColors(kBlack, kWhite);
  screen.clearScreen();
}

BackupUnitTest::BackupUnitTest() {
  openWhiteScreen(f.screen);
  f.putSector(0, mbr);
  state.shownMbr = Mbr(mbr);
  state.area = AreaPlace{kIndex};
}

void BackupUnitTest::prepareArea(int count) {
  putAreaInUse(f.drive, count);
  prepareBackupArea(session, state);
  ASSERT_TRUE(state.panel.hasRoom());
  ASSERT_EQ(state.panel.count(), count);
  f.drive.log.clear();
  faulty.restartCount();
}

}  // namespace vastrel::testing
