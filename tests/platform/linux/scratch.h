// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the platform tests: a scratch directory that removes itself,
// whole-file reads and writes, recognisable sector contents, and running a
// helper program without a shell.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/raw_drives.h"

namespace vastrel::testing {

using Bytes = std::vector<std::uint8_t>;
using SectorBytes = std::array<std::uint8_t, kSectorSize>;

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vastrel-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// 512 bytes that differ from sector to sector and from seed to seed, with no
// zero byte, so that a sector read from the wrong place or not at all shows.
inline SectorBytes sectorPattern(std::uint32_t seed) {
  SectorBytes sector{};
  for (std::size_t i = 0; i < sector.size(); ++i)
    sector[i] = static_cast<std::uint8_t>(1 + (seed * 131 + i * 7 + i / 256) % 255);
  return sector;
}

inline Bytes readWholeFile(const std::string& path) {
  // One read of the whole file, not a copy byte by byte (slow under the sanitizers).
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read " + path);
  return bytes;
}

inline void writeWholeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// An image of `sectors` sectors, sector k filled with sectorPattern(k).
inline Bytes patternedImage(std::size_t sectors) {
  Bytes image;
  for (std::size_t k = 0; k < sectors; ++k) {
    const SectorBytes sector = sectorPattern(static_cast<std::uint32_t>(k));
    image.insert(image.end(), sector.begin(), sector.end());
  }
  return image;
}

inline SectorBytes sectorOf(const Bytes& image, std::size_t k) {
  SectorBytes sector{};
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(k * kSectorSize), kSectorSize, sector.begin());
  return sector;
}

// Runs argv[0] (looked up in PATH) with the given arguments, no shell involved;
// returns its exit status (-1 when it could not run or was killed) and its
// standard output and error, together, in `output`.
inline int runCommand(const std::vector<std::string>& argv, std::string& output) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  output.clear();
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vastrel::testing
