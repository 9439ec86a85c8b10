// SPDX-License-Identifier: GPL-3.0-or-later
// A table written for the other sector size, on in-memory drives of 512 and
// of 4096-byte sectors, the signatures those of this file's own fixtures:
// the signatures a region may begin with, the two readings of a table, and
// the screen of a disk whose table counts the other unit (nothing offered,
// nothing written).
#include "disk/table_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/volume_signatures.h"
#include "support/program_fixture.h"
#include "support/screen_texts.h"
#include "support/script.h"

namespace vastrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --------------------------------------------------------------- signatures

struct SignatureCase {
  std::string name;
  std::size_t offset;
  std::string_view bytes;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

// Each signature alone, at its place in 68 KiB of zeros, is found; one byte
// of it changed, or the bytes cut short before its end, it is not.
TEST_P(SignatureTest, IsFoundAtItsPlaceAndNowhereElse) {
  const SignatureCase& c = GetParam();
  Bytes region(kVolumeSignatureWindow, 0);
  std::copy(c.bytes.begin(), c.bytes.end(), region.begin() + static_cast<std::ptrdiff_t>(c.offset));
  EXPECT_TRUE(startsWithVolumeSignature(region));

  Bytes changed = region;
  changed[c.offset + c.bytes.size() - 1] ^= 0x01;
  EXPECT_FALSE(startsWithVolumeSignature(changed));
  EXPECT_FALSE(startsWithVolumeSignature(std::span<const std::uint8_t>(region).first(c.offset + c.bytes.size() - 1)));
  Bytes moved(kVolumeSignatureWindow, 0);
  std::copy(c.bytes.begin(), c.bytes.end(), moved.begin() + static_cast<std::ptrdiff_t>(c.offset + 1));
  EXPECT_FALSE(startsWithVolumeSignature(moved));
}

using namespace std::string_view_literals;
INSTANTIATE_TEST_SUITE_P(
    Magics, SignatureTest,
    ::testing::Values(SignatureCase{"BootSector", 510, "\x55\xAA"sv}, SignatureCase{"Ext4", 1080, "\x53\xEF"sv},
                      SignatureCase{"Xfs", 0, "XFSB"sv}, SignatureCase{"Btrfs", 65600, "_BHRfS_M"sv},
                      SignatureCase{"F2fs", 1024, "\x10\x20\xF5\xF2"sv}, SignatureCase{"Swap", 4086, "SWAPSPACE2"sv},
                      SignatureCase{"OldSwap", 4086, "SWAP-SPACE"sv}, SignatureCase{"Luks", 0, "LUKS\xBA\xBE"sv},
                      SignatureCase{"Lvm2", 536, "LVM2 001"sv}, SignatureCase{"Squashfs", 0, "hsqs"sv},
                      SignatureCase{"HfsPlus", 1024, "H+"sv}, SignatureCase{"Iso9660", 32769, "CD001"sv}),
    [](const auto& info) { return info.param.name; });

TEST(Signature, NoneInZerosNorInAnEmptyRegion) {
  EXPECT_FALSE(startsWithVolumeSignature(Bytes(kVolumeSignatureWindow, 0)));
  EXPECT_FALSE(startsWithVolumeSignature(Bytes{}));
}

// --------------------------------------------------------------- readings

// An ext4 superblock's magic at byte `at` of the drive.
void putExt4At(MemoryDrive& drive, std::uint64_t at) {
  const std::uint64_t magic = at + 1080;
  const auto sector = static_cast<std::int64_t>(magic / static_cast<std::uint64_t>(drive.sectorBytes()));
  const auto within = static_cast<std::size_t>(magic % static_cast<std::uint64_t>(drive.sectorBytes()));
  drive.logicalSector(sector)[within] = 0x53;
  drive.logicalSector(sector)[within + 1] = 0xEF;
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct ReadingCase {
  std::string name;
  std::int64_t sectorBytes;    // the drive's
  std::vector<Entry> entries;  // in the table's own unit
  std::vector<std::uint64_t> ext4At;
  bool countsOtherUnit;
  bool ownFits;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class ReadingTest : public ::testing::TestWithParam<ReadingCase> {};

// The drives are 32 MiB: 65536 sectors of 512 bytes, or 8192 of 4096.
TEST_P(ReadingTest, TheOtherUnitIsTakenOnlyWhereItFitsAndTheOwnDoesNot) {
  const ReadingCase& c = GetParam();
  MemoryDrive drive((std::int64_t{32} << 20) / c.sectorBytes, c.sectorBytes);
  const std::vector<Entry> e = c.entries;
  const Sector mbr = makeMbr(e.size() > 0 ? e[0] : Entry{}, e.size() > 1 ? e[1] : Entry{});
  std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
  for (const std::uint64_t at : c.ext4At) putExt4At(drive, at);

  const TableUnitCheck check = checkTableUnit(drive, Mbr(mbr));

  EXPECT_EQ(check.countsOtherUnit, c.countsOtherUnit);
  EXPECT_EQ(check.own.unit.bytes(), c.sectorBytes);
  EXPECT_EQ(check.other.unit.bytes(), c.sectorBytes == 512 ? 4096 : 512);
  if (c.countsOtherUnit) {
    EXPECT_FALSE(check.own.fits());
    EXPECT_TRUE(check.other.fits());
    for (const EntryInUnit& entry : check.own.entries) EXPECT_EQ(entry.probed, entry.used) << "probed in full";
  }
  EXPECT_EQ(check.own.fits() && check.own.entries[0].probed, c.ownFits);
  EXPECT_EQ(check.other.entries[0].firstByte, std::uint64_t{e[0].start} * (c.sectorBytes == 512 ? 4096 : 512));
  for (const MemoryDrive::Transfer& transfer : drive.log) EXPECT_FALSE(transfer.write);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ReadingTest,
    ::testing::Values(
        // Partitioned inside an enclosure of 4096-byte sectors, then connected directly.
        ReadingCase{"A4096UnitTableOnA512Disk", 512, {{0x80, 0x83, 256, 2048}}, {1 * kMiB}, true, false},
        // Partitioned directly, then put into such an enclosure.
        ReadingCase{"A512UnitTableOnA4096Disk", 4096, {{0x00, 0x83, 2048, 16384}}, {1 * kMiB}, true, false},
        ReadingCase{
            "A512UnitTableOnA4096DiskThatEndsInsideInBoth", 4096, {{0x00, 0x83, 2048, 2048}}, {1 * kMiB}, true, false},
        // Nowhere a signature: the drive's own unit stands.
        ReadingCase{"NoSignatureInEitherReading", 512, {{0x00, 0x83, 256, 2048}}, {}, false, false},
        // Signatures in both readings: the own unit fits.
        ReadingCase{"SignaturesInBothReadings", 512, {{0x00, 0x83, 256, 2048}}, {128 * 1024, 1 * kMiB}, false, true},
        // The usual disk: the own unit fits; the other reading finds nothing at entry 1.
        ReadingCase{"TheUsualDisk", 512, {{0x00, 0x83, 2048, 8192}}, {1 * kMiB}, false, false},
        ReadingCase{"TheUsualDiskOf4096ByteSectors", 4096, {{0x00, 0x83, 256, 2048}}, {1 * kMiB}, false, false},
        // Entry 2 lacks a signature in the other reading: it does not fit.
        ReadingCase{"OneEntryWithoutASignatureInTheOther",
                    512,
                    {{0x00, 0x83, 256, 512}, {0x00, 0x07, 1024, 512}},
                    {1 * kMiB},
                    false,
                    false}),
    [](const auto& info) { return info.param.name; });

// Where the other reading ends beyond the disk, nothing is read at all.
TEST(Reading, AnOtherReadingBeyondTheDiskIsNotProbed) {
  MemoryDrive drive(65536);
  const Sector mbr = makeMbr({0x00, 0x83, 2048, 63488});  // the whole disk: eight times larger in 4096-byte sectors
  std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin());
  putExt4At(drive, 2048 * 4096);

  const TableUnitCheck check = checkTableUnit(drive, Mbr(mbr));

  EXPECT_FALSE(check.countsOtherUnit);
  EXPECT_FALSE(check.other.entries[0].endsInside);
  EXPECT_TRUE(drive.log.empty());
}

// --------------------------------------------------------------- the screen

// A 512-byte-unit table on a drive of 4096-byte sectors: the rows as read
// (sizes in 4096-byte sectors), "Andere sectorgrootte." on the message place
// in red on white, the panel blank, and nothing written; a key ends the
// program with status 0.
TEST(OtherUnitScreen, ShowsTheTableAsReadOffersNothingAndWritesNothing) {
  ProgramFixture f(8192, 4096);
  const Sector mbr = makeMbr({0x80, 0x07, 2048, 16384}, {0x00, 0x83, 18432, 16384});
  f.putSector(0, mbr);
  putExt4At(f.drive, 2048 * 512);
  putExt4At(f.drive, 18432 * 512);
  Script script(f.display);
  script.wait(100).key(' ');

  EXPECT_EQ(f.run(), 0);

  const Grid& shown = f.display.frameAt(99);
  EXPECT_EQ(textOf(shown, 4, 1, 50), "   1  Primaire partitie    0 GB  Aktief  Zichtbaar");
  EXPECT_EQ(textOf(shown, 19, 18, 38), "Andere sectorgrootte.");
  EXPECT_EQ(coloursAt(shown, 19, 18), coloursOf(kRed, kWhite));
  for (const int row : {13, 15, 17, 21, 23}) EXPECT_EQ(textOf(shown, row, 1, 80), std::string(80, ' ')) << row;
  EXPECT_TRUE(f.drive.sectorsWritten().empty());
  EXPECT_EQ(f.drive.locksTaken, 0);
  // Nothing of the area below entry 1 (sectors 2039 to 2045 in the drive's unit) was read.
  for (const MemoryDrive::Transfer& transfer : f.drive.log) {
    EXPECT_FALSE(transfer.sector <= 2045 && transfer.sector + transfer.count - 1 >= 2039) << transfer.sector;
  }
  EXPECT_GE(f.display.now(), 100) << "ended at a key, not before";
}

}  // namespace
}  // namespace vastrel::testing
