// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL window back end: what showing a frame costs when one span changed,
// when a hover move changed two, and when every cell changed, and what one
// look for input costs. Runs on SDL's dummy video driver unless SDL_VIDEODRIVER
// names another (bench/run also runs it on x11 under Xvfb).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_program.h"
#include "platform/common/render.h"
#include "platform/sdl/sdl_display.h"
#include "screen/selection_loop.h"

namespace vastrel::bench {
namespace {

Display* sdlDisplay = nullptr;

// The screen as the program shows it while it waits, with three backups.
Grid waitingScreen() {
  BenchProgram bench(3);
  bench.screen.redrawSpan(Span{4, 33, 40}, kHoverColours);
  return bench.screen.grid();
}

void recolour(Grid& grid, int row, int fromColumn, int toColumn, int foreground, int background) {
  for (int column = fromColumn; column <= toColumn; ++column) {
    Cell& cell = grid[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
    cell.foreground = static_cast<std::uint8_t>(foreground);
    cell.background = static_cast<std::uint8_t>(background);
  }
}

// Shows the two grids in turn, so that every show() has the same changes to send.
void showInTurn(benchmark::State& state, const Grid& first, const Grid& second) {
  sdlDisplay->show(second);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    sdlDisplay->show(odd ? first : second);
  }
}

// One changed span: the state button of row 4 (8 cells) between hover and
// normal colours.
void BM_SdlShowSpan(benchmark::State& state) {
  const Grid hovered = waitingScreen();
  Grid normal = hovered;
  recolour(normal, 4, 33, 40, kNormalColours.foreground, kNormalColours.background);
  showInTurn(state, hovered, normal);
  state.counters["cells"] = 8;
}
BENCHMARK(BM_SdlShowSpan);

// A hover move: the state button (8 cells) and the visibility button (11
// cells) of row 4 swap hover and normal colours in one frame.
void BM_SdlShowHoverMove(benchmark::State& state) {
  const Grid onState = waitingScreen();
  Grid onVisibility = onState;
  recolour(onVisibility, 4, 33, 40, kNormalColours.foreground, kNormalColours.background);
  recolour(onVisibility, 4, 41, 51, kHoverColours.foreground, kHoverColours.background);
  showInTurn(state, onState, onVisibility);
  state.counters["cells"] = 19;
}
BENCHMARK(BM_SdlShowHoverMove);

// A whole frame: every one of the 2000 cells changes (its colours swapped).
void BM_SdlShowWholeFrame(benchmark::State& state) {
  const Grid screen = waitingScreen();
  Grid swapped = screen;
  for (Cell& cell : swapped) std::swap(cell.foreground, cell.background);
  showInTurn(state, screen, swapped);
  state.counters["cells"] = kRows * kColumns;
}
BENCHMARK(BM_SdlShowWholeFrame);

// The same whole frame in a window at scale k (the argument), next to scale 1:
// the screen drawn k times as large each way, which should cost no more
// than k * k times the frame at scale 1.
void BM_SdlShowWholeFrameAtScale(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_SetWindowSize(window, kScreenWidth * scale, kScreenHeight * scale);
  SDL_PumpEvents();
  const Grid screen = waitingScreen();
  Grid swapped = screen;
  for (Cell& cell : swapped) std::swap(cell.foreground, cell.background);
  showInTurn(state, screen, swapped);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(SDL_GetRenderer(window), &width, &height);
  state.counters["scale"] = scale;
  state.counters["window_pixels"] = static_cast<double>(width) * height;
  SDL_SetWindowSize(window, kScreenWidth, kScreenHeight);
  SDL_PumpEvents();
}
BENCHMARK(BM_SdlShowWholeFrameAtScale)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// show() with a grid equal to the one shown: the grid model never calls it so,
// but it bounds what the back end's comparison costs.
void BM_SdlShowUnchanged(benchmark::State& state) {
  const Grid screen = waitingScreen();
  sdlDisplay->show(screen);
  for (auto _ : state) sdlDisplay->show(screen);
  state.counters["cells"] = 0;
}
BENCHMARK(BM_SdlShowUnchanged);

// The pixels alone, without SDL: one cell, and all 2000 cells.
void BM_RenderCell(benchmark::State& state) {
  const Grid screen = waitingScreen();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (auto _ : state) {
    renderCell(screen, 4, 36, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_RenderCell);

void BM_RenderGrid(benchmark::State& state) {
  const Grid screen = waitingScreen();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (auto _ : state) {
    renderGrid(screen, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_RenderGrid);

// The back end with a benchmark pacing it: every pause ends one iteration,
// and Esc comes once the benchmark has run enough of them. An idle pass's
// wait for input ends one too, without blocking: the wait itself is measured
// by bench/idle-cpu.
class PacedDisplay : public Display {
 public:
  PacedDisplay(Display& inner, benchmark::State& state) : inner_(inner), state_(&state) {}
  void show(const Grid& grid) override { inner_.show(grid); }
  void gatherInput(KeyQueue& keys) override {
    inner_.gatherInput(keys);
    if (state_ == nullptr && !escapeSent_) {
      keys.push_back(kEscapeKey);
      escapeSent_ = true;
    }
  }
  PointerState pointer() override { return inner_.pointer(); }
  void pause(int milliseconds) override {
    inner_.pause(milliseconds);
    endPass();
  }
  void waitForInput() override {
    ++waits_;
    endPass();
  }
  std::int64_t waits() const { return waits_; }

 private:
  void endPass() {
    if (state_ != nullptr && !state_->KeepRunning()) state_ = nullptr;
  }

  Display& inner_;
  benchmark::State* state_;
  bool escapeSent_ = false;
  std::int64_t waits_ = 0;
};

// One whole idle poll pass of the real selection loop through the back end:
// the first two with their 3 ms pause, then passes that would block (not
// here). The CPU column is what a pass costs; `waits` the share of passes
// that block. The window has no pointer here.
void BM_SdlIdlePollPass(benchmark::State& state) {
  BenchProgram bench(3);
  PacedDisplay paced(*sdlDisplay, state);
  TextScreen screen(paced);
  Selection selection = bench.state.selection;
  screen.openTextScreen();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = bench.screen.cell(row, column);
      screen.moveCursor(row, column);
      screen.setColors(cell.foreground, cell.background);
      const char character = static_cast<char>(cell.character);
      screen.printText(std::string_view(&character, 1));
    }
  }
  (void)runSelectionLoop(screen, bench.state.panel, selection, bench.state.message);
  state.counters["waits"] = benchmark::Counter(static_cast<double>(paced.waits()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SdlIdlePollPass)->UseRealTime();

// The input side of one idle poll pass through the back end: pollKey and
// pollMouse of the text screen (each gathers SDL's events), with nothing
// to show and no pause.
void BM_SdlPollInput(benchmark::State& state) {
  TextScreen screen(*sdlDisplay);
  screen.pollKey();  // sends the first frame
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.pollKey());
    benchmark::DoNotOptimize(screen.pollMouse());
  }
}
BENCHMARK(BM_SdlPollInput);

}  // namespace
}  // namespace vastrel::bench

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);  // a driver named in the environment wins
  vastrel::WindowOpening opened = vastrel::openSdlDisplay("Vastrel MBR-Tool");
  std::unique_ptr<vastrel::Display> display = std::move(opened.display);
  if (!display) {
    std::cerr << "vastrel_sdl_bench: " << opened.error << '\n';
    return 1;
  }
  vastrel::bench::sdlDisplay = display.get();
  benchmark::AddCustomContext("SDL video driver", SDL_GetCurrentVideoDriver());
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(SDL_GetRenderer(SDL_GetWindowFromID(1)), &info) == 0) {
    benchmark::AddCustomContext("SDL renderer", info.name);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
