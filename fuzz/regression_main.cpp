// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target once on every kept input: each file named on the
// command line, or every file in each directory named there (names starting
// with a dot are skipped). With -v, the target traces what it does (the
// hostile-disk target its transfers and the final screen, the terminal target
// the keys and the pointer). A violated invariant aborts, so a failing input
// fails the run; at the end the number of inputs run is printed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vastrel::fuzz {
extern bool trace;
}

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argc > 0 ? argv[0] : "fuzz_regression").filename().string();
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-v") {
      vastrel::fuzz::trace = true;
      continue;
    }
    const std::filesystem::path path(argument);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "%s: no such file or directory: %s\n", name.c_str(), argument.c_str());
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs to run\n", name.c_str());
    return 2;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    std::printf("%s\n", input.string().c_str());
    std::fflush(stdout);
    const std::vector<std::uint8_t> bytes = vastrel::fuzz::contentsOf(input);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%s: %zu inputs held\n", name.c_str(), inputs.size());
  return 0;
}
