// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-pause-floor [SECONDS]: what 3 ms pauses alone cost on this machine.
// Sleeps 3 ms at a time, as the selection loop does between its polls, and
// does nothing else; prints the CPU share of one core that this takes (the
// wake-ups themselves, mostly in the kernel), the floor under bench/idle-cpu.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

double seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double length = argc > 1 ? std::atof(argv[1]) : 10.0;
  const double wallStart = seconds(CLOCK_MONOTONIC);
  const double cpuStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
  long pauses = 0;
  while (seconds(CLOCK_MONOTONIC) - wallStart < length) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ++pauses;
  }
  const double wall = seconds(CLOCK_MONOTONIC) - wallStart;
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  std::printf("pause-floor: %ld pauses of 3 ms in %.2f s (%.0f a second) took %.2f %% of one core, %.1f us each\n",
              pauses, wall, static_cast<double>(pauses) / wall, 100 * cpu / wall,
              1e6 * cpu / static_cast<double>(pauses));
  return 0;
}
