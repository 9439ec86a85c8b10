// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only modes on a platform of hooks: a disk in memory with read
// faults, files in memory. What --export writes when a slot cannot be read.
#include "program/listing_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

 private:
  MemoryDrive& drive_;
};

// Faults of the new files: the folder's open, and the nth create, write and
// close (0-based), each with the failure it gives.
struct FileFaults {
  std::optional<Failure> folder;
  std::optional<std::pair<std::size_t, Failure>> create, write, close;
};

// New files in memory: each created one by its name, with what was written.
class MemoryFiles : public NewFileSystem {
 public:
  explicit MemoryFiles(std::map<std::string, Sector>& files, FileFaults faults = {})
      : files_(files), faults_(std::move(faults)) {}
  std::string pathIn(const std::string& directory, const std::string& name) const override {
    return directory + "/" + name;
  }
  Result<void> openDirectory(const std::string&) override {
    if (faults_.folder) return *faults_.folder;
    return {};
  }
  Result<void> create(const std::string& name) override {
    if (fails(faults_.create, created_.size())) return faults_.create->second;
    if (files_.contains(name)) return Failure(Failed::kExists, 17);
    files_[name] = Sector{};
    created_.push_back(name);
    return {};
  }
  Result<void> write(std::size_t index, const Sector& bytes) override {
    if (fails(faults_.write, index)) return faults_.write->second;
    files_[created_.at(index)] = bytes;
    return {};
  }
  Result<void> close(std::size_t index) override {
    if (fails(faults_.close, index)) return faults_.close->second;
    return {};
  }
  void remove(const std::string& name) override { files_.erase(name); }
  void syncDirectory() override {}

 private:
  static bool fails(const std::optional<std::pair<std::size_t, Failure>>& fault, std::size_t index) {
    return fault && fault->first == index;
  }
  std::map<std::string, Sector>& files_;
  FileFaults faults_;
  std::vector<std::string> created_;
};

struct ExportRun {
  int status = -1;
  std::string out, error;
  std::map<std::string, Sector> files;
};

// A run of the mode on the drive as disk.img, exporting into "saved"; the
// disk's open fails with `openFails` when given.
ExportRun runOn(MemoryDrive& drive, Mode mode, const std::optional<Failure>& openFails = std::nullopt,
                const FileFaults& faults = {}) {
  ExportRun run;
  const PlatformHooks platform{
      .start = {},
      .host = {},
      .out = [&run](std::string_view text) { run.out += text; },
      .error = [&run](std::string_view text) { run.error += text; },
      .systemWords = [](std::uint32_t code) { return "system error " + std::to_string(code); },
      .drive0Path = {},
      .openDisk = [&drive, &openFails](const std::string&, Accepts) -> Result<std::unique_ptr<ReadOnlyDisk>> {
        if (openFails) return *openFails;
        return std::unique_ptr<ReadOnlyDisk>(std::make_unique<MemoryDisk>(drive));
      },
      .newFiles = [&run, &faults] { return std::make_unique<MemoryFiles>(run.files, faults); },
      .launch = {},
      .openForActions = {},
      .readSectorFile = {},
      .inputIsTerminal = {},
      .askKey = {},
  };
  run.status = runListing(Tool::kImage, mode, "disk.img", "saved", platform);
  return run;
}

ExportRun exportFrom(MemoryDrive& drive) { return runOn(drive, Mode::kExportFiles); }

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
            "vastrel-image: cannot read slot 4 (sector 2041) of 'disk.img': system error 5; it is not exported\n"
            "vastrel-image: cannot read slot 2 (sector 2043) of 'disk.img': system error 5; it is not exported\n");
  ASSERT_EQ(run.files.size(), 3u);
  EXPECT_EQ(run.files.at("mbr.bin"), mbr);
  EXPECT_EQ(run.files.at("backup-3-20200303-0303.bin"), slotTable(3));
  EXPECT_EQ(run.files.at("backup-1-20200101-0101.bin"), slotTable(1));
  EXPECT_TRUE(drive.sectorsWritten().empty());
}

// Each failure of the disk or of the export becomes one line that names the
// file and the reason (the system's words where it gave an error number),
// and the status is 1; nothing is left of an export that failed.
TEST(ListingMode, AFailureIsOneLineNamingTheFileAndTheReason) {
  const struct {
    const char* what;
    Mode mode;
    std::function<void(MemoryDrive&)> fault;
    std::optional<Failure> openFails;
    FileFaults files;
    const char* error;
  } cases[] = {
      {"the disk cannot be opened",
       Mode::kList,
       {},
       Failure(Failed::kOpen, 2),
       {},
       "vastrel-image: cannot open 'disk.img': system error 2\n"},
      {"another program keeps it locked",
       Mode::kListJson,
       {},
       Failure(Failed::kBusy),
       {},
       "vastrel-image: cannot open 'disk.img': another program keeps it locked for writing\n"},
      {"its sector size cannot be learnt",
       Mode::kList,
       {},
       Failure(Failed::kSectorSize),
       {},
       "vastrel-image: cannot open 'disk.img': its sector size cannot be learnt\n"},
      {"sector 0 fails to read",
       Mode::kList,
       [](MemoryDrive& d) { d.failReads = {0}; },
       std::nullopt,
       {},
       "vastrel-image: cannot read sector 0 of 'disk.img': system error 5\n"},
      {"sector 0 reads short",
       Mode::kExportFiles,
       [](MemoryDrive& d) { d.shortReads = {0}; },
       std::nullopt,
       {},
       "vastrel-image: cannot read sector 0 of 'disk.img': the read failed\n"},
      {"the folder cannot be opened",
       Mode::kExportFiles,
       {},
       std::nullopt,
       FileFaults{.folder = Failure(Failed::kFolder, 2), .create = {}, .write = {}, .close = {}},
       "vastrel-image: cannot open the folder 'saved': system error 2\n"},
      {"a link on the folder's way",
       Mode::kExportFiles,
       {},
       std::nullopt,
       FileFaults{.folder = Failure(Failed::kLink).about("sa"), .create = {}, .write = {}, .close = {}},
       "vastrel-image: 'saved' leads through the symbolic link 'sa'; nothing was written\n"},
      {"the file cannot be created",
       Mode::kExportFiles,
       {},
       std::nullopt,
       FileFaults{
           .folder = {}, .create = std::pair{std::size_t{0}, Failure(Failed::kCreate, 13)}, .write = {}, .close = {}},
       "vastrel-image: cannot create 'saved/mbr.bin': system error 13\n"},
      {"the file cannot be written",
       Mode::kExportFiles,
       {},
       std::nullopt,
       FileFaults{.folder = {},
                  .create = {},
                  .write = std::pair{std::size_t{0}, Failure(Failed::kFileWrite, 28)},
                  .close = {}},
       "vastrel-image: cannot write 'saved/mbr.bin': system error 28\n"},
      {"the file cannot be closed",
       Mode::kExportFiles,
       {},
       std::nullopt,
       FileFaults{
           .folder = {}, .create = {}, .write = {}, .close = std::pair{std::size_t{0}, Failure(Failed::kFileWrite, 5)}},
       "vastrel-image: cannot write 'saved/mbr.bin': system error 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDrive drive;
    const Sector mbr = makeMbr({0x80, 0x07, 2048, 8388608});
    std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
    if (c.fault) c.fault(drive);
    const ExportRun run = runOn(drive, c.mode, c.openFails, c.files);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty());
  }
}

}  // namespace
}  // namespace vastrel
