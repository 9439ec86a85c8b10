// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/listing_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "backup/backup_area.h"
#include "partition/mbr.h"
#include "partition/partition_table.h"

namespace vastrel {

namespace {

// The texts go through `tr`, the name the message catalogue's extraction
// looks for.
class Texts {
 public:
  explicit Texts(Translate translate) : translate_(translate) {}
  std::string tr(const char* english) const { return translate_ != nullptr ? translate_(english) : english; }

 private:
  Translate translate_;
};

constexpr std::string_view kIndent = "  ";
constexpr std::string_view kDetailIndent = "    ";
constexpr std::string_view kColumnGap = "  ";

void addLine(std::string& out, std::string_view indent, std::string_view text) {
  out += indent;
  out += text;
  out += '\n';
}

std::string hexByte(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value & 0xFF));
  return text;
}

std::string hexWidth(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
  return text;
}

std::string number(std::int64_t value) { return std::to_string(value); }

// Columns count characters, not bytes: the kind labels and translated
// headings may hold letters outside ASCII.
std::size_t displayWidth(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::size_t shown = displayWidth(text);
  const std::string blanks(width > shown ? width - shown : 0, ' ');
  return right ? blanks + text : text + blanks;
}

// A table whose columns are as wide as their widest cell.
std::string table(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned,
                  std::string_view indent) {
  std::vector<std::size_t> widths(rightAligned.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line(indent);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += kColumnGap;
      line += padded(row[c], widths[c], rightAligned[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    addLine(out, "", line);
  }
  return out;
}

std::string entriesTable(const DiskReport& report, const Texts& t) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({t.tr("#"), t.tr("active"), t.tr("type"), t.tr("kind"), t.tr("hidden"), t.tr("first sector"),
                  t.tr("sectors"), t.tr("size")});
  for (const EntryReport& entry : report.entries) {
    rows.push_back({number(entry.number), entry.active ? "*" : "", hexByte(entry.type),
                    entry.kind.empty() ? "-" : std::string(entry.kind), entry.hidden ? t.tr("yes") : t.tr("no"),
                    number(entry.start), number(entry.sectors),
                    fillIn(t.tr("%s GB (%s GiB)"), {number(entry.sizeShown), gibibytesWithOneDecimal(entry.bytes)})});
  }
  return table(rows, {true, false, false, false, false, true, true, false}, kIndent);
}

std::string areaState(const DiskReport& report, const Texts& t) {
  const AreaReport& area = report.area;
  switch (area.state) {
    case AreaState::usable:
      return fillIn(t.tr("usable, backups stored: %s"), {number(area.count)});
    case AreaState::empty:
      return t.tr("empty (the program claims it when it starts; listing leaves it as it is)");
    case AreaState::noFirstPartition:
      return t.tr("none: entry 1 has no start sector (the program shows only its message)");
    case AreaState::badFirstStart:
      return fillIn(t.tr("none: the first partition start %s lies beyond sector 2048 (the program shows only its "
                         "message)"),
                    {number(static_cast<std::uint32_t>(report.firstStart))});
    case AreaState::noRoom:
      return fillIn(t.tr("no room: the first partition starts at sector %s, below sector 10"),
                    {number(report.firstStart)});
    case AreaState::foreign:
      switch (area.reason) {
        case ForeignReason::signature:
          return fillIn(t.tr("foreign: the index sector %s does not begin with \"%s\""),
                        {number(area.indexSector), kIndexSignature});
        case ForeignReason::count:
          return fillIn(t.tr("foreign: the count byte is %s, more than %s backups"),
                        {hexByte(area.countByte), number(kMaxBackups)});
        case ForeignReason::slotData:
        case ForeignReason::none:
          return fillIn(t.tr("foreign: the index sector is empty but slot %s (sector %s) holds data"),
                        {number(area.slotWithData), number(area.indexSector - area.slotWithData)});
      }
      break;
    case AreaState::unreadable:
      return fillIn(t.tr("unreadable: sector %s cannot be read"), {number(area.unreadableSector)});
  }
  return {};
}

std::string differenceText(const Difference& d, const Texts& t) {
  std::string what;
  switch (d.field) {
    case EntryField::bootIndicator:
      if (d.from == kActive && d.to == 0) {
        what = t.tr("no longer active");
      } else if (d.from == 0 && d.to == kActive) {
        what = t.tr("becomes active");
      } else if (d.from == kActive) {
        what = fillIn(t.tr("no longer active (boot indicator %s → %s)"), {hexByte(d.from), hexByte(d.to)});
      } else if (d.to == kActive) {
        what = fillIn(t.tr("becomes active (boot indicator %s → %s)"), {hexByte(d.from), hexByte(d.to)});
      } else {
        what = fillIn(t.tr("boot indicator %s → %s"), {hexByte(d.from), hexByte(d.to)});
      }
      break;
    case EntryField::type:
      if ((d.from ^ d.to) == kHiddenBit) {
        what =
            fillIn((d.to & kHiddenBit) != 0 ? t.tr("hidden bit set (%s → %s)") : t.tr("hidden bit cleared (%s → %s)"),
                   {hexByte(d.from), hexByte(d.to)});
      } else {
        what = fillIn(t.tr("type %s → %s"), {hexByte(d.from), hexByte(d.to)});
      }
      break;
    case EntryField::firstChs:
      what = fillIn(t.tr("CHS of the first sector %s → %s"), {hexWidth(d.from, 6), hexWidth(d.to, 6)});
      break;
    case EntryField::lastChs:
      what = fillIn(t.tr("CHS of the last sector %s → %s"), {hexWidth(d.from, 6), hexWidth(d.to, 6)});
      break;
    case EntryField::start:
      what = fillIn(t.tr("start %s → %s"), {number(d.from), number(d.to)});
      break;
    case EntryField::sectors:
      what = fillIn(t.tr("sectors %s → %s"), {number(d.from), number(d.to)});
      break;
  }
  return fillIn(t.tr("entry %s: %s"), {number(d.entry), what});
}

std::string backupText(const DiskReport& report, const BackupReport& backup, const Texts& t) {
  std::string out;
  const std::string heading =
      fillIn(t.tr("slot %s (sector %s), dated %s:"), {number(backup.slot), number(backup.sector), backup.date});
  if (!backup.readable) {
    addLine(out, kIndent, fillIn("%s %s", {heading, t.tr("its sector cannot be read")}));
    return out;
  }
  if (backup.identical) {
    addLine(out, kIndent, fillIn("%s %s", {heading, t.tr("identical to the current MBR")}));
    return out;
  }
  addLine(out, kIndent, heading);
  for (const Difference& d : backup.differences) addLine(out, kDetailIndent, differenceText(d, t));
  addLine(out, kDetailIndent,
          backup.bootCodeSame ? t.tr("boot code (bytes 0–445): the same") : t.tr("boot code (bytes 0–445): differs"));
  if (backup.signatureSame) {
    addLine(out, kDetailIndent, t.tr("disk signature (bytes 440–443): the same"));
  } else {
    addLine(out, kDetailIndent,
            fillIn(t.tr("disk signature (bytes 440–443): differs (%s → %s)"),
                   {hexWidth(readLittleEndian32(report.mbr, kDiskSignatureOffset), 8),
                    hexWidth(readLittleEndian32(backup.contents, kDiskSignatureOffset), 8)}));
  }
  if (!backup.bootSignatureSame) addLine(out, kDetailIndent, t.tr("boot signature (bytes 510–511): differs"));
  return out;
}

}  // namespace

std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* next = values.begin();
  while (next != values.end()) {
    const std::size_t mark = pattern.find("%s");
    if (mark == std::string_view::npos) break;
    text.append(pattern.substr(0, mark)).append(*next++);
    pattern.remove_prefix(mark + 2);
  }
  return text.append(pattern);
}

std::string listingText(const DiskReport& report, Translate translate) {
  const Texts t(translate);
  const DiskFacts& disk = report.disk;
  std::string out;
  addLine(out, "", fillIn(t.tr("Disk %s"), {disk.path}));
  addLine(out, kIndent,
          fillIn(t.tr("%s-byte sectors, %s bytes (%s GiB)"),
                 {number(disk.sectorSize), number(disk.bytes),
                  gibibytesWithOneDecimal(static_cast<std::uint64_t>(std::max<std::int64_t>(disk.bytes, 0)))}));
  addLine(out, "", "");
  addLine(out, "", t.tr("Partition table (sector 0)"));
  out += entriesTable(report, t);
  addLine(out, "", "");
  addLine(out, "", t.tr("Backup area"));
  const AreaReport& area = report.area;
  if (area.located) {
    addLine(out, kIndent,
            fillIn(t.tr("sectors %s to %s: index sector %s, slot 1 in sector %s down to slot 6 in sector %s"),
                   {number(area.lowestSector), number(area.indexSector), number(area.indexSector),
                    number(area.indexSector - 1), number(area.lowestSector)}));
  }
  addLine(out, kIndent, areaState(report, t));
  if (area.state == AreaState::usable) {
    addLine(out, "", "");
    addLine(out, "", t.tr("Backups, newest first, compared with the current MBR"));
    if (report.backups.empty()) addLine(out, kIndent, t.tr("none"));
    for (const BackupReport& backup : report.backups) out += backupText(report, backup, t);
  }
  return out;
}

}  // namespace vastrel
