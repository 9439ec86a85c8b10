// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/listing_mode.h"

#include <algorithm>
#include <optional>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "disk/read_only_disk.h"
#include "listing/disk_report.h"
#include "listing/export_files.h"
#include "listing/listing_json.h"
#include "listing/listing_text.h"
#include "program/failure_lines.h"

namespace vastrel {

namespace {

// The line for a failure of the disk at `path` (or of the export into it).
void tellFailure(Tool tool, const Failure& failure, const std::string& path, const PlatformHooks& output) {
  output.error(std::string(toolName(tool)) + ": " +
               failureLine(failure, path, acceptsOf(tool), OpenedFor::kLooking, output.systemWords) + "\n");
}

// The disk as read under its lock; the lock and the handle end with the read.
std::optional<DiskReport> readDisk(Tool tool, const std::string& path, const PlatformHooks& output) {
  const std::string shown = escapeControls(path);
  const Result<std::unique_ptr<ReadOnlyDisk>> opened = output.openDisk(path, acceptsOf(tool));
  if (!opened) {
    tellFailure(tool, opened.failure(), path, output);
    return std::nullopt;
  }
  ReadOnlyDisk& disk = **opened;
  const std::int64_t sectorSize = disk.sectorSize();
  if (!SectorUnit::ofBytes(sectorSize)) {
    output.error(std::string(toolName(tool)) + ": " +
                 fill(tr("'%s' has sectors of %s bytes; only 512 is supported"), {shown, std::to_string(sectorSize)}) +
                 "\n");
    return std::nullopt;
  }
  Result<DiskReport> report = readDiskReport(
      disk.drives(), DiskFacts{path, static_cast<std::uint32_t>(sectorSize),
                               std::max<std::int64_t>(disk.sizeInBytes(), 0), disk.linkTarget(), disk.readOnly()});
  if (!report) {
    tellFailure(tool, report.failure(), path, output);
    return std::nullopt;
  }
  return std::move(*report);
}

}  // namespace

int runListing(Tool tool, Mode mode, const std::string& path, const std::string& exportDirectory,
               const PlatformHooks& output) {
  const std::string name(toolName(tool));
  const std::optional<DiskReport> report = readDisk(tool, path, output);
  if (!report) return 1;
  switch (mode) {
    case Mode::kScreen:
    case Mode::kActions:
    case Mode::kList:
      output.out(listingText(*report));
      return 0;
    case Mode::kListJson:
      output.out(listingJson(*report));
      return 0;
    case Mode::kExportFiles:
      break;
  }
  // On a failing disk every backup that can still be read is worth having:
  // each one that cannot is named, and the others are written all the same.
  const Result<std::vector<std::string>> written =
      writeNewFiles(*output.newFiles(), exportDirectory, exportFiles(*report));
  if (!written) {
    tellFailure(tool, written.failure(), exportDirectory, output);
    return 1;
  }
  std::string names;
  for (const std::string& file : *written) names += escapeControls(file) + "\n";
  output.out(names);
  int status = 0;
  for (const BackupReport& backup : report->backups) {
    if (backup.readable) continue;
    const std::string reason =
        backup.failure ? reasonOf(*backup.failure, acceptsOf(tool), output.systemWords) : tr("the read failed");
    output.error(
        name + ": " +
        fill(tr("cannot read slot %s (sector %s) of '%s': %s; it is not exported"),
             {std::to_string(backup.slot.value()), std::to_string(backup.sector), escapeControls(path), reason}) +
        "\n");
    status = 1;
  }
  return status;
}

}  // namespace vastrel
