// SPDX-License-Identifier: GPL-3.0-or-later
// Making a backup, the step that writes most: at a full area (six backups,
// the oldest dropped, every other one moved down a slot) and below it, on an
// in-memory drive (the program's own work) and on an image file through the
// Linux back end, where every write waits for fsync (what the user waits
// for; the figure depends on the disk that holds the file: VASTREL_BENCH_DIR
// picks its folder, TMPDIR or /tmp otherwise). Counters: the sector writes of
// one backup (each one flushed on its own and read back) and the reads. And
// one write beside one read-back, on an image file and a loop device.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/backup_area.h"
#include "platform/linux/linux_drives.h"
#include "program/program.h"
#include "program/steps.h"
#include "screen/backup_panel.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/memory_drive.h"
#include "support/program_fixture.h"

namespace vastrel::bench {
namespace {

constexpr std::int32_t kIndex = 2045;  // the first partition starts at 2048
constexpr std::int64_t kImageSectors = 4096;

// The index sector of an area with `count` backups, each with its own date.
Sector indexWith(int count) {
  Sector index{};
  std::copy(kIndexSignature.begin(), kIndexSignature.end(), index.begin());
  index[kCountDigitOffset] = static_cast<std::uint8_t>('0' + count);
  for (int slot = 1; slot <= count; ++slot) {
    char date[32];
    std::snprintf(date, sizeof date, "%02d-01-2010 12:00", slot);
    std::copy_n(date, kDescriptionSize, index.begin() + descriptionOffset(*SlotNumber::of(slot)));
  }
  return index;
}

// A table of its own for slot k: the typical MBR with entry 4's size changed.
Sector tableOf(int slot) {
  Sector mbr = testing::typicalMbr();
  mbr[446 + 48 + 12] = static_cast<std::uint8_t>(slot);
  return mbr;
}

// Lays out sector 0 and an area with `count` backups through the drives.
void layOut(RawDrives& drives, int count) {
  const auto put = [&](std::int64_t sector, const Sector& contents) {
    if (!drives.writeAt(0, sector * static_cast<std::int64_t>(kSectorSize), contents)) std::abort();
  };
  put(0, testing::typicalMbr());
  for (int slot = 1; slot <= count; ++slot) put(kIndex - slot, tableOf(slot));
  put(kIndex, indexWith(count));
}

// Counts the transfers on their way to the drives beneath.
class CountingDrives : public testing::ForwardingRawDrives {
 public:
  using ForwardingRawDrives::ForwardingRawDrives;
  Result<void> readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) override {
    ++reads;
    return ForwardingRawDrives::readAt(drive, byteOffset, into);
  }
  Result<void> writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) override {
    ++writes;
    return ForwardingRawDrives::writeAt(drive, byteOffset, from);
  }
  std::int64_t reads = 0;
  std::int64_t writes = 0;
};

// One backup per iteration from an area of `count` backups, laid out again
// (outside the timing) before each one.
void runBackups(benchmark::State& state, RawDrives& drives, int count) {
  CountingDrives counted(drives);
  HeadlessDisplay display;
  TextScreen screen(display);
  testing::FixedClock clock;
  Session session{screen, counted, clock};
  ProgramState program;
  screen.openTextScreen();
  std::int64_t reads = 0;
  std::int64_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    layOut(drives, count);
    program.shownMbr = Mbr(testing::typicalMbr());
    program.area = AreaPlace{kIndex};
    prepareBackupArea(session, program);
    if (!program.panel.hasRoom() || program.panel.count() != count) std::abort();
    counted.reads = counted.writes = 0;
    state.ResumeTiming();

    createBackup(session, program);

    reads += counted.reads;
    writes += counted.writes;
  }
  if (program.panel.count() != std::min(count + 1, kMaxBackups)) std::abort();  // the backup was not made
  state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
  state.SetLabel(count == kMaxBackups ? "full area: rotation" : std::to_string(count) + " backups");
}

void BM_BackupInMemory(benchmark::State& state) {
  MemoryDrive drive(kImageSectors);
  runBackups(state, drive, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_BackupInMemory)->Arg(kMaxBackups)->Arg(3);

std::string benchDirectory() {
  for (const char* name : {"VASTREL_BENCH_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

void BM_BackupOnImageFile(benchmark::State& state) {
  const std::string path = benchDirectory() + "/vastrel-backup-bench-" + std::to_string(::getpid()) + ".img";
  {
    std::ofstream image(path, std::ios::binary | std::ios::trunc);
    const std::vector<char> zeros(static_cast<std::size_t>(kImageSectors) * kSectorSize, 0);
    image.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    if (!image) {
      state.SkipWithError(("cannot write " + path).c_str());
      return;
    }
  }
  {
    LinuxDrives drives({path});
    if (!drives.rememberIdentity(0)) std::abort();
    runBackups(state, drives, static_cast<int>(state.range(0)));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_BackupOnImageFile)->Arg(kMaxBackups)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the read-back of a write costs beside the write: one sector written
// and flushed (fsync), and one read of it through the same descriptor kind
// (past the page cache on a block device), on an image file and, as root, on
// a loop device of it attached here and detached again.
class BenchDisk {
 public:
  BenchDisk() : image_(benchDirectory() + "/vastrel-write-bench-" + std::to_string(::getpid()) + ".img") {
    std::ofstream file(image_, std::ios::binary | std::ios::trunc);
    const std::vector<char> zeros(static_cast<std::size_t>(kImageSectors) * kSectorSize, 0);
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ~BenchDisk() {
    if (!device_.empty() && std::system(("losetup --detach " + device_).c_str()) != 0) std::perror("losetup --detach");
    std::filesystem::remove(image_);
  }
  BenchDisk(const BenchDisk&) = delete;
  BenchDisk& operator=(const BenchDisk&) = delete;
  const std::string& image() const { return image_; }
  // A loop device of the image (as root), or empty.
  const std::string& device() {
    if (device_.empty() && ::geteuid() == 0) {
      if (FILE* out = ::popen(("losetup --find --show -- " + image_ + " 2>/dev/null").c_str(), "r")) {
        char path[64] = {};
        if (std::fgets(path, sizeof path, out) != nullptr) device_ = std::string(path, std::strcspn(path, "\n"));
        ::pclose(out);
      }
      if (device_.rfind("/dev/loop", 0) != 0) device_.clear();
    }
    return device_;
  }

 private:
  std::string image_;
  std::string device_;
};

BenchDisk& benchDisk() {
  static BenchDisk disk;
  return disk;
}

void writeOrReadBack(benchmark::State& state, const std::string& path, bool write) {
  if (path.empty()) {
    state.SkipWithError("no loop device (not root, or losetup failed)");
    return;
  }
  LinuxDrives drives({path});
  if (!drives.rememberIdentity(0)) std::abort();
  const HeldForReading held(drives, 0);
  const Sector table = testing::typicalMbr();
  Sector back{};
  for (auto _ : state) {
    const bool moved =
        static_cast<bool>(write ? drives.writeAt(0, kIndex * static_cast<std::int64_t>(kSectorSize), table)
                                : drives.readAt(0, kIndex * static_cast<std::int64_t>(kSectorSize), back));
    if (!moved) std::abort();
  }
  state.SetLabel(write ? "write and fsync" : "read-back (one read)");
}

void BM_SectorOnImageFile(benchmark::State& state) { writeOrReadBack(state, benchDisk().image(), state.range(0) == 1); }
BENCHMARK(BM_SectorOnImageFile)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_SectorOnLoopDevice(benchmark::State& state) {
  writeOrReadBack(state, benchDisk().device(), state.range(0) == 1);
}
BENCHMARK(BM_SectorOnLoopDevice)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vastrel::bench

BENCHMARK_MAIN();
