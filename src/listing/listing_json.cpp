// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/listing_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vastrel {

namespace {

// Keys in the order they are written: "format" first, as a reader expects it.
using json = nlohmann::ordered_json;

double tenthsOf(std::uint64_t bytes) { return static_cast<double>(gibibyteTenths(bytes)) / 10.0; }

json entryJson(const EntryReport& entry) {
  return json{
      {"number", entry.number.value()},
      {"active", entry.active},
      {"boot_indicator", entry.bootIndicator},
      {"type", entry.type},
      {"kind", entry.kind.empty() ? json(nullptr) : json(std::string(entry.kind))},
      {"hidden", entry.hidden},
      {"start", entry.start},
      {"sectors", entry.sectors},
      {"bytes", entry.bytes},
      {"size_gb", entry.sizeShown},
      {"gib", tenthsOf(entry.bytes)},
  };
}

json orNull(bool present, std::int64_t value) { return present ? json(value) : json(nullptr); }

json areaJson(const DiskReport& report) {
  const AreaReport& area = report.area;
  return json{
      {"state", areaStateWord(area.state)},
      {"reason", area.reason == ForeignReason::kNone ? json(nullptr) : json(foreignReasonWord(area.reason))},
      {"index_sector", orNull(area.located, area.indexSector)},
      {"lowest_sector", orNull(area.located, area.lowestSector)},
      {"count", area.count()},
      {"count_byte", orNull(area.reason == ForeignReason::kCount, area.countByte)},
      {"slot_with_data", orNull(area.reason == ForeignReason::kSlotData && area.slotWithData,
                                area.slotWithData ? area.slotWithData->value() : 0)},
      {"entry", orNull(area.state == AreaState::kInsidePartition && area.entryHolding,
                       area.entryHolding ? area.entryHolding->value() : 0)},
      {"unreadable_sector", orNull(area.state == AreaState::kUnreadable, area.unreadableSector)},
      {"entry_1", area.state == AreaState::kFound ? json(areaStateWord(area.entryOne)) : json(nullptr)},
      {"found_by_signature", area.foundBySignature},
  };
}

json differencesJson(const std::vector<Difference>& list) {
  json differences = json::array();
  for (const Difference& d : list) {
    differences.push_back(
        json{{"entry", d.entry.value()}, {"field", entryFieldWord(d.field)}, {"from", d.from}, {"to", d.to}});
  }
  return differences;
}

json backupJson(const BackupReport& backup) {
  const json differences = differencesJson(backup.differences);
  return json{
      {"slot", backup.slot.value()},
      {"sector", backup.sector},
      {"date", backup.noDate ? json(nullptr) : json(backup.date)},
      {"in_transit", backup.inTransit},
      {"readable", backup.readable},
      {"damaged", backup.damaged},
      {"differences", differences},
      {"boot_code_same", backup.bootCodeSame},
      {"signature_same", backup.signatureSame},
      {"boot_signature_same", backup.bootSignatureSame},
      {"identical", backup.identical},
  };
}

}  // namespace

std::string_view areaStateWord(AreaState state) {
  switch (state) {
    case AreaState::kUsable:
      return "usable";
    case AreaState::kFound:
      return "found";
    case AreaState::kEmpty:
      return "empty";
    case AreaState::kNoFirstPartition:
      return "no-first-partition";
    case AreaState::kBadFirstStart:
      return "bad-first-start";
    case AreaState::kNoRoom:
      return "no-room";
    case AreaState::kInsidePartition:
      return "inside-partition";
    case AreaState::kGpt:
      return "gpt";
    case AreaState::kForeign:
      return "foreign";
    case AreaState::kUnreadable:
      return "unreadable";
  }
  return "unreadable";
}

std::string_view foreignReasonWord(ForeignReason reason) {
  switch (reason) {
    case ForeignReason::kSignature:
      return "signature";
    case ForeignReason::kCount:
      return "count";
    case ForeignReason::kSlotData:
      return "slot-data";
    case ForeignReason::kIndexTail:
      return "index-tail";
    case ForeignReason::kNone:
      break;
  }
  return "";
}

std::string_view entryFieldWord(EntryField field) {
  switch (field) {
    case EntryField::kBootIndicator:
      return "boot_indicator";
    case EntryField::kFirstChs:
      return "first_chs";
    case EntryField::kType:
      return "type";
    case EntryField::kLastChs:
      return "last_chs";
    case EntryField::kStart:
      return "start";
    case EntryField::kSectors:
      return "sectors";
  }
  return "";
}

namespace {

json readingJson(const TableReading& reading) {
  json entries = json::array();
  for (const EntryNumber number : EntryNumber::all()) {
    const EntryInUnit& entry = reading.entries[static_cast<std::size_t>(number.value() - 1)];
    if (!entry.used) continue;
    entries.push_back(json{{"number", number.value()},
                           {"first_byte", entry.firstByte},
                           {"bytes", entry.bytes},
                           {"ends_inside", entry.endsInside},
                           {"signature", entry.signature}});
  }
  return json{{"sector_size", reading.unit.bytes()}, {"entries", entries}};
}

json diskJsonOf(const DiskFacts& disk) {
  json diskJson{{"path", disk.path},
                {"sector_size", disk.sectorSize},
                {"bytes", disk.bytes},
                {"gib", tenthsOf(static_cast<std::uint64_t>(std::max<std::int64_t>(disk.bytes, 0)))},
                {"read_only", disk.readOnly}};
  // Only when a link led elsewhere: every other listing stays as it was.
  if (!disk.linkTarget.empty()) diskJson["link_target"] = disk.linkTarget;
  return diskJson;
}

json mbrJson(const Sector& sector, SectorUnit unit) {
  json entries = json::array();
  for (const EntryNumber number : EntryNumber::all()) {
    entries.push_back(entryJson(entryReport(Mbr(sector), number, unit)));
  }
  return json{{"entries", entries}, {"disk_signature", Mbr(sector).diskSignature()}};
}

std::string_view actionWord(ActionKind kind) {
  switch (kind) {
    case ActionKind::kSetActive:
      return "set-active";
    case ActionKind::kHide:
      return "hide";
    case ActionKind::kUnhide:
      return "unhide";
    case ActionKind::kBackup:
      return "backup";
    case ActionKind::kRestore:
      return "restore";
    case ActionKind::kRestoreFile:
      return "restore-file";
    case ActionKind::kConvertSectorSize:
      return "convert-sector-size";
  }
  return "";
}

json stepJson(const StepReport& step) {
  const ActionKind kind = step.action.kind;
  const bool entryAction = kind == ActionKind::kSetActive || kind == ActionKind::kHide || kind == ActionKind::kUnhide;
  const bool restore = kind == ActionKind::kRestore || kind == ActionKind::kRestoreFile;
  json slot = nullptr;
  if (kind == ActionKind::kRestore) slot = step.action.number;
  if (kind == ActionKind::kBackup && step.slot) slot = step.slot->value();
  return json{
      {"action", actionWord(kind)},
      {"entry", entryAction ? json(step.action.number) : json(nullptr)},
      {"slot", slot},
      {"file", kind == ActionKind::kRestoreFile ? json(step.action.file) : json(nullptr)},
      {"table_only", restore && step.tableOnly},
      {"outcome", stepOutcomeWord(step.outcome)},
      {"reason", step.reason.empty() ? json(nullptr) : json(step.reason)},
      {"date", kind == ActionKind::kBackup && !step.date.empty() ? json(step.date) : json(nullptr)},
      {"differences", differencesJson(step.differences)},
      {"boot_code_same", step.bootCodeSame},
      {"signature_same", step.signatureSame},
  };
}

}  // namespace

std::string actionJson(const ActionReport& report) {
  json steps = json::array();
  for (const StepReport& step : report.steps) steps.push_back(stepJson(step));
  const std::optional<SectorUnit> known = SectorUnit::ofBytes(report.disk.sectorSize);
  const SectorUnit unit = known ? *known : SectorUnit::small();
  const json result{
      {"format", kListingFormat},
      {"disk", diskJsonOf(report.disk)},
      {"dry_run", report.dryRun},
      {"changed", report.changed()},
      {"steps", steps},
      {"before", mbrJson(report.before, unit)},
      {"after", mbrJson(report.after, unit)},
  };
  return result.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string listingJson(const DiskReport& report) {
  json entries = json::array();
  for (const EntryReport& entry : report.entries) entries.push_back(entryJson(entry));
  json backups = json::array();
  for (const BackupReport& backup : report.backups) backups.push_back(backupJson(backup));
  const json diskJson = diskJsonOf(report.disk);
  json listing{
      {"format", kListingFormat},         {"disk", diskJson},         {"entries", entries},
      {"first_start", report.firstStart}, {"area", areaJson(report)}, {"backups", backups},
  };
  // Only for a table that counts the other sector size: every other listing stays as it was.
  if (report.unitCheck.countsOtherUnit) {
    listing["other_sector_size"] =
        json{{"table_sector_size", report.unitCheck.other.unit.bytes()},
             {"drive_sector_size", report.unitCheck.own.unit.bytes()},
             {"readings", json::array({readingJson(report.unitCheck.own), readingJson(report.unitCheck.other)})}};
  }
  // A path that is not UTF-8 is the one string not made here: its bad bytes
  // become U+FFFD rather than breaking the output.
  return listing.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace vastrel
