// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-startup-probe PROGRAM IMAGE RUNS
//
// Start-up time and peak memory of the window program. The first complete
// frame is known in advance: the same program runs first without a window on
// an in-memory copy of IMAGE, and its first frame is rendered as the window
// renders it. Then, RUNS times, PROGRAM is started on a fresh copy of IMAGE
// (each start is a first start), and the probe looks at the X server every
// millisecond: for a viewable window whose _NET_WM_PID is the program, then
// at that window's pixels (XGetImage) until they equal the expected frame.
// "Window viewable" is the first time such a window was found; SDL may
// replace that window by another one, which is then looked for in turn.
// The time from just before the program is spawned to that moment is the
// start-up time. Half a second later the probe reads the program's peak
// memory (VmHWM in /proc/PID/status) and ends it.
//
// Needs DISPLAY (bench/startup starts its own Xvfb). Prints one line per run
// and a summary with the medians.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "platform/common/render.h"
#include "program/program.h"
#include "pty_program.h"
#include "screen/display.h"
#include "screen/text_screen.h"
#include "support/memory_drive.h"

extern char** environ;

namespace {

using vastrel::Grid;
using vastrel::KeyQueue;
using vastrel::kScreenHeight;
using vastrel::kScreenWidth;
using vastrel::kSectorSize;
using vastrel::PointerState;
using Clock = std::chrono::steady_clock;

constexpr auto kLookInterval = std::chrono::milliseconds(1);
constexpr auto kGiveUpAfter = std::chrono::seconds(20);
constexpr auto kSettleBeforeMemory = std::chrono::milliseconds(500);

class FixedClock : public vastrel::Clock {
 public:
  vastrel::LocalDateTime now() override { return vastrel::LocalDateTime{7, 3, 2010, 0, 5}; }
};

// Keeps the first frame the program sends and then ends it with Esc.
class FirstFrameDisplay : public vastrel::Display {
 public:
  void show(const Grid& grid) override {
    if (!first_) first_ = grid;
  }
  void gatherInput(KeyQueue& keys) override {
    if (first_ && !escapeSent_) {
      keys.push_back(vastrel::kEscapeKey);
      escapeSent_ = true;
    }
  }
  PointerState pointer() override { return PointerState{}; }
  void pause(int) override {}
  void waitForInput() override {}
  const std::optional<Grid>& first() const { return first_; }

 private:
  std::optional<Grid> first_;
  bool escapeSent_ = false;
};

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first frame of the program on IMAGE, as 0xRRGGBB pixels.
std::optional<std::vector<std::uint32_t>> expectedFirstFrame(const std::string& image) {
  const std::vector<std::uint8_t> bytes = readFile(image);
  const auto sectors = static_cast<std::int64_t>(bytes.size() / kSectorSize);
  if (sectors < 1) return std::nullopt;
  vastrel::MemoryDrive drive(sectors);
  std::copy(bytes.begin(), bytes.begin() + sectors * static_cast<std::int64_t>(kSectorSize), drive.sector(0).begin());
  FirstFrameDisplay display;
  FixedClock clock;
  vastrel::TextScreen screen(display);
  vastrel::Session session{screen, drive, clock};
  vastrel::runProgram(session);
  if (!display.first()) return std::nullopt;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  vastrel::renderGrid(*display.first(), pixels);
  return pixels;
}

int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

std::optional<unsigned long> windowPid(::Display* x, Window window, Atom pidAtom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> pid;
  if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return pid;
}

// The viewable top-level window of process pid, if there is one yet.
Window findWindow(::Display* x, pid_t pid, Atom pidAtom) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    const auto owner = windowPid(x, children[i], pidAtom);
    if (!owner || *owner != static_cast<unsigned long>(pid)) continue;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.width == kScreenWidth && attributes.height == kScreenHeight) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Pixels of the window that differ from the expected frame (-1: no image),
// and the cell (row, column) of the first of them.
struct Difference {
  long pixels = -1;
  int row = 0;
  int column = 0;
};

Difference compareFrame(::Display* x, Window window, const std::vector<std::uint32_t>& expected) {
  Difference difference;
  XImage* image = XGetImage(x, window, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return difference;
  difference.pixels = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int px = 0; px < kScreenWidth; ++px) {
      const std::uint32_t want = expected[static_cast<std::size_t>(y) * kScreenWidth + px];
      if ((XGetPixel(image, px, y) & 0xFFFFFFu) == want) continue;
      if (difference.pixels++ == 0) {
        difference.row = y / vastrel::kCellHeight + 1;
        difference.column = px / vastrel::kCellWidth + 1;
      }
    }
  }
  XDestroyImage(image);
  return difference;
}

using vastrel::bench::milliseconds;
using vastrel::bench::statusKilobytes;

double median(std::vector<double> values) { return vastrel::bench::summarise(std::move(values)).median; }

struct Run {
  double windowMs = 0;
  double frameMs = 0;
  long peakKilobytes = 0;
};

std::optional<Run> startOnce(::Display* x, Atom pidAtom, const std::string& program, const std::string& image,
                             const std::vector<std::uint32_t>& expected) {
  XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, DisplayWidth(x, DefaultScreen(x)) - 1,
               DisplayHeight(x, DefaultScreen(x)) - 1);
  XSync(x, False);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(image.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::cerr << "vastrel-startup-probe: cannot start " << program << '\n';
    return std::nullopt;
  }
  Run run;
  Window window = 0;
  Difference last;
  bool done = false;
  while (!done && Clock::now() - start < kGiveUpAfter) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::cerr << "vastrel-startup-probe: the program ended during start-up\n";
      return std::nullopt;
    }
    if (window == 0) {
      window = findWindow(x, pid, pidAtom);
      if (window != 0) run.windowMs = milliseconds(Clock::now() - start);
    }
    if (window != 0) {
      last = compareFrame(x, window, expected);
      if (last.pixels == 0) {
        run.frameMs = milliseconds(Clock::now() - start);
        done = true;
        break;
      }
      // SDL may replace its first window by another (to draw with OpenGL):
      // look for the window again.
      if (last.pixels < 0) window = 0;
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  if (done) {
    std::this_thread::sleep_for(kSettleBeforeMemory);
    run.peakKilobytes = statusKilobytes(pid, "VmHWM");
  } else {
    std::cerr << "vastrel-startup-probe: no complete first frame within " << kGiveUpAfter.count() << " s ("
              << (window == 0 ? "no viewable window of the program" : "the window shows something else: ")
              << (window == 0 ? ""
                              : std::to_string(last.pixels) + " pixels differ, the first in row " +
                                    std::to_string(last.row) + ", column " + std::to_string(last.column))
              << ")\n";
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!done) return std::nullopt;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vastrel-startup-probe PROGRAM IMAGE RUNS\n";
    return 2;
  }
  const std::string program = argv[1];
  const std::string image = argv[2];
  const int runs = std::max(1, std::atoi(argv[3]));
  const auto expected = expectedFirstFrame(image);
  if (!expected) {
    std::cerr << "vastrel-startup-probe: the program shows no frame on " << image << '\n';
    return 1;
  }
  ::Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::cerr << "vastrel-startup-probe: cannot open the X display\n";
    return 1;
  }
  XSetErrorHandler(ignoreXErrors);
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  const std::string copy = image + ".run";

  std::vector<double> windows, frames, gaps, peaks;
  for (int i = 1; i <= runs; ++i) {
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
    const auto run = startOnce(x, pidAtom, program, copy, *expected);
    if (!run) return 1;
    std::printf("run %d: window viewable after %.1f ms, first complete frame after %.1f ms, VmHWM %ld KiB\n", i,
                run->windowMs, run->frameMs, run->peakKilobytes);
    windows.push_back(run->windowMs);
    frames.push_back(run->frameMs);
    gaps.push_back(run->frameMs - run->windowMs);
    peaks.push_back(static_cast<double>(run->peakKilobytes));
  }
  std::printf(
      "start-up (median of %d): window viewable %.1f ms, first complete frame %.1f ms (min %.1f, max %.1f); peak "
      "memory VmHWM %.0f KiB\n",
      runs, median(windows), median(frames), *std::min_element(frames.begin(), frames.end()),
      *std::max_element(frames.begin(), frames.end()), median(peaks));
  std::printf("first complete frame after the window became viewable (median of %d): %.1f ms (min %.1f, max %.1f)\n",
              runs, median(gaps), *std::min_element(gaps.begin(), gaps.end()),
              *std::max_element(gaps.begin(), gaps.end()));
  std::filesystem::remove(copy);
  XCloseDisplay(x);
  return 0;
}
