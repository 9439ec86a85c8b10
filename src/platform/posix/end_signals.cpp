// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <vector>

namespace vastrel {

namespace {

// Signals that ask the process to end; the real-time ones are added to them.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals after which nothing of the program can go on.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kNotedSignals[] = {SIGCONT, SIGWINCH};

struct Previous {
  int signal = 0;
  struct sigaction action {};
};
std::vector<Previous> g_previous;

void (*volatile g_restore)() = nullptr;
int g_wakeRead = -1;
volatile int g_wakeWrite = -1;
volatile std::sig_atomic_t g_endSignal = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_resized = 0;

// Async-signal-safe.
void wake() {
  if (g_wakeWrite < 0) return;
  const int savedErrno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(g_wakeWrite, &byte, 1);
  errno = savedErrno;
}

[[noreturn]] void dieBy(int signal) {
  if (void (*restore)() = g_restore) restore();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  // The signal is blocked while its handler runs; unblock it so that it acts now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);
}

void onEndingSignal(int signal) {
  if (g_endSignal != 0) dieBy(signal);  // asked twice: the program is stuck somewhere
  g_endSignal = signal;
  wake();
}

void onFaultSignal(int signal) { dieBy(signal); }

void onNotedSignal(int signal) {
  if (signal == SIGCONT) g_continued = 1;
  if (signal == SIGWINCH) g_resized = 1;
  wake();
}

void install(int signal, void (*handler)(int), bool keepIgnored) {
  Previous previous{signal, {}};
  if (::sigaction(signal, nullptr, &previous.action) != 0) return;
  if (keepIgnored && previous.action.sa_handler == SIG_IGN) return;  // e.g. started under nohup
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal ends a poll at once
  if (::sigaction(signal, &action, nullptr) == 0) g_previous.push_back(previous);
}

}  // namespace

bool installEndSignals(void (*restore)()) {
  int wakePipe[2];
  if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  g_wakeRead = wakePipe[0];
  g_wakeWrite = wakePipe[1];
  g_restore = restore;
  g_endSignal = 0;
  g_continued = 0;
  g_resized = 0;
  g_previous.clear();
  for (const int signal : kEndingSignals) install(signal, onEndingSignal, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal, onEndingSignal, true);
  for (const int signal : kFaultSignals) install(signal, onFaultSignal, false);
  for (const int signal : kNotedSignals) install(signal, onNotedSignal, false);
  for (const int signal : kIgnoredSignals) install(signal, SIG_IGN, false);
  return true;
}

void removeEndSignals() {
  for (auto it = g_previous.rbegin(); it != g_previous.rend(); ++it) ::sigaction(it->signal, &it->action, nullptr);
  g_previous.clear();
  g_restore = nullptr;
  const int wakeRead = g_wakeRead, wakeWrite = g_wakeWrite;
  g_wakeRead = -1;
  g_wakeWrite = -1;
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
}

int signalWakeDescriptor() { return g_wakeRead; }

void drainSignalWake() {
  if (g_wakeRead < 0) return;
  char drain[64];
  while (::read(g_wakeRead, drain, sizeof drain) > 0) {
  }
}

std::optional<int> endSignalStatus() {
  if (g_endSignal != 0) return 128 + g_endSignal;
  return std::nullopt;
}

void endAsOnSignal(int signal) {
  if (g_endSignal == 0) g_endSignal = signal;
}

bool takeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

bool takeResized() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

void endBySignal() {
  const int signal = g_endSignal;
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace vastrel
