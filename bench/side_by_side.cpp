// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-side-by-side ROUNDS RUNS KEYS PROGRAM IMAGE [ORDINARY [DEVICE]]
//
// vastrel-image beside the system's own partition tools on one image, each
// pair in the same loop, taking turns, so that a busy machine slows both
// alike:
//
//  1. Short commands, each run RUNS times a round, the two of a pair
//     alternating (and which goes first alternating too): PROGRAM --version
//     against cfdisk --version and sfdisk --version, PROGRAM --list IMAGE
//     against sfdisk -d IMAGE, PROGRAM --list --json IMAGE against sfdisk -J
//     IMAGE; and, given ORDINARY (an image with the layout of an ordinary
//     disk: four primary entries from sector 2048) and DEVICE (a loop device
//     of it), PROGRAM --list against fdisk -l and sfdisk -d on each. Wall
//     time from posix_spawn to the end of wait4 (output to /dev/null), and
//     the peak memory wait4 reports (ru_maxrss).
//  2. The terminal: PROGRAM IMAGE and cfdisk IMAGE, each in a pseudo-terminal
//     of 80 x 25 with no display, started once a round. Their first complete
//     screen (the last byte before 300 ms of quiet), the shared libraries
//     they map then (/proc/PID/maps; those of a window, window system or
//     sound named), then KEYS times in turn, 300 ms apart so that each is
//     idle, Down or Up to each and the time to the first byte of its answer,
//     and at the end their peak memory (VmHWM).
//
// Prints min and median of every figure over all rounds, the ratio of the
// medians (PROGRAM / peer) and the range of the rounds' own ratios, and the
// goals: start-up and listing ratios at most 1.0 (1.3 on a busy machine),
// peak memory of --version and --list at most sfdisk's (--version, -d), peak
// memory in the terminal at most cfdisk's, key to first byte at most twice
// cfdisk's, no library of a window mapped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty_program.h"
#include "support/mapped_libraries.h"

extern char** environ;

namespace vastrel::bench {
namespace {

constexpr auto kIdleBetweenKeys = std::chrono::milliseconds(300);
constexpr auto kQuietAfterScreen = std::chrono::milliseconds(300);
constexpr auto kGiveUpAfter = std::chrono::seconds(10);
constexpr int kWarmUpRuns = 3;
constexpr double kRatioGoal = 1.0, kRatioBusyLimit = 1.3, kKeyRatioGoal = 2.0;

struct Run {
  double milliseconds = 0;
  long maxRssKilobytes = 0;
  bool ok = false;
};

// One run of a command, its output to /dev/null; ok when it ended with status 0.
Run runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  Run run;
  pid_t pid = 0;
  const auto start = Clock::now();
  const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.milliseconds = milliseconds(Clock::now() - start);
  run.maxRssKilobytes = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct Pair {
  std::string what;
  std::vector<std::string> ours, peer;
};

struct Samples {
  std::vector<double> ours, peer;        // every sample
  std::vector<double> roundRatios;       // ratio of the medians, per round
  std::vector<double> oursRss, peerRss;  // kB
};

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

bool shortCommands(int rounds, int runs, const std::vector<Pair>& pairs, std::vector<double>& medianRatios,
                   std::vector<double>& memoryRatios) {
  std::map<std::string, Samples> samples;
  for (const Pair& pair : pairs) {
    for (int i = 0; i < kWarmUpRuns; ++i) {
      if (!runOnce(pair.ours).ok || !runOnce(pair.peer).ok) {
        std::cerr << "vastrel-side-by-side: '" << joined(pair.ours) << "' or '" << joined(pair.peer) << "' failed\n";
        return false;
      }
    }
  }
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, Samples> thisRound;
    for (int i = 0; i < runs; ++i) {
      for (const Pair& pair : pairs) {
        const bool oursFirst = (i + round) % 2 == 0;
        Run first = runOnce(oursFirst ? pair.ours : pair.peer);
        Run second = runOnce(oursFirst ? pair.peer : pair.ours);
        const Run& ours = oursFirst ? first : second;
        const Run& peer = oursFirst ? second : first;
        Samples& s = thisRound[pair.what];
        s.ours.push_back(ours.milliseconds);
        s.peer.push_back(peer.milliseconds);
        s.oursRss.push_back(static_cast<double>(ours.maxRssKilobytes));
        s.peerRss.push_back(static_cast<double>(peer.maxRssKilobytes));
      }
    }
    for (auto& [what, s] : thisRound) {
      Samples& all = samples[what];
      all.roundRatios.push_back(summarise(s.ours).median / summarise(s.peer).median);
      all.ours.insert(all.ours.end(), s.ours.begin(), s.ours.end());
      all.peer.insert(all.peer.end(), s.peer.begin(), s.peer.end());
      all.oursRss.insert(all.oursRss.end(), s.oursRss.begin(), s.oursRss.end());
      all.peerRss.insert(all.peerRss.end(), s.peerRss.begin(), s.peerRss.end());
    }
  }
  std::printf("1. short commands: %d rounds of %d runs each, alternating; wall time in ms, peak memory in kB\n", rounds,
              runs);
  std::printf("  %-34s %9s %9s   %9s %9s   %5s   %5s   %s\n", "", "ours min", "median", "peer min", "median", "ratio",
              "(min)", "rounds' ratios");
  for (const Pair& pair : pairs) {
    const Samples& s = samples[pair.what];
    const Summary ratios = summarise(s.roundRatios);
    std::printf("  %-34s %9.2f %9.2f   %9.2f %9.2f   %5.2f   %5.2f   %.2f-%.2f\n",
                (pair.what + " vs " + pair.peer[0]).c_str(), summarise(s.ours).min, summarise(s.ours).median,
                summarise(s.peer).min, summarise(s.peer).median, summarise(s.ours).median / summarise(s.peer).median,
                summarise(s.ours).min / summarise(s.peer).min, ratios.min, ratios.max);
    medianRatios.push_back(summarise(s.ours).median / summarise(s.peer).median);
  }
  for (const Pair& pair : pairs) {
    const Samples& s = samples[pair.what];
    std::printf("  %-34s peak memory %6.0f kB, peer (%s) %6.0f kB: ratio %.2f\n", pair.what.c_str(),
                summarise(s.oursRss).median, joined(pair.peer).c_str(), summarise(s.peerRss).median,
                summarise(s.oursRss).median / summarise(s.peerRss).median);
    memoryRatios.push_back(summarise(s.oursRss).median / summarise(s.peerRss).median);
  }
  return true;
}

struct TerminalFigures {
  std::vector<double> screen, keys, hwm, libraries;
  std::vector<std::string> windowLibraries;
  std::vector<std::string> lastLibraries;
};

bool terminal(int rounds, int keys, const std::string& program, const std::string& image, TerminalFigures& ours,
              TerminalFigures& peer) {
  for (int round = 0; round < rounds; ++round) {
    // One after the other, so that each first screen is timed as it comes.
    std::unique_ptr<PtyProgram> started[2];
    const std::vector<std::string> commands[2] = {{program, image}, {"cfdisk", image}};
    TerminalFigures* figuresOf[2] = {&ours, &peer};
    for (int which = 0; which < 2; ++which) {
      started[which] = std::make_unique<PtyProgram>(commands[which]);
      PtyProgram* pty = started[which].get();
      TerminalFigures* figures = figuresOf[which];
      const auto screen = pty->firstScreenMilliseconds(kQuietAfterScreen, kGiveUpAfter);
      if (!pty->started() || !screen) {
        std::cerr << "vastrel-side-by-side: " << commands[which][0] << " showed nothing in the terminal\n";
        return false;
      }
      figures->screen.push_back(*screen);
      const std::vector<std::string> libraries = vastrel::testing::mappedLibraries(pty->pid());
      figures->libraries.push_back(static_cast<double>(libraries.size()));
      figures->lastLibraries = libraries;
      for (const std::string& library : vastrel::testing::windowLibraries(libraries)) {
        std::vector<std::string>& found = figures->windowLibraries;
        if (std::find(found.begin(), found.end(), library) == found.end()) found.push_back(library);
      }
    }
    PtyProgram& a = *started[0];
    PtyProgram& b = *started[1];
    for (int i = 0; i < keys; ++i) {
      const char* key = i % 2 == 0 ? "\x1bOB" : "\x1bOA";  // as an xterm in application mode sends them
      for (auto [pty, figures] : {std::pair{&a, &ours}, std::pair{&b, &peer}}) {
        std::this_thread::sleep_for(kIdleBetweenKeys);
        const auto answer = pty->answerMilliseconds(key);
        if (!answer) {
          std::cerr << "vastrel-side-by-side: no answer to a key\n";
          return false;
        }
        figures->keys.push_back(*answer);
      }
    }
    ours.hwm.push_back(static_cast<double>(statusKilobytes(a.pid(), "VmHWM")));
    peer.hwm.push_back(static_cast<double>(statusKilobytes(b.pid(), "VmHWM")));
  }
  return true;
}

}  // namespace
}  // namespace vastrel::bench

int main(int argc, char** argv) {
  using namespace vastrel::bench;
  if (argc < 6 || argc > 8) {
    std::cerr << "usage: vastrel-side-by-side ROUNDS RUNS KEYS PROGRAM IMAGE [ORDINARY [DEVICE]]\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]), runs = std::atoi(argv[2]), keys = std::atoi(argv[3]);
  const std::string program = argv[4], image = argv[5];
  std::vector<Pair> pairs = {
      {"--version", {program, "--version"}, {"cfdisk", "--version"}},
      {"--version (memory)", {program, "--version"}, {"sfdisk", "--version"}},
      {"--list", {program, "--list", image}, {"sfdisk", "-d", image}},
      {"--list --json", {program, "--list", "--json", image}, {"sfdisk", "-J", image}},
  };
  // Whether a pair's ratio of peak memory has a goal (at most the peer's).
  std::vector<bool> memoryGoal = {false, true, true, false};
  for (int at = 6; at < argc; ++at) {
    const std::string disk = argv[at];
    const std::string where = at == 6 ? "an ordinary disk" : "a loop device";
    pairs.push_back({"--list of " + where, {program, "--list", disk}, {"fdisk", "-l", disk}});
    pairs.push_back({"--list of " + where + " (memory)", {program, "--list", disk}, {"sfdisk", "-d", disk}});
    memoryGoal.insert(memoryGoal.end(), {false, true});
  }
  std::vector<double> ratios, memoryRatios;
  if (!shortCommands(rounds, runs, pairs, ratios, memoryRatios)) return 1;

  TerminalFigures ours, peer;
  if (!terminal(rounds, keys, program, image, ours, peer)) return 1;
  std::printf("2. the terminal (80 x 25, no display), %d rounds, %d keys each a round, in turn\n", rounds, keys);
  std::printf("  %-34s %9s %9s   %9s %9s   %5s   %5s\n", "", "ours min", "median", "cfdisk min", "median", "ratio",
              "(min)");
  const auto row = [](const char* what, const std::vector<double>& a, const std::vector<double>& b) {
    const Summary x = summarise(a), y = summarise(b);
    std::printf("  %-34s %9.2f %9.2f   %9.2f %9.2f   %5.2f   %5.2f\n", what, x.min, x.median, y.min, y.median,
                x.median / y.median, x.min / y.min);
    return x.median / y.median;
  };
  row("first complete screen, ms", ours.screen, peer.screen);
  const double keyRatio = row("key to first byte, ms", ours.keys, peer.keys);
  const double hwmRatio = row("peak memory (VmHWM), kB", ours.hwm, peer.hwm);
  row("shared libraries mapped", ours.libraries, peer.libraries);
  const auto names = [](const std::vector<std::string>& libraries) {
    std::string text;
    for (const std::string& library : libraries) text += " " + library;
    return text;
  };
  std::printf("  mapped by %s:%s\n  mapped by cfdisk:%s\n", program.c_str(), names(ours.lastLibraries).c_str(),
              names(peer.lastLibraries).c_str());
  std::printf("  libraries of a window, window system or sound mapped by %s:%s\n", program.c_str(),
              ours.windowLibraries.empty() ? " none" : names(ours.windowLibraries).c_str());

  std::printf("goals (ratios of medians in this run):\n");
  bool met = true;
  const auto goal = [&](const std::string& what, bool reached, const std::string& figure) {
    std::printf("  %-4s %s: %s\n", reached ? "met" : "MISS", what.c_str(), figure.c_str());
    met = met && reached;
  };
  char text[160];
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::snprintf(text, sizeof text, "%.2f (goal %.1f; %.1f at most on a busy machine)", ratios[i], kRatioGoal,
                  kRatioBusyLimit);
    goal(pairs[i].what + " against " + joined(pairs[i].peer), ratios[i] <= kRatioGoal, text);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!memoryGoal[i]) continue;
    std::snprintf(text, sizeof text, "%.2f (goal 1.0)", memoryRatios[i]);
    goal("peak memory of " + joined(std::vector<std::string>(pairs[i].ours.begin() + 1, pairs[i].ours.end())) +
             " against " + joined(pairs[i].peer),
         memoryRatios[i] <= 1.0, text);
  }
  std::snprintf(text, sizeof text, "%.2f (goal 1.0)", hwmRatio);
  goal("peak memory in the terminal against cfdisk", hwmRatio <= 1.0, text);
  std::snprintf(text, sizeof text, "%.2f (goal %.1f)", keyRatio, kKeyRatioGoal);
  goal("key to first byte against cfdisk", keyRatio <= kKeyRatioGoal, text);
  goal("no library of a window mapped in the terminal", ours.windowLibraries.empty(),
       ours.windowLibraries.empty() ? "none" : names(ours.windowLibraries));
  return met ? 0 : 3;
}
