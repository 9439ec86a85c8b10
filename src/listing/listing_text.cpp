// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/listing_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "model/backup_area.h"
#include "model/mbr.h"

namespace vastrel {

namespace {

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

std::string entriesTable(const DiskReport& report) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back(
      {tr("#"), tr("active"), tr("type"), tr("kind"), tr("hidden"), tr("first sector"), tr("sectors"), tr("size")});
  for (const EntryReport& entry : report.entries) {
    rows.push_back({number(entry.number.value()), entry.active ? "*" : "", hexByte(entry.type),
                    entry.kind.empty() ? "-" : std::string(entry.kind), entry.hidden ? tr("yes") : tr("no"),
                    number(entry.start), number(entry.sectors),
                    fill(tr("%s GB (%s GiB)"), {number(entry.sizeShown), gibibytesWithOneDecimal(entry.bytes)})});
  }
  return table(rows, {true, false, false, false, false, true, true, false}, kIndent);
}

// One entry under one reading: where it starts, how large it is, and what
// stands there.
std::string readingCell(const EntryInUnit& entry) {
  std::string what;
  if (!entry.endsInside) {
    what = tr("ends past the disk's end");
  } else if (entry.signature) {
    what = tr("a file system or volume starts there");
  } else {
    what = tr("nothing known starts there");
  }
  return fill(tr("bytes %s to %s: %s"),
              {std::to_string(entry.firstByte), std::to_string(entry.firstByte + entry.bytes - 1), what});
}

// A table that counts the other sector size: both readings, entry by entry.
std::string otherUnitText(const TableUnitCheck& check) {
  std::string out;
  addLine(out, "", tr("Sector size"));
  addLine(out, kIndent, otherUnitLine(check));
  addLine(out, kIndent, tr("the program shows the table as read and offers nothing on this disk"));
  std::vector<std::vector<std::string>> rows;
  rows.push_back({tr("#"), fill(tr("in %s-byte sectors (the drive's)"), {number(check.own.unit.bytes())}),
                  fill(tr("in %s-byte sectors"), {number(check.other.unit.bytes())})});
  for (const EntryNumber number : EntryNumber::all()) {
    const auto at = static_cast<std::size_t>(number.value() - 1);
    if (!check.own.entries[at].used) continue;
    rows.push_back(
        {std::to_string(number.value()), readingCell(check.own.entries[at]), readingCell(check.other.entries[at])});
  }
  out += table(rows, {true, false, false}, kIndent);
  return out;
}

std::string areaState(const AreaFinding& area, std::int32_t firstStart) {
  switch (area.state) {
    case AreaState::kUsable:
      return fill(tr("usable, backups stored: %s"), {number(area.count())});
    case AreaState::kFound:
      return fill(tr("usable, backups stored: %s; the program offers only to put them back"), {number(area.count())});
    case AreaState::kEmpty:
      return tr("empty (the program claims it when it starts; listing leaves it as it is)");
    case AreaState::kNoFirstPartition:
      return tr("none: entry 1 has no start sector (the program shows only its message)");
    case AreaState::kBadFirstStart:
      return fill(tr("none: the first partition start %s lies beyond sector 2048 (the program shows only its "
                     "message)"),
                  {number(static_cast<std::uint32_t>(firstStart))});
    case AreaState::kNoRoom:
      return fill(tr("no room: the first partition starts at sector %s, below sector 10"), {number(firstStart)});
    case AreaState::kInsidePartition:
      return fill(tr("refused: it lies inside entry %s"), {number(area.entryHolding ? area.entryHolding->value() : 0)});
    case AreaState::kGpt:
      return tr("refused: sector 1 holds a GPT header, so the sectors below the first partition are the GPT's");
    case AreaState::kForeign:
      switch (area.reason) {
        case ForeignReason::kSignature:
          return fill(tr("foreign: the index sector %s does not begin with \"%s\""),
                      {number(area.indexSector), kIndexSignature});
        case ForeignReason::kCount:
          if (area.countByte > '0' + kMaxBackups && area.countByte <= '9') {
            return fill(tr("foreign: the count byte is %s, more than %s backups"),
                        {hexByte(area.countByte), number(kMaxBackups)});
          }
          return fill(tr("foreign: the count byte is %s, not a digit from 0 to %s"),
                      {hexByte(area.countByte), number(kMaxBackups)});
        case ForeignReason::kIndexTail:
          return fill(tr("foreign: the index sector %s holds data after its first 512 bytes"),
                      {number(area.indexSector)});
        case ForeignReason::kSlotData:
        case ForeignReason::kNone:
          return fill(tr("foreign: the index sector is empty but slot %s (sector %s) holds data"),
                      {number(area.slotWithData ? area.slotWithData->value() : 0),
                       number(area.slotWithData ? AreaPlace{area.indexSector}.slotSector(*area.slotWithData) : 0)});
      }
      break;
    case AreaState::kUnreadable:
      return fill(tr("unreadable: sector %s cannot be read"), {number(area.unreadableSector)});
  }
  return {};
}

std::string differenceText(const Difference& d) {
  std::string what;
  switch (d.field) {
    case EntryField::kBootIndicator:
      if (d.from == kActive && d.to == 0) {
        what = tr("no longer active");
      } else if (d.from == 0 && d.to == kActive) {
        what = tr("becomes active");
      } else if (d.from == kActive) {
        what = fill(tr("no longer active (boot indicator %s → %s)"), {hexByte(d.from), hexByte(d.to)});
      } else if (d.to == kActive) {
        what = fill(tr("becomes active (boot indicator %s → %s)"), {hexByte(d.from), hexByte(d.to)});
      } else {
        what = fill(tr("boot indicator %s → %s"), {hexByte(d.from), hexByte(d.to)});
      }
      break;
    case EntryField::kType:
      if ((d.from ^ d.to) == kHiddenBit) {
        what = fill((d.to & kHiddenBit) != 0 ? tr("hidden bit set (%s → %s)") : tr("hidden bit cleared (%s → %s)"),
                    {hexByte(d.from), hexByte(d.to)});
      } else {
        what = fill(tr("type %s → %s"), {hexByte(d.from), hexByte(d.to)});
      }
      break;
    case EntryField::kFirstChs:
      what = fill(tr("CHS of the first sector %s → %s"), {hexWidth(d.from, 6), hexWidth(d.to, 6)});
      break;
    case EntryField::kLastChs:
      what = fill(tr("CHS of the last sector %s → %s"), {hexWidth(d.from, 6), hexWidth(d.to, 6)});
      break;
    case EntryField::kStart:
      what = fill(tr("start %s → %s"), {number(d.from), number(d.to)});
      break;
    case EntryField::kSectors:
      what = fill(tr("sectors %s → %s"), {number(d.from), number(d.to)});
      break;
  }
  return fill(tr("entry %s: %s"), {number(d.entry.value()), what});
}

std::string backupText(const DiskReport& report, const BackupReport& backup) {
  std::string out;
  if (backup.inTransit) {
    addLine(out, kIndent,
            fill(tr("slot %s (sector %s): no date: a rotation was cut short here, so the slot holds no dated "
                    "backup and the program does not offer it"),
                 {number(backup.slot.value()), number(backup.sector)}));
    return out;
  }
  const std::string heading = backup.noDate ? fill(tr("slot %s (sector %s), no date (its 16 bytes are zero):"),
                                                   {number(backup.slot.value()), number(backup.sector)})
                                            : fill(tr("slot %s (sector %s), dated %s:"),
                                                   {number(backup.slot.value()), number(backup.sector), backup.date});
  if (!backup.readable) {
    addLine(out, kIndent, fill("%s %s", {heading, tr("its sector cannot be read")}));
    return out;
  }
  if (backup.damaged) {
    addLine(out, kIndent,
            fill("%s %s", {heading, tr("damaged: bytes 510–511 are not 0x55 0xAA, so the program does not put it "
                                       "back")}));
    return out;
  }
  if (backup.identical) {
    addLine(out, kIndent, fill("%s %s", {heading, tr("identical to the current MBR")}));
    return out;
  }
  addLine(out, kIndent, heading);
  for (const Difference& d : backup.differences) addLine(out, kDetailIndent, differenceText(d));
  addLine(out, kDetailIndent,
          backup.bootCodeSame ? tr("boot code (bytes 0–445): the same") : tr("boot code (bytes 0–445): differs"));
  if (backup.signatureSame) {
    addLine(out, kDetailIndent, tr("disk signature (bytes 440–443): the same"));
  } else {
    addLine(out, kDetailIndent,
            fill(tr("disk signature (bytes 440–443): differs (%s → %s)"),
                 {hexWidth(Mbr(report.mbr).diskSignature(), 8), hexWidth(Mbr(backup.contents).diskSignature(), 8)}));
  }
  if (!backup.bootSignatureSame) addLine(out, kDetailIndent, tr("boot signature (bytes 510–511): differs"));
  return out;
}

}  // namespace

std::string listingText(const DiskReport& report) {
  const DiskFacts& disk = report.disk;
  std::string out;
  addLine(out, "",
          disk.linkTarget.empty()
              ? fill(tr("Disk %s"), {escapeControls(disk.path)})
              : fill(tr("Disk %s (through %s)"), {escapeControls(disk.linkTarget), escapeControls(disk.path)}));
  const std::string size =
      fill(tr("%s-byte sectors, %s bytes (%s GiB)"),
           {number(disk.sectorSize), number(disk.bytes),
            gibibytesWithOneDecimal(static_cast<std::uint64_t>(std::max<std::int64_t>(disk.bytes, 0)))});
  addLine(out, kIndent, disk.readOnly ? fill(tr("%s, read-only"), {size}) : size);
  addLine(out, "", "");
  addLine(out, "", tr("Partition table (sector 0)"));
  out += entriesTable(report);
  addLine(out, "", "");
  if (report.unitCheck.countsOtherUnit) {
    out += otherUnitText(report.unitCheck);
    addLine(out, "", "");
  }
  addLine(out, "", tr("Backup area"));
  const AreaReport& area = report.area;
  if (area.state == AreaState::kFound) {
    addLine(
        out, kIndent,
        fill(tr("found by its signature at sector %s; entry 1 no longer points at it"), {number(area.indexSector)}));
  }
  if (area.located) {
    addLine(out, kIndent,
            fill(tr("sectors %s to %s: index sector %s, slot 1 in sector %s down to slot 6 in sector %s"),
                 {number(area.lowestSector), number(area.indexSector), number(area.indexSector),
                  number(area.indexSector - 1), number(area.lowestSector)}));
  }
  addLine(out, kIndent, areaState(report.area, report.firstStart));
  if (report.unitCheck.countsOtherUnit) {
    addLine(out, kIndent, tr("the program neither claims nor uses it: the table counts the other sector size"));
  }
  if (area.foundBySignature.size() > 1) {
    std::string places;
    for (const std::int32_t index : area.foundBySignature) places += (places.empty() ? "" : ", ") + number(index);
    addLine(out, kIndent,
            fill(tr("found by their signature at sectors %s; none is offered while more than one is found"), {places}));
  }
  if (area.state == AreaState::kUsable || area.state == AreaState::kFound) {
    addLine(out, "", "");
    addLine(out, "", tr("Backups, newest first, compared with the current MBR"));
    if (report.backups.empty()) addLine(out, kIndent, tr("none"));
    for (const BackupReport& backup : report.backups) out += backupText(report, backup);
  }
  return out;
}

std::string otherUnitLine(const TableUnitCheck& check) {
  return fill(tr("this table counts %s-byte sectors; the drive has %s-byte sectors (a disk moved out of, or into, a "
                 "USB enclosure?)"),
              {number(check.other.unit.bytes()), number(check.own.unit.bytes())});
}

std::string areaStateText(const AreaFinding& area, std::int32_t firstStart) { return areaState(area, firstStart); }

std::string actionText(const ActionReport& report) {
  std::string out;
  for (const StepReport& step : report.steps) {
    const std::string option = actionOption(step.action);
    const std::string what = step.tableOnly ? fill(tr("%s (the table only)"), {option}) : option;
    switch (step.outcome) {
      case StepOutcome::kDone:
        addLine(out, "",
                step.slot ? fill(tr("%s: done: slot %s, dated %s"), {what, number(step.slot->value()), step.date})
                          : fill(tr("%s: done"), {what}));
        break;
      case StepOutcome::kUnchanged:
        addLine(out, "", fill(tr("%s: unchanged, nothing written"), {what}));
        break;
      case StepOutcome::kWouldChange:
        addLine(out, "",
                step.slot ? fill(tr("%s: would be done (dry run): slot %s, dated %s"),
                                 {what, number(step.slot->value()), step.date})
                          : fill(tr("%s: would be done (dry run)"), {what}));
        break;
      case StepOutcome::kRefused:
      case StepOutcome::kFailed:
      case StepOutcome::kNotRun:
        continue;
    }
    for (const Difference& d : step.differences) addLine(out, kIndent, differenceText(d));
    if (!step.bootCodeSame) addLine(out, kIndent, tr("boot code (bytes 0–445): differs"));
    if (!step.signatureSame) {
      addLine(out, kIndent, tr("disk signature (bytes 440–443): differs"));
    }
  }
  return out;
}

}  // namespace vastrel
