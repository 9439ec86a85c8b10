// SPDX-License-Identifier: GPL-3.0-or-later
// A command in a pseudo-terminal of the probe's own, 80 x 25, with no display
// (DISPLAY and WAYLAND_DISPLAY unset) and TERM=xterm-256color: what it
// writes, when, and what it costs. Shared by the bench probes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vastrel::bench {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d);

struct Summary {
  double min = 0, median = 0, max = 0;
  std::size_t count = 0;
};
Summary summarise(std::vector<double> samples);

class PtyProgram {
 public:
  // Starts command (argv[0] looked up in PATH).
  explicit PtyProgram(const std::vector<std::string>& command);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Reads until the program has been quiet for `quiet` after writing
  // something (at most `giveUp`); the time of the last byte, from the start.
  std::optional<double> firstScreenMilliseconds(std::chrono::milliseconds quiet, std::chrono::seconds giveUp);
  // Sends bytes and times until the first byte of the answer (at most 2 s).
  std::optional<double> answerMilliseconds(const std::string& bytes);
  // Ends it (SIGTERM, then SIGKILL) and waits for it.
  void stop();

 private:
  std::optional<Clock::time_point> readSome(std::chrono::milliseconds timeout);
  // Drops what is waiting to be read.
  void drain();

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point start_;
};

// A field of /proc/PID/status in kB (VmHWM, VmRSS); -1 when missing.
long statusKilobytes(pid_t pid, const std::string& field);

}  // namespace vastrel::bench
