// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the hostile-disk fuzzer's seed corpus: the situations of the test
// fixtures (an empty, initialised, in-use, full and foreign area, first starts
// 0, 1, 9, 10, 2048, 2049 and negative, a GPT protective MBR, an area inside
// another entry, a damaged slot, restores that move the area, failing
// transfers) with scripts that toggle, back up, open the
// restore dialog and answer it. The output is the same on every run.
//
//   fuzz_make_corpus DIR          writes every seed into DIR (fuzz/corpus)
//   fuzz_make_corpus --check DIR  exits 1 unless DIR holds exactly these seeds
//   fuzz_make_corpus --longest    the longest input the format reads (-max_len)
//
// After changing the input format or a seed, regenerate with
//   build/fuzz/fuzz_make_corpus fuzz/corpus
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.h"
#include "fuzz_input.h"

namespace {

using namespace vastrel::fuzz;

struct Seed {
  std::string name;
  InputBuilder input;
};

// A typical MBR at 2048 over the given index recipe; `slots` writes the six
// slot recipes and the extra sectors.
InputBuilder typical(const std::function<void(InputBuilder&)>& index,
                     const std::function<void(InputBuilder&)>& slots = {}, std::uint32_t start = 2048) {
  InputBuilder b;
  b.noFault().plausibleMbr(start);
  index(b);
  if (slots) {
    slots(b);
  } else {
    b.zeroSlots(6).extraSectors(0);
  }
  return b;
}

void emptyIndex(InputBuilder& b) { b.index(IndexKind::kZero); }
auto ours(int count) {
  return [count](InputBuilder& b) { b.ourIndex(count); };
}
// Slots 1..count hold plausible MBRs at 2048 of distinct variations, the rest zero.
auto mbrSlots(int count) {
  return [count](InputBuilder& b) {
    for (int slot = 1; slot <= 6; ++slot) {
      if (slot <= count) {
        b.slotMbrAt(2048, static_cast<std::uint8_t>(2 * slot + 16));
      } else {
        b.slot(SlotKind::kZero);
      }
    }
    b.extraSectors(0);
  };
}

std::vector<Seed> seeds() {
  std::vector<Seed> all;
  const auto add = [&](std::string name, InputBuilder input) { all.push_back({std::move(name), std::move(input)}); };

  // Toggles on a typical disk with an empty area, by keyboard and by mouse.
  add("empty-area-toggles-by-keys", typical(emptyIndex)
                                        .key(kKeySpace)
                                        .key(kKeyRight)
                                        .key(kKeyEnter)
                                        .key(kKeyDown)
                                        .key(kKeySpace)
                                        .key(kKeyLeft)
                                        .key(kKeySpace));
  add("empty-area-toggles-by-mouse", typical(emptyIndex)
                                         .click(spotStateRow(6))
                                         .click(spotStateRow(6))
                                         .click(spotVisibilityRow(10))
                                         .click(spotStateRow(8))
                                         .click(spotVisibilityRow(4)));
  add("empty-area-two-backups", typical(emptyIndex).click(kSpotNewBackup).wait(4).click(kSpotNewBackup));
  add("initialised-backup-restore-by-keys", typical(ours(0))
                                                .key(kKeyDown)
                                                .key(kKeyDown)
                                                .key(kKeyDown)
                                                .key(kKeyDown)
                                                .key(kKeySpace)
                                                .key(kKeyRight)
                                                .key(kKeySpace)
                                                .key(kKeyUpperJ));
  // An area in use with three backups: every way of answering the dialog.
  add("in-use-3-restore-ja-by-click",
      typical(ours(3), mbrSlots(3)).click(spotBackupRow(15)).click(kSpotYes).click(spotStateRow(4)));
  add("in-use-3-answers", typical(ours(3), mbrSlots(3))
                              .click(spotBackupRow(13))
                              .key(kKeyUpperN)
                              .click(spotBackupRow(17))
                              .key(kKeyLowerN)
                              .click(spotBackupRow(13))
                              .key(kKeyEscape)
                              .click(spotBackupRow(15))
                              .key(kKeyEnter)
                              .click(spotBackupRow(13))
                              .key(kKeyLeft)
                              .key(kKeyEnter)
                              .click(spotBackupRow(17))
                              .click(kSpotNo));
  add("in-use-3-backup-then-restore-newest", typical(ours(3), mbrSlots(3))
                                                 .click(spotStateRow(8))
                                                 .click(kSpotNewBackup)
                                                 .click(spotBackupRow(13))
                                                 .key(kKeyLowerJ));
  add("in-use-5-two-backups-rotate",
      typical(ours(5), mbrSlots(5)).click(kSpotNewBackup).click(spotVisibilityRow(6)).click(kSpotNewBackup));
  // A slot overwritten with other bytes (no 0x55 0xAA) is listed but never put back.
  add("damaged-slot-restore-refused", typical(ours(3),
                                              [](InputBuilder& b) {
                                                b.slotMbrAt(2048, 20).slotRandom(9).slotMbrAt(2048, 24).zeroSlots(3);
                                                b.extraSectors(0);
                                              })
                                          .click(spotBackupRow(15))
                                          .click(kSpotYes)
                                          .click(spotBackupRow(13))
                                          .key(kKeyUpperJ));
  add("full-backup-then-restore-oldest",
      typical(ours(6), mbrSlots(6)).click(kSpotNewBackup).click(spotBackupRow(23)).click(kSpotYes));
  add("full-right-button-and-arrows", typical(ours(6), mbrSlots(6))
                                          .rightClick(kSpotNewBackup)
                                          .key(kKeyRight)
                                          .key(kKeyDown)
                                          .key(kKeyDown)
                                          .key(kKeySpace)
                                          .key(kKeyLeft)
                                          .key(kKeyRight)
                                          .key(kKeyEnter));
  // Foreign areas: nothing of the store may act.
  add("foreign-random-index", typical([](InputBuilder& b) { b.randomIndex(7); })
                                  .click(kSpotNewBackup)
                                  .click(spotBackupRow(13))
                                  .key(kKeyUpperJ)
                                  .click(spotStateRow(10))
                                  .key(kKeyDown)
                                  .key(kKeyDown)
                                  .key(kKeySpace));
  add("foreign-empty-index-used-slot",
      typical(emptyIndex, [](InputBuilder& b) { b.zeroSlots(3).slotPoke(100, 1).zeroSlots(2).extraSectors(0); })
          .click(kSpotNewBackup)
          .key(kKeyDown)
          .key(kKeyDown)
          .key(kKeyDown)
          .key(kKeyDown)
          .key(kKeySpace));
  add("foreign-signature-blank-is-zero",
      typical([](InputBuilder& b) { b.nearSignature(2, 12); }, mbrSlots(2)).click(spotBackupRow(13)).key(kKeyUpperJ));
  add("foreign-signature-lower-case",
      typical([](InputBuilder& b) { b.nearSignature(2, 0); }, mbrSlots(2)).click(kSpotNewBackup));
  add("count-digit-7", typical([](InputBuilder& b) { b.ourIndexWithByte13('7'); }, mbrSlots(6))
                           .click(kSpotNewBackup)
                           .click(spotBackupRow(13))
                           .key(kKeyUpperJ));
  add("count-byte-letter-foreign", typical([](InputBuilder& b) { b.ourIndexWithByte13('x'); }, mbrSlots(3))
                                       .click(kSpotNewBackup)
                                       .click(kSpotNewBackup));
  add("count-byte-zero-foreign",
      typical([](InputBuilder& b) { b.ourIndexWithByte13(0); }, mbrSlots(3)).click(kSpotNewBackup));
  // The table gone (entry 1 at 0, or beyond 2048) over an area of ours: found
  // by its signature, its backups put back only.
  for (const std::uint32_t start : {0u, 4096u}) {
    InputBuilder b;
    b.noFault().bareMbr(start).index(IndexKind::kZero).zeroSlots(6).extraSectors(3);
    b.extraIndexSector(2045).ourIndex(2);
    for (std::uint16_t slot = 1; slot <= 2; ++slot) {
      b.extraSlotSector(static_cast<std::uint16_t>(2045 - slot)).slotMbrAt(2048, static_cast<std::uint8_t>(slot));
    }
    add(start == 0 ? "table-wiped-area-found" : "entry-1-beyond-2048-area-found",
        b.key(kKeyEnter).key(kKeyUpperJ).click(kSpotNewBackup).click(spotStateRow(4)));
  }
  add("descriptions-with-control-bytes", typical(
                                             [](InputBuilder& b) {
                                               std::array<std::uint8_t, 99> text{};
                                               text[0] = '3';
                                               for (std::size_t i = 3; i < text.size(); ++i) {
                                                 text[i] = static_cast<std::uint8_t>((i * 37) % 256);
                                               }
                                               text[3] = '\n';
                                               text[4] = 0;
                                               text[19] = '\r';
                                               text[35] = 0xFF;
                                               b.ourIndexText(text);
                                             },
                                             mbrSlots(3))
                                             .click(spotBackupRow(17))
                                             .click(kSpotYes)
                                             .click(kSpotNewBackup));
  // First partition starts at and around the edges.
  add("start-9-no-room", typical(emptyIndex, {}, 9).click(kSpotNewBackup).click(spotStateRow(4)).key(kKeyDown));
  add("start-10-backups-and-restore", typical(emptyIndex, {}, 10)
                                          .click(kSpotNewBackup)
                                          .click(spotStateRow(4))
                                          .click(kSpotNewBackup)
                                          .click(spotBackupRow(15))
                                          .click(kSpotYes));
  add("start-2049-bad-entry", typical(emptyIndex, {}, 2049).key(kKeySpace));
  add("start-0-no-entry", InputBuilder().noFault().bareMbr(0).index(IndexKind::kZero).zeroSlots(6).extraSectors(0));
  add("start-1-no-room", typical(emptyIndex, {}, 1).click(spotVisibilityRow(4)).click(kSpotNewBackup));
  add("start-negative", typical(emptyIndex, {}, 0xFFFFFFFFu).click(spotStateRow(4)));
  add("gpt-protective", InputBuilder()
                            .noFault()
                            .protectiveMbr()
                            .index(IndexKind::kZero)
                            .zeroSlots(6)
                            .extraSectors(0)
                            .click(spotStateRow(4))
                            .click(spotVisibilityRow(4))
                            .click(kSpotNewBackup));
  // Areas that another partition or a GPT owns: refused, whatever lies there.
  {
    std::array<std::uint8_t, 512> inside{};
    const auto entry = [&inside](int n, std::uint8_t type, std::uint32_t start, std::uint32_t size) {
      const int at = 446 + 16 * (n - 1);
      inside[static_cast<std::size_t>(at + 4)] = type;
      for (int i = 0; i < 4; ++i) {
        inside[static_cast<std::size_t>(at + 8 + i)] = static_cast<std::uint8_t>(start >> (8 * i));
        inside[static_cast<std::size_t>(at + 12 + i)] = static_cast<std::uint8_t>(size >> (8 * i));
      }
    };
    inside[510] = 0x55;
    inside[511] = 0xAA;
    entry(1, 0x83, 2048, 40000);
    entry(2, 0x82, 63, 1985);  // swap from 63 up to 2047, below partition 1
    InputBuilder b;
    b.noFault().rawMbr(inside).ourIndex(3);
    mbrSlots(3)(b);
    add("area-inside-another-partition",
        std::move(b.click(kSpotNewBackup).click(spotBackupRow(13)).click(kSpotYes).click(spotStateRow(6))));

    // Linux makes a partition of an entry of type 0x00 that has a size.
    entry(2, 0x00, 63, 1985);
    InputBuilder t;
    t.noFault().rawMbr(inside).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    add("area-inside-an-entry-of-type-0", std::move(t.click(kSpotNewBackup).click(spotVisibilityRow(6))));

    std::array<std::uint8_t, 512> hybrid{};
    inside = hybrid;
    entry(1, 0xEF, 40, 1000);  // EFI system partition
    entry(3, 0xEE, 1, 39);     // the GPT's header and entries
    inside[510] = 0x55;
    inside[511] = 0xAA;
    InputBuilder h;
    h.noFault().rawMbr(inside).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    add("hybrid-mbr-area-in-gpt-entries",
        std::move(
            h.click(kSpotNewBackup).click(spotVisibilityRow(8)).click(spotStateRow(8)).click(spotVisibilityRow(4))));
  }
  {
    std::array<std::uint8_t, 512> header{};
    const std::string_view signature = "EFI PART";
    std::copy(signature.begin(), signature.end(), header.begin());
    add("gpt-header-in-sector-1",
        typical(emptyIndex,
                [&header](InputBuilder& b) {
                  b.zeroSlots(6).extraSectors(1).extraIndexSector(1).index(IndexKind::kRaw).putSector(header);
                })
            .click(kSpotNewBackup)
            .click(spotVisibilityRow(4)));
  }
  {
    // S = 10: slot 6 is sector 1, whose read fails.
    InputBuilder b;
    b.fault(Fault::kFailRead, 7).plausibleMbr(10).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    add("fault-read-sector-1", std::move(b.click(kSpotNewBackup).click(spotStateRow(4))));
  }
  // Restores that put back an MBR with another first start.
  add("restore-moves-area-to-empty", typical(ours(2),
                                             [](InputBuilder& b) {
                                               b.slotMbrAt(1024, 40).slot(SlotKind::kCopyOfMbr).zeroSlots(4);
                                               b.extraSectors(0);
                                             })
                                         .click(spotBackupRow(15))
                                         .key(kKeyUpperJ)
                                         .click(kSpotNewBackup)
                                         .click(spotBackupRow(13))
                                         .key(kKeyUpperJ));
  add("restore-moves-area-onto-its-old-slot",
      typical(ours(1), [](InputBuilder& b) { b.slotMbrShifted(-1, 42).zeroSlots(5).extraSectors(0); })
          .click(spotBackupRow(13))
          .key(kKeyUpperJ)
          .click(kSpotNewBackup)
          .click(spotBackupRow(13)));
  add("restore-moves-area-to-one-in-use", typical(ours(2),
                                                  [](InputBuilder& b) {
                                                    b.slotMbrAt(1024, 44).slot(SlotKind::kCopyOfMbr).zeroSlots(4);
                                                    b.extraSectors(3);
                                                    b.extraIndexSector(1021).ourIndex(2);
                                                    b.extraSlotSector(1020).slotMbrAt(2048, 46);
                                                    b.extraSlotSector(1019).slotMbrAt(10, 48);
                                                  })
                                              .click(spotBackupRow(15))
                                              .key(kKeyUpperJ)
                                              .click(spotBackupRow(13))
                                              .key(kKeyUpperJ)
                                              .click(kSpotNewBackup));
  for (std::uint32_t start : {0u, 2049u, 9u}) {
    add("restore-start-" + std::to_string(start),
        typical(ours(1), [start](InputBuilder& b) { b.slotMbrAt(start, 50).zeroSlots(5).extraSectors(0); })
            .click(spotBackupRow(13))
            .key(kKeyUpperJ)
            .click(kSpotNewBackup)
            .key(kKeySpace));
  }
  // Transfers that fail or move half a sector.
  add("fault-read-sector-0", [] {
    InputBuilder b;
    b.fault(Fault::kFailRead, kTargetSector0).plausibleMbr(2048).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    b.key(kKeySpace);
    return b;
  }());
  add("fault-write-sector-0-toggle", [] {
    InputBuilder b;
    b.fault(Fault::kFailWrite, kTargetSector0).plausibleMbr(2048).ourIndex(2);
    mbrSlots(2)(b);
    b.click(spotStateRow(4)).click(spotVisibilityRow(6)).click(spotBackupRow(13)).click(kSpotYes);
    return b;
  }());
  add("fault-read-index", [] {
    InputBuilder b;
    b.fault(Fault::kFailRead, kTargetIndex).plausibleMbr(2048).ourIndex(2);
    mbrSlots(2)(b);
    b.click(kSpotNewBackup).click(spotBackupRow(13));
    return b;
  }());
  add("fault-write-index-on-initialising", [] {
    InputBuilder b;
    b.fault(Fault::kFailWrite, kTargetIndex).plausibleMbr(2048).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    b.click(kSpotNewBackup).click(kSpotNewBackup);
    return b;
  }());
  add("fault-short-write-slot", [] {
    InputBuilder b;
    b.fault(Fault::kShortWrite, targetSlot(3)).plausibleMbr(2048).ourIndex(2);
    mbrSlots(2)(b);
    b.click(kSpotNewBackup).click(kSpotNewBackup);
    return b;
  }());
  add("fault-short-write-sector-0-restore", [] {
    InputBuilder b;
    b.fault(Fault::kShortWrite, kTargetSector0).plausibleMbr(2048).ourIndex(2);
    mbrSlots(2)(b);
    b.click(spotBackupRow(15)).click(kSpotYes).click(spotStateRow(6)).click(kSpotNewBackup);
    return b;
  }());
  add("fault-short-read-slot-restore", [] {
    InputBuilder b;
    b.fault(Fault::kShortRead, targetSlot(1)).plausibleMbr(2048).ourIndex(2);
    mbrSlots(2)(b);
    b.click(spotBackupRow(15)).click(kSpotYes);
    return b;
  }());
  add("fault-write-slot-3-at-rotation", [] {
    InputBuilder b;
    b.fault(Fault::kFailWrite, targetSlot(3)).plausibleMbr(2048).ourIndex(6);
    mbrSlots(6)(b);
    b.click(kSpotNewBackup).click(spotBackupRow(13)).click(kSpotYes).click(kSpotNewBackup);
    return b;
  }());
  // The rotation given up after its first write: slot 1 is listed in transit,
  // holding the dropped oldest table; its row is neither clicked nor walked to.
  add("fault-write-slot-1-at-rotation-row-in-transit", [] {
    InputBuilder b;
    b.fault(Fault::kFailWrite, targetSlot(1)).plausibleMbr(2048).ourIndex(6);
    mbrSlots(6)(b);
    b.click(kSpotNewBackup).click(spotBackupRow(23)).key(kKeyUpperJ).click(kSpotYes);
    b.key(kKeyRight).key(kKeyDown).key(kKeyDown).key(kKeyDown).key(kKeyDown).key(kKeyDown).key(kKeyEnter);
    b.key(kKeyUpperJ).click(kSpotNewBackup);
    return b;
  }());
  add("fault-two-writes-left-at-rotation", [] {
    InputBuilder b;
    b.fault(Fault::kWritesLeft, 2).plausibleMbr(2048).ourIndex(6);
    mbrSlots(6)(b);
    b.click(kSpotNewBackup).click(kSpotNewBackup);
    return b;
  }());
  // The pointer anywhere: off the window, held down over a button, the stop area.
  add("pointer-wander-then-stop-area", typical(ours(1), mbrSlots(1))
                                           .pointer(0, 0, -1)
                                           .press(kSpotNewBackup)
                                           .hover(spotBackupRow(13))
                                           .pointer(100, 100, 0)
                                           .hover(27)
                                           .press(spotBackupRow(13))
                                           .hover(kSpotYes)
                                           .pointer(200, 10, 0)
                                           .click(kSpotNo)
                                           .click(kSpotStopArea));
  add("odd-keys-and-close-request",
      typical(emptyIndex).rawKey('x', false).rawKey('H', true).key(kKeyUpperJ).key(kKeyCloseRequest).key(kKeySpace));
  {
    std::array<std::uint8_t, 512> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>((i * 151 + 7) % 256);
    raw[454] = 0x00;
    raw[455] = 0x08;
    raw[456] = 0;
    raw[457] = 0;
    InputBuilder b;
    b.noFault().rawMbr(raw).index(IndexKind::kZero).zeroSlots(6).extraSectors(0);
    b.click(spotStateRow(4)).click(spotVisibilityRow(8)).click(kSpotNewBackup).click(spotBackupRow(13)).key(kKeyEnter);
    add("raw-mbr-start-2048", b);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<CorpusSeed> all;
  for (Seed& seed : seeds()) all.push_back({std::move(seed.name), std::move(seed.input.bytes)});
  return runCorpusMaker("fuzz_make_corpus", argc, argv, all, kLongestInput);
}
