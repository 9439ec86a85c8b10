// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: a display that shows nothing and plays a fixed
// pointer and an Esc after a chosen number of poll passes, and a whole program
// on an in-memory drive whose screen is drawn as one main cycle draws it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "program/program.h"
#include "screen/display.h"
#include "screen/text_screen.h"
#include "support/memory_drive.h"
#include "support/program_fixture.h"

namespace vastrel::bench {

// The middle of a cell, in pixels.
PointerState pointerOnCell(int row, int column);

class BenchDisplay : public Display {
 public:
  // The pointer the display reports; when `other` is set, it alternates
  // between `first` and `other` from one poll pass to the next.
  void restPointer(PointerState first) {
    first_ = first;
    alternate_ = false;
  }
  void alternatePointer(PointerState first, PointerState other) {
    first_ = first;
    other_ = other;
    alternate_ = true;
  }
  // Esc arrives once this many poll passes (pauses) have gone by; 0 makes it
  // wait in the queue from the very first look.
  void escapeAfterPasses(std::int64_t passes) {
    escapeAfter_ = passes;
    passes_ = 0;
    escapeSent_ = false;
    pacer_ = nullptr;
  }
  // One benchmark iteration per poll pass: every pause (or wait for input, in
  // which an idle pass blocks) ends one iteration and starts the next, and
  // Esc arrives once the benchmark has run enough of them.
  void pacePassesBy(benchmark::State& state) {
    escapeAfterPasses(INT64_MAX);
    pacer_ = &state;
  }

  void show(const Grid&) override {
    ++frames_;
    if (passes_ > 0 && !escapeSent_) ++framesDuringPasses_;
  }
  void gatherInput(KeyQueue& keys) override {
    if (!escapeSent_ && passes_ >= escapeAfter_) {
      keys.push_back(kEscapeKey);
      escapeSent_ = true;
    }
  }
  PointerState pointer() override { return alternate_ && (passes_ % 2 == 1) ? other_ : first_; }
  void pause(int) override { endPass(); }
  // Returns at once: here input "may have arrived" after every wait.
  void waitForInput() override {
    ++waits_;
    endPass();
  }

  std::int64_t passes() const { return passes_; }
  // Passes that ended in a wait for input instead of a pause.
  std::int64_t waits() const { return waits_; }
  std::int64_t frames() const { return frames_; }
  // Frames sent after the first poll pass and before Esc: while the loop waits.
  std::int64_t framesDuringPasses() const { return framesDuringPasses_; }
  void resetCounts() { frames_ = framesDuringPasses_ = 0; }

 private:
  void endPass() {
    ++passes_;
    if (pacer_ != nullptr && !pacer_->KeepRunning()) {
      pacer_ = nullptr;
      escapeAfter_ = 0;
    }
  }

  PointerState first_{};
  PointerState other_{};
  bool alternate_ = false;
  std::int64_t escapeAfter_ = 0;
  std::int64_t passes_ = 0;
  std::int64_t waits_ = 0;
  bool escapeSent_ = false;
  benchmark::State* pacer_ = nullptr;
  std::int64_t frames_ = 0;
  std::int64_t framesDuringPasses_ = 0;
};

// A program on a typical disk (four entries, the first at sector 2048) with
// `backups` backups stored, its screen drawn by start-up and one main cycle.
struct BenchProgram {
  explicit BenchProgram(int backups);

  // One main cycle up to the selection loop: the partition rows, the check of
  // the first partition start, the backup area and the panel.
  void drawCycle();

  MemoryDrive drive{4096};
  BenchDisplay display;
  testing::FixedClock clock;
  TextScreen screen{display};
  Session session{screen, drive, clock};
  ProgramState state;
};

}  // namespace vastrel::bench
