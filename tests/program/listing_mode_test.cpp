// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only modes on a platform of hooks: a disk in memory with read
// faults, files in memory. What --export writes when a slot cannot be read.
#include "program/listing_mode.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/backup_area.h"
#include "support/program_fixture.h"

namespace vastrel {
namespace {

using testing::makeMbr;

constexpr std::int32_t kIndex = 2045;

class MemoryDisk : public ReadOnlyDisk {
 public:
  explicit MemoryDisk(MemoryDrive& drive) : drive_(drive) {}
  RawDrives& drives() override { return drive_; }
  std::int64_t sectorSize() const override { return static_cast<std::int64_t>(kSectorSize); }
  std::int64_t sizeInBytes() const override { return drive_.sectorCount() * static_cast<std::int64_t>(kSectorSize); }
  bool readOnly() const override { return false; }
  std::string readFailure() const override { return "Input/output error"; }

 private:
  MemoryDrive& drive_;
};

// New files in memory: each created one by its name, with what was written.
class MemoryFiles : public NewFileSystem {
 public:
  explicit MemoryFiles(std::map<std::string, Sector>& files) : files_(files) {}
  std::string pathIn(const std::string& directory, const std::string& name) const override {
    return directory + "/" + name;
  }
  Opened openDirectory(const std::string&, std::string&) override { return Opened::kOpened; }
  Created create(const std::string& name, std::string&) override {
    if (files_.contains(name)) return Created::kExists;
    files_[name] = Sector{};
    created_.push_back(name);
    return Created::kCreated;
  }
  bool write(std::size_t index, const Sector& bytes, std::string&) override {
    files_[created_.at(index)] = bytes;
    return true;
  }
  bool close(std::size_t, std::string&) override { return true; }
  void remove(const std::string& name) override { files_.erase(name); }
  void syncDirectory() override {}

 private:
  std::map<std::string, Sector>& files_;
  std::vector<std::string> created_;
};

struct ExportRun {
  int status = -1;
  std::string out, error;
  std::map<std::string, Sector> files;
};

ExportRun exportFrom(MemoryDrive& drive) {
  ExportRun run;
  const PlatformHooks platform{
      .start = {},
      .host = {},
      .out = [&run](std::string_view text) { run.out += text; },
      .error = [&run](std::string_view text) { run.error += text; },
      .drive0Path = {},
      .openDisk = [&drive](const std::string&, Accepts, std::string&) { return std::make_unique<MemoryDisk>(drive); },
      .newFiles = [&run] { return std::make_unique<MemoryFiles>(run.files); },
      .launch = {},
      .openForActions = {},
      .readSectorFile = {},
      .inputIsTerminal = {},
      .askKey = {},
  };
  run.status = runListing(Tool::kImage, Mode::kExportFiles, "disk.img", "saved", platform);
  return run;
}

Sector slotTable(int slot) {
  Sector table = makeMbr({0x80, 0x07, 2048, 8388608});
  table[100] = static_cast<std::uint8_t>(slot);
  return table;
}

// Four backups on a failing disk, slots 2 and 4 unreadable: the other two and
// sector 0 are written all the same, each unreadable one is named, and the
// status says that not everything was exported.
TEST(ListingMode, AnExportWritesEveryReadableBackupAndNamesEachUnreadableOne) {
  MemoryDrive drive;
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 8388608});
  std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
  // The index sector: the signature, the count byte at 13, slot k's date at 16k.
  Sector index{};
  const std::string_view signature = "Vastrel-2010 4";
  std::copy(signature.begin(), signature.end(), index.begin());
  const std::string dates[] = {"01-01-2020 01:01", "02-02-2020 02:02", "03-03-2020 03:03", "04-04-2020 04:04"};
  for (int slot = 1; slot <= 4; ++slot) {
    const std::string& date = dates[slot - 1];
    std::copy(date.begin(), date.end(), index.begin() + 16 * slot);
    const Sector table = slotTable(slot);
    std::copy(table.begin(), table.end(), drive.sector(kIndex - slot).begin());
  }
  std::copy(index.begin(), index.end(), drive.sector(kIndex).begin());
  drive.failReads = {kIndex - 2, kIndex - 4};

  const ExportRun run = exportFrom(drive);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "saved/mbr.bin\nsaved/backup-3-20200303-0303.bin\nsaved/backup-1-20200101-0101.bin\n");
  EXPECT_EQ(run.error,
            "vastrel-image: cannot read slot 4 (sector 2041) of 'disk.img'; it is not exported\n"
            "vastrel-image: cannot read slot 2 (sector 2043) of 'disk.img'; it is not exported\n");
  ASSERT_EQ(run.files.size(), 3u);
  EXPECT_EQ(run.files.at("mbr.bin"), mbr);
  EXPECT_EQ(run.files.at("backup-3-20200303-0303.bin"), slotTable(3));
  EXPECT_EQ(run.files.at("backup-1-20200101-0101.bin"), slotTable(1));
  EXPECT_TRUE(drive.sectorsWritten().empty());
}

}  // namespace
}  // namespace vastrel
