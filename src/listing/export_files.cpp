// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/export_files.h"

#include <array>
#include <optional>

#include "core/escape_controls.h"
#include "core/messages.h"

namespace vastrel {

namespace {

constexpr std::string_view kMbrFileName = "mbr.bin";
constexpr std::string_view kBackupFilePrefix = "backup-";
constexpr std::string_view kFileSuffix = ".bin";

// The description's digits as YYYYMMDD-HHMM when it reads dd-mm-yyyy hh:mm
// with a day 01..31, a month 01..12, an hour 00..23 and a minute 00..59.
std::optional<std::string> dateStamp(const std::array<std::uint8_t, kDescriptionSize>& d) {
  constexpr std::string_view kForm = "dd-mm-yyyy hh:mm";
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = d[i] >= '0' && d[i] <= '9';
    const char wanted = kForm[i];
    if (wanted == '-' || wanted == ' ' || wanted == ':') {
      if (d[i] != static_cast<std::uint8_t>(wanted)) return std::nullopt;
    } else if (!digit) {
      return std::nullopt;
    }
  }
  const auto two = [&](int at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); };
  if (two(0) < 1 || two(0) > 31 || two(3) < 1 || two(3) > 12 || two(11) > 23 || two(14) > 59) return std::nullopt;
  const auto text = [&](int at, int length) { return std::string(d.begin() + at, d.begin() + at + length); };
  return text(6, 4) + text(3, 2) + text(0, 2) + "-" + text(11, 2) + text(14, 2);
}

}  // namespace

std::vector<ExportFile> exportFiles(const DiskReport& report) {
  std::vector<ExportFile> files;
  files.push_back(ExportFile{std::string(kMbrFileName), report.mbr});
  for (const BackupReport& backup : report.backups) {
    if (!backup.readable) continue;
    const std::optional<std::string> stamp = dateStamp(backup.description);
    std::string name = std::string(kBackupFilePrefix) + std::to_string(backup.slot.value());
    if (stamp) name += '-' + *stamp;
    name += kFileSuffix;
    files.push_back(ExportFile{std::move(name), backup.contents});
  }
  return files;
}

bool writeNewFiles(NewFileSystem& system, const std::string& directory, const std::vector<ExportFile>& files,
                   std::vector<std::string>& written, std::string& error) {
  std::string reason;
  switch (system.openDirectory(directory, reason)) {
    case NewFileSystem::Opened::kOpened:
      break;
    case NewFileSystem::Opened::kLink:
      error = reason.empty() ? fill(tr("'%s' is a symbolic link; nothing was written"), {escapeControls(directory)})
                             : fill(tr("'%s' leads through the symbolic link '%s'; nothing was written"),
                                    {escapeControls(directory), escapeControls(reason)});
      return false;
    case NewFileSystem::Opened::kDotLast:
      error = fill(tr("'%s' ends in '.' or '..'; name the folder itself; nothing was written"),
                   {escapeControls(directory)});
      return false;
    case NewFileSystem::Opened::kFailed:
      // The folder is what is missing or barred, not a file in it.
      error =
          fill(tr("cannot open the folder '%s': %s"), {escapeControls(directory.empty() ? "." : directory), reason});
      return false;
  }
  std::vector<std::string> paths;
  for (const ExportFile& file : files) {
    const std::string path = system.pathIn(directory, file.name);
    const std::string shown = escapeControls(path);
    const NewFileSystem::Created created = system.create(file.name, reason);
    if (created != NewFileSystem::Created::kCreated) {
      error = created == NewFileSystem::Created::kExists ? fill(tr("'%s' exists already; nothing was written"), {shown})
                                                         : fill(tr("cannot create '%s': %s"), {shown, reason});
      for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string ignored;
        system.close(i, ignored);
        system.remove(files[i].name);
      }
      return false;
    }
    paths.push_back(path);
  }
  bool ok = true;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto failed = [&] {
      error = fill(tr("cannot write '%s': %s"), {escapeControls(paths[i]), reason});
      ok = false;
    };
    if (ok && !system.write(i, files[i].bytes, reason)) failed();
    if (!system.close(i, reason) && ok) failed();
  }
  if (!ok) {
    for (std::size_t i = 0; i < paths.size(); ++i) system.remove(files[i].name);
    return false;
  }
  system.syncDirectory();
  written = paths;
  return true;
}

}  // namespace vastrel
