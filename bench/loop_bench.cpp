// SPDX-License-Identifier: GPL-3.0-or-later
// The selection loop and the main cycle against a display that shows nothing:
// what the program itself spends per poll pass while it waits, per hover move
// and per main cycle. A counter reports the frames the grid model sent.
#include <benchmark/benchmark.h>

#include "bench_program.h"
#include "screen/selection_loop.h"

namespace vastrel::bench {
namespace {

// Where the pointer rests while the loop waits.
enum PointerPlace : int {
  kOnSelection = 0,  // on the selected button (the state button of row 4)
  kOnBlankCell = 1,  // in the window, on no hot spot
  kNoPointer = 2,    // outside the window or the window not active
};

PointerState restingPointer(int place) {
  switch (place) {
    case kOnSelection:
      return pointerOnCell(4, 36);
    case kOnBlankCell:
      return pointerOnCell(2, 10);
    default:
      return PointerState{};
  }
}

// One poll pass while nothing changes: pollKey, pollMouse, the wait for input
// (free here) in place of the pause, the hover rule and the redraw of the
// selection in the colours it already has. One benchmark iteration is one
// pass of the real loop. The `waits` counter is the share of passes that
// block instead of pausing: 1 but for the first two passes, so an idle
// program wakes only when input arrives.
void BM_IdlePollPass(benchmark::State& state) {
  BenchProgram bench(3);
  bench.display.restPointer(restingPointer(static_cast<int>(state.range(0))));
  bench.display.pacePassesBy(state);
  (void)runSelectionLoop(bench.screen, bench.state.panel, bench.state.selection, bench.state.message);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(bench.display.framesDuringPasses()), benchmark::Counter::kAvgIterations);
  state.counters["waits"] =
      benchmark::Counter(static_cast<double>(bench.display.waits()), benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) == kOnSelection   ? "pointer on the selection"
                 : state.range(0) == kOnBlankCell ? "pointer on a blank cell"
                                                  : "no pointer");
}
BENCHMARK(BM_IdlePollPass)->Arg(kOnSelection)->Arg(kOnBlankCell)->Arg(kNoPointer);

// A hover move in every pass: the pointer goes from the state button of row 4
// to its visibility button and back, so each pass recolours two spans (the new
// selection in hover colours, the old one in normal colours) and the next
// poll sends them in one frame.
void BM_HoverMovePass(benchmark::State& state) {
  BenchProgram bench(3);
  bench.display.alternatePointer(pointerOnCell(4, 36), pointerOnCell(4, 45));
  bench.display.pacePassesBy(state);
  (void)runSelectionLoop(bench.screen, bench.state.panel, bench.state.selection, bench.state.message);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(bench.display.framesDuringPasses()), benchmark::Counter::kAvgIterations);
  state.counters["waits"] =
      benchmark::Counter(static_cast<double>(bench.display.waits()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HoverMovePass);

// One whole main cycle on an in-memory drive: the partition rows, the check of
// the first partition start, the backup area (one sector read), the panel, and
// a selection loop that returns at once (Esc is already waiting).
void BM_MainCycle(benchmark::State& state) {
  BenchProgram bench(static_cast<int>(state.range(0)));
  bench.display.restPointer(PointerState{});
  std::int64_t transfers = 0;
  for (auto _ : state) {
    bench.drawCycle();
    bench.display.escapeAfterPasses(0);
    (void)runSelectionLoop(bench.screen, bench.state.panel, bench.state.selection, bench.state.message);
    transfers += static_cast<std::int64_t>(bench.drive.log.size());
    bench.drive.log.clear();
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(bench.display.frames()), benchmark::Counter::kAvgIterations);
  state.counters["sector_transfers"] =
      benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::to_string(state.range(0)) + " backups listed");
}
BENCHMARK(BM_MainCycle)->Arg(0)->Arg(6);

// The span redraw alone, of the widest span (the new-backup button, 21 cells),
// when it changes nothing and when it recolours every cell.
void BM_RedrawSpan(benchmark::State& state) {
  BenchProgram bench(0);
  const bool recolour = state.range(0) != 0;
  bool hover = false;
  for (auto _ : state) {
    hover = recolour ? !hover : hover;
    bench.screen.redrawSpan(Span{13, 3, 23}, hover ? kHoverColours : kNormalColours);
    benchmark::DoNotOptimize(bench.screen.grid());
  }
  state.SetLabel(recolour ? "every cell recoloured" : "nothing changes");
}
BENCHMARK(BM_RedrawSpan)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vastrel::bench

BENCHMARK_MAIN();
