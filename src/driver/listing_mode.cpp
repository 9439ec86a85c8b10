// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/listing_mode.h"

#include <optional>

#include "disk/read_only_disk.h"
#include "listing/disk_report.h"
#include "listing/export_files.h"
#include "listing/listing_json.h"

namespace vastrel {

namespace {

// The disk as read under its lock; the lock and the handle end with the read.
std::optional<DiskReport> readDisk(std::string_view programName, const std::string& path, const ListingOutput& output,
                                   const Translate translate) {
  const auto tr = [&](const char* english) { return std::string(translate ? translate(english) : english); };
  std::string reason;
  const std::unique_ptr<ReadOnlyDisk> disk = openReadOnlyDisk(path, reason);
  if (!disk) {
    output.error(std::string(programName) + ": " + fillIn(tr("cannot open '%s': %s"), {path, reason}) + "\n");
    return std::nullopt;
  }
  const std::uint32_t sectorSize = disk->logicalSectorSize();
  if (sectorSize != kSectorSize) {
    output.error(std::string(programName) + ": " +
                 fillIn(tr("'%s' has sectors of %s bytes; only 512 is supported"), {path, std::to_string(sectorSize)}) +
                 "\n");
    return std::nullopt;
  }
  std::optional<DiskReport> report = readDiskReport(*disk, DiskFacts{path, sectorSize, disk->sizeInBytes()});
  if (!report) {
    output.error(std::string(programName) + ": " +
                 fillIn(tr("cannot read sector 0 of '%s': %s"), {path, disk->lastError()}) + "\n");
  }
  return report;
}

}  // namespace

std::optional<ListingRequest> takeListingOptions(std::vector<std::string>& arguments, std::string& error) {
  constexpr std::string_view kExportWithValue = "--export=";
  bool list = false;
  bool json = false;
  std::optional<std::string> directory;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
      break;
    }
    if (argument == "--list") {
      list = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--export") {
      if (i + 1 == arguments.size()) {
        error = "option '--export' needs a directory";
        return std::nullopt;
      }
      directory = arguments[++i];
    } else if (argument.starts_with(kExportWithValue)) {
      directory = argument.substr(kExportWithValue.size());
    } else {
      rest.push_back(argument);
    }
  }
  if (!list && !json && !directory) return std::nullopt;
  if (json && !list) {
    error = "option '--json' needs '--list'";
    return std::nullopt;
  }
  if (list && directory) {
    error = "options '--list' and '--export' cannot be used together";
    return std::nullopt;
  }
  if (directory && directory->empty()) {
    error = "option '--export' needs a directory";
    return std::nullopt;
  }
  arguments = std::move(rest);
  ListingRequest request;
  request.mode = directory ? ListingMode::exportFiles : json ? ListingMode::json : ListingMode::text;
  request.exportDirectory = directory.value_or("");
  return request;
}

int runListing(std::string_view programName, const ListingRequest& request, const ListingOutput& output) {
  const auto tr = [&](const char* english) {
    return std::string(output.translate ? output.translate(english) : english);
  };
  const std::optional<DiskReport> report = readDisk(programName, request.path, output, output.translate);
  if (!report) return 1;
  switch (request.mode) {
    case ListingMode::text:
      output.out(listingText(*report, output.translate));
      return 0;
    case ListingMode::json:
      output.out(listingJson(*report));
      return 0;
    case ListingMode::exportFiles: {
      for (const BackupReport& backup : report->backups) {
        if (backup.readable) continue;
        output.error(std::string(programName) + ": " +
                     fillIn(tr("cannot read slot %s (sector %s) of '%s'; nothing was written"),
                            {std::to_string(backup.slot), std::to_string(backup.sector), request.path}) +
                     "\n");
        return 1;
      }
      std::vector<std::string> written;
      std::string error;
      if (!writeNewFiles(request.exportDirectory, exportFiles(*report), written, error)) {
        output.error(std::string(programName) + ": " + error + "\n");
        return 1;
      }
      std::string names;
      for (const std::string& path : written) names += path + "\n";
      output.out(names);
      return 0;
    }
  }
  return 1;
}

}  // namespace vastrel
