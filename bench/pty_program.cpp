// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vastrel::bench {

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Summary summarise(std::vector<double> samples) {
  Summary summary;
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  summary.count = n;
  summary.min = samples.front();
  summary.max = samples.back();
  summary.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return summary;
}

PtyProgram::PtyProgram(const std::vector<std::string>& command) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  start_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("TERM", "xterm-256color", 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  stop();
  if (master_ >= 0) ::close(master_);
}

std::optional<Clock::time_point> PtyProgram::readSome(std::chrono::milliseconds timeout) {
  pollfd in{master_, POLLIN, 0};
  if (::poll(&in, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  const auto at = Clock::now();
  char buffer[65536];
  const ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  return at;
}

std::optional<double> PtyProgram::firstScreenMilliseconds(std::chrono::milliseconds quiet,
                                                          std::chrono::seconds giveUp) {
  std::optional<Clock::time_point> last;
  while (Clock::now() - start_ < giveUp) {
    const auto at = readSome(quiet);
    if (!at) {
      if (last) break;
      continue;
    }
    last = at;
  }
  if (!last) return std::nullopt;
  return milliseconds(*last - start_);
}

void PtyProgram::drain() {
  while (readSome(std::chrono::milliseconds(0))) {
  }
}

std::optional<double> PtyProgram::answerMilliseconds(const std::string& bytes) {
  drain();
  const auto sent = Clock::now();
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return std::nullopt;
  const auto answer = readSome(std::chrono::milliseconds(2000));
  if (!answer) return std::nullopt;
  return milliseconds(*answer - sent);
}

void PtyProgram::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    drain();
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

long statusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    long kilobytes = -1;
    value >> kilobytes;
    return kilobytes;
  }
  return -1;
}

}  // namespace vastrel::bench
