// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/export_files.h"

#include <array>
#include <optional>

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

Result<std::vector<std::string>> writeNewFiles(NewFileSystem& system, const std::string& directory,
                                               const std::vector<ExportFile>& files) {
  if (const Result<void> opened = system.openDirectory(directory); !opened) return opened.failure();
  const auto ofFile = [](Failure failure, const std::string& path) {
    failure.path = path;
    return failure;
  };
  std::vector<std::string> paths;
  for (const ExportFile& file : files) {
    const std::string path = system.pathIn(directory, file.name);
    if (const Result<void> created = system.create(file.name); !created) {
      for (std::size_t i = 0; i < paths.size(); ++i) {
        static_cast<void>(system.close(i));
        system.remove(files[i].name);
      }
      return ofFile(created.failure(), path);
    }
    paths.push_back(path);
  }
  std::optional<Failure> failure;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!failure) {
      if (const Result<void> written = system.write(i, files[i].bytes); !written) {
        failure = ofFile(written.failure(), paths[i]);
      }
    }
    if (const Result<void> closed = system.close(i); !closed && !failure) failure = ofFile(closed.failure(), paths[i]);
  }
  if (failure) {
    for (std::size_t i = 0; i < paths.size(); ++i) system.remove(files[i].name);
    return *failure;
  }
  system.syncDirectory();
  return paths;
}

}  // namespace vastrel
