// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of a seed corpus maker: write every seed into a folder,
// check that a folder holds exactly these seeds, or print the length of the
// longest input the fuzzer's format reads (for libFuzzer's -max_len).
//
//   MAKER DIR            writes every seed into DIR
//   MAKER --check DIR    exits 1 unless DIR holds exactly these seeds
//   MAKER --longest      prints the length of the longest input
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vastrel::fuzz {

struct CorpusSeed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int runCorpusMaker(const char* maker, int argc, char** argv, const std::vector<CorpusSeed>& all,
                          std::size_t longestInput) {
  const std::string first = argc >= 2 ? argv[1] : "";
  if (argc == 2 && first == "--longest") {
    std::printf("%zu\n", longestInput);
    return 0;
  }
  const bool check = argc == 3 && first == "--check";
  if ((argc != 2 && !check) || (!check && first.starts_with("--"))) {
    std::fprintf(stderr, "usage: %s [--check] DIR | --longest\n", maker);
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  if (!check) {
    std::filesystem::create_directories(dir);
    for (const CorpusSeed& seed : all) {
      std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
    std::printf("%s: %zu seeds written to %s\n", maker, all.size(), dir.string().c_str());
    return 0;
  }
  int wrong = 0;
  std::set<std::string> names;
  for (const CorpusSeed& seed : all) {
    names.insert(seed.name);
    if (contentsOf(dir / seed.name) != seed.bytes) {
      std::fprintf(stderr, "%s: %s is missing or differs from its seed\n", maker, seed.name.c_str());
      ++wrong;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!names.contains(entry.path().filename().string())) {
      std::fprintf(stderr, "%s: %s is no seed of the generator\n", maker, entry.path().string().c_str());
      ++wrong;
    }
  }
  if (wrong > 0) return 1;
  std::printf("%s: %s holds the %zu seeds\n", maker, dir.string().c_str(), all.size());
  return 0;
}

}  // namespace vastrel::fuzz
