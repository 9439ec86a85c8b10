// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-latency-probe window PROGRAM IMAGE SAMPLES
// vastrel-latency-probe console SAMPLES -- COMMAND [ARGUMENT...]
//
// How fast the idle program answers the user.
//
// window: starts PROGRAM on IMAGE under DISPLAY, focuses its window and moves
// the pointer (XWarpPointer, as a real motion) onto the state button of row 4
// and of row 6 in turn, waiting 300 ms between moves so that the program is
// idle (blocked) each time. After each move it reads the pixel under the
// pointer's cell (XGetImage of one pixel, as fast as the server answers)
// until it shows the hover colour: from the move to that frame is one sample.
//
// console: runs COMMAND in a pseudo-terminal of its own, 80 x 25, with no
// display, and reads what it writes. Its first complete screen is the last
// byte before it has been quiet for 300 ms (timed from the start of the
// process). Then SAMPLES times, 300 ms apart, it sends Down and Up in turn (in
// the SS3 form of an xterm whose cursor keys are in application mode)
// and times from the key to the first byte of the answer.
//
// Prints each figure with the median and the range of the samples.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pty_program.h"

extern char** environ;

namespace {

using vastrel::bench::Clock;
using vastrel::bench::milliseconds;
using vastrel::bench::PtyProgram;

constexpr auto kIdleBetweenSamples = std::chrono::milliseconds(300);
constexpr auto kQuietAfterScreen = std::chrono::milliseconds(300);
constexpr auto kGiveUpAfter = std::chrono::seconds(10);
constexpr unsigned long kHoverBackground = 0x55FF55;  // light green
constexpr int kCellWidth = 8, kCellHeight = 16, kScreenWidth = 640, kScreenHeight = 400;

void printSummary(const char* what, const std::vector<double>& samples) {
  if (samples.empty()) return;
  const vastrel::bench::Summary summary = vastrel::bench::summarise(samples);
  std::fflush(stderr);
  std::printf("%s: median %.2f ms of %zu (min %.2f, max %.2f)\n", what, summary.median, summary.count, summary.min,
              summary.max);
}

int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

Window findWindow(::Display* x, pid_t pid, Atom pidAtom) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
            Success ||
        data == nullptr) {
      continue;
    }
    const bool ours = type == XA_CARDINAL && format == 32 && items == 1 &&
                      *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
    XFree(data);
    XWindowAttributes attributes{};
    if (ours && XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.width == kScreenWidth && attributes.height == kScreenHeight) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

unsigned long pixelAt(::Display* x, Window window, int px, int py) {
  XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

int windowLatency(const std::string& program, const std::string& image, int samples) {
  ::Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::cerr << "vastrel-latency-probe: cannot open the X display\n";
    return 1;
  }
  XSetErrorHandler(ignoreXErrors);
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, DisplayWidth(x, DefaultScreen(x)) - 1,
               DisplayHeight(x, DefaultScreen(x)) - 1);
  XSync(x, False);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(image.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "vastrel-latency-probe: cannot start " << program << '\n';
    return 1;
  }
  Window window = 0;
  const auto start = Clock::now();
  while (window == 0 && Clock::now() - start < kGiveUpAfter) {
    window = findWindow(x, pid, pidAtom);
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<double> latencies;
  if (window != 0) {
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < samples + 1; ++i) {
      const int row = i % 2 == 0 ? 6 : 4;
      const int px = (36 - 1) * kCellWidth + kCellWidth / 2, py = (row - 1) * kCellHeight + 1;
      std::this_thread::sleep_for(kIdleBetweenSamples);
      const auto moved = Clock::now();
      XWarpPointer(x, None, window, 0, 0, 0, 0, px, py + kCellHeight / 2);
      XFlush(x);
      bool shown = false;
      while (Clock::now() - moved < std::chrono::seconds(2)) {
        if (pixelAt(x, window, (36 - 1) * kCellWidth, py) == kHoverBackground) {
          shown = true;
          break;
        }
      }
      if (!shown) {
        std::cerr << "vastrel-latency-probe: the button under the pointer was not shown in the hover colours\n";
        break;
      }
      if (i > 0) latencies.push_back(milliseconds(Clock::now() - moved));  // the first move also takes the focus
    }
  } else {
    std::cerr << "vastrel-latency-probe: no window of the program\n";
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(x);
  if (latencies.size() != static_cast<std::size_t>(samples)) return 1;
  printSummary("window hover latency, pointer move to the frame in the hover colours", latencies);
  return 0;
}

int consoleLatency(int samples, char** command, int count) {
  PtyProgram program(std::vector<std::string>(command, command + count));
  const std::optional<double> screenMs = program.firstScreenMilliseconds(kQuietAfterScreen, kGiveUpAfter);
  std::vector<double> latencies;
  for (int i = 0; i < samples && screenMs; ++i) {
    std::this_thread::sleep_for(kIdleBetweenSamples);
    const char* key = i % 2 == 0 ? "\x1bOB" : "\x1bOA";  // as an xterm in application mode sends them
    const std::optional<double> answer = program.answerMilliseconds(key);
    if (!answer) {
      std::cerr << "vastrel-latency-probe: no answer to a key\n";
      break;
    }
    latencies.push_back(*answer);
  }
  program.stop();
  if (latencies.size() != static_cast<std::size_t>(samples)) return 1;
  std::printf("%s: first complete screen after %.1f ms\n", command[0], *screenMs);
  printSummary((std::string(command[0]) + ": key latency, Down or Up to the first byte of the answer").c_str(),
               latencies);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "window") return windowLatency(argv[2], argv[3], std::atoi(argv[4]));
  if (argc >= 5 && std::string(argv[1]) == "console" && std::string(argv[3]) == "--") {
    return consoleLatency(std::atoi(argv[2]), argv + 4, argc - 4);
  }
  std::cerr << "usage: vastrel-latency-probe window PROGRAM IMAGE SAMPLES\n"
               "       vastrel-latency-probe console SAMPLES -- COMMAND [ARGUMENT...]\n";
  return 2;
}
