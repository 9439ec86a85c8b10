// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "platform/common/input_rules.h"
#include "platform/posix/end_signals.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_rows.h"
#include "platform/terminal/terminal_terminfo.h"

namespace vastrel {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long the bytes after an Esc may take to tell an escape sequence from a
// lone Esc key.
constexpr int kEscapeWaitMilliseconds = 50;
// A wait for input: no timeout (the signal pipe wakes it for a signal).
constexpr int kWaitWithoutEnd = -1;

// What the signal handlers need, set up before the terminal is changed.
// The bytes that enter and leave the tool's screen come from terminfo
// (terminal_terminfo.h) and are kept here, where a signal handler can write
// them.
constexpr std::size_t kMostSwitchBytes = 1024;
struct SavedTerminal {
  termios modes{};                        // as the terminal was
  termios raw{};                          // as the tool sets it
  volatile std::sig_atomic_t active = 0;  // the terminal is in the tool's modes
  char enter[kMostSwitchBytes] = {};
  std::size_t enterLength = 0;
  char leave[kMostSwitchBytes] = {};
  std::size_t leaveLength = 0;
};
SavedTerminal g_terminal;

// Async-signal-safe.
void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 100);
    } else {
      return;  // the terminal is gone: nothing more to do for it
    }
  }
}

// Async-signal-safe: puts the terminal back as it was, once.
void restoreTerminal() {
  if (g_terminal.active == 0) return;
  g_terminal.active = 0;
  const int savedErrno = errno;
  writeAll(kOutput, g_terminal.leave, g_terminal.leaveLength);
  ::tcsetattr(kInput, TCSANOW, &g_terminal.modes);
  errno = savedErrno;
}

// The tool's modes and screen, at the start and again after a stop.
void enterTerminal() {
  g_terminal.active = 1;
  ::tcsetattr(kInput, TCSANOW, &g_terminal.raw);
  writeAll(kOutput, g_terminal.enter, g_terminal.enterLength);
}

void restoreAtExit() { restoreTerminal(); }

bool sizeOf(int fd, int& rows, int& columns) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

std::int64_t nowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int rows, int columns, const TerminfoScreen& terminfo) {
    painter_.setCodes(terminfo.moveTo, terminfo.clear);
    if (terminfo.monochrome) painter_.setMonochrome(terminfo.attributeCodes);
    painter_.setTerminalSize(rows, columns);
    pointer_.setTerminalLines(rows);
  }

  ~TerminalDisplay() override {
    restoreTerminal();
    removeEndSignals();
  }

  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // An ending signal or a hung-up terminal; the terminal is restored as the
  // display goes.
  std::optional<int> endRequest() override { return endSignalStatus(); }

  void show(const Grid& grid) override {
    if (endRequest()) return;
    followResize();
    send(painter_.update(grid));
  }

  void gatherInput(KeyQueue& keys) override {
    readInput(0);
    arrived_.handOver(keys);
  }

  PointerState pointer() override {
    readInput(0);
    return pointer_.look();
  }

  void pause(int milliseconds) override {
    const std::int64_t until = nowMilliseconds() + milliseconds;
    do {
      readInput(static_cast<int>(std::max<std::int64_t>(0, until - nowMilliseconds())));
    } while (nowMilliseconds() < until && !endRequest());
  }

  void waitForInput() override { readInput(kWaitWithoutEnd); }
  void waitForInputAtMost(int milliseconds) override { readInput(std::max(milliseconds, 0)); }

  void restCursorAt(int row, int column) override { painter_.restCursorAt(row, column); }

 private:
  void send(const std::string& bytes) { writeAll(kOutput, bytes.data(), bytes.size()); }

  // After a stop (kill -STOP, then kill -CONT or fg) the shell may have put
  // its own modes back and scrolled the screen: the tool's modes are set
  // again and the whole screen is drawn anew. A resize redraws it all too.
  void followResize() {
    const bool continued = takeContinued();
    const bool resized = takeResized();
    if (!continued && !resized) return;
    if (continued) enterTerminal();
    int rows = 0, columns = 0;
    if (sizeOf(kOutput, rows, columns)) {
      painter_.setTerminalSize(rows, columns);
      pointer_.setTerminalLines(rows);
    }
    if (!painter_.hasShown()) return;
    const Grid shown = painter_.shown();
    painter_.forget();
    send(painter_.update(shown));
  }

  // Waits up to `timeout` milliseconds for input, then takes in everything
  // that has arrived; an Esc at the end gets its short wait for the rest of
  // a sequence.
  void readInput(int timeout) {
    if (endRequest()) return;
    followResize();
    if (waitAndRead(timeout)) {
      while (waitAndRead(0)) {
      }
    }
    if (parser_.awaitingMore()) {
      const std::int64_t until = nowMilliseconds() + kEscapeWaitMilliseconds;
      while (parser_.awaitingMore()) {
        const std::int64_t left = until - nowMilliseconds();
        if (left <= 0 || !waitAndRead(static_cast<int>(left))) {
          if (nowMilliseconds() >= until) {
            parser_.flush(parsed_);
            takeParsed();
          }
        }
        if (endRequest()) return;
      }
    }
    if (endRequest()) return;
    followResize();
  }

  // One poll of the terminal and the wake-up pipe; true when bytes were read.
  bool waitAndRead(int timeout) {
    pollfd fds[2] = {{kInput, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}};
    if (::poll(fds, 2, timeout) <= 0) return false;
    if (fds[1].revents != 0) drainSignalWake();
    if (fds[0].revents == 0) return false;
    char bytes[4096];
    const ssize_t got = ::read(kInput, bytes, sizeof bytes);
    if (got > 0) {
      parser_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), parsed_, pointer_);
      takeParsed();
      return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up (or input is unreadable): end as on SIGHUP.
      endAsOnSignal(SIGHUP);
    }
    return false;
  }

  void takeParsed() {
    for (const Key key : parsed_) arrived_.push(key);
    parsed_.clear();
  }

  TerminalPainter painter_;
  TerminalInputParser parser_;
  TerminalPointer pointer_;
  KeyQueue parsed_;
  ArrivingKeys arrived_;
};

}  // namespace

bool terminalAvailable() { return ::isatty(kInput) == 1 && ::isatty(kOutput) == 1; }

std::string whyNoTerminal() {
  const bool input = ::isatty(kInput) == 1;
  const bool output = ::isatty(kOutput) == 1;
  if (input && output) return {};
  if (!input && !output) return tr("neither standard input nor standard output is a terminal");
  return input ? tr("standard output is not a terminal") : tr("standard input is not a terminal");
}

TerminalOpening openTerminalDisplay() {
  TerminalOpening opening;
  // A terminal that cannot show the screen gets not one byte.
  const TerminfoScreen terminfo = readTerminfo(kOutput);
  if (!terminfo.usable || terminfo.enter.size() > kMostSwitchBytes || terminfo.leave.size() > kMostSwitchBytes) {
    opening.status = 1;
    opening.error = terminfo.problem;
    return opening;
  }
  int rows = 0, columns = 0;
  if (!sizeOf(kOutput, rows, columns)) {
    opening.status = 1;
    opening.error = fill(tr("cannot tell the terminal's size: %s"), {std::strerror(errno)});
    return opening;
  }
  if (rows < kLeastTerminalLines || columns < kLeastTerminalColumns) {
    opening.status = 2;
    const std::string leastColumns = std::to_string(kLeastTerminalColumns);
    const std::string leastRows = std::to_string(kLeastTerminalLines);
    if (rows == 0 || columns == 0) {
      opening.error = fill(tr("the terminal does not tell its size; the tool needs at least %s columns and %s rows "
                              "(set them with: stty cols %s rows %s)"),
                           {leastColumns, leastRows, leastColumns, leastRows});
    } else {
      opening.error = fill(tr("the terminal is too small: it has %s columns and %s rows, the tool needs at least %s "
                              "columns and %s rows"),
                           {std::to_string(columns), std::to_string(rows), leastColumns, leastRows});
    }
    return opening;
  }
  termios modes{};
  if (::tcgetattr(kInput, &modes) != 0) {
    opening.status = 1;
    opening.error = fill(tr("cannot read the terminal's modes: %s"), {std::strerror(errno)});
    return opening;
  }
  g_terminal.modes = modes;
  if (!installEndSignals(restoreTerminal)) {
    opening.status = 1;
    opening.error = fill(tr("cannot set up signal handling: %s"), {std::strerror(errno)});
    return opening;
  }
  static const bool atExitRegistered = std::atexit(restoreAtExit) == 0;
  (void)atExitRegistered;

  // Raw input, except that Ctrl+C still interrupts; Ctrl+Z does not stop the
  // tool with the terminal in its modes.
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  g_terminal.raw = raw;
  terminfo.enter.copy(g_terminal.enter, kMostSwitchBytes);
  g_terminal.enterLength = terminfo.enter.size();
  terminfo.leave.copy(g_terminal.leave, kMostSwitchBytes);
  g_terminal.leaveLength = terminfo.leave.size();
  enterTerminal();
  opening.display = std::make_unique<TerminalDisplay>(rows, columns, terminfo);
  return opening;
}

}  // namespace vastrel
