// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Linux: open(O_CREAT | O_EXCL) for every
// file first, then write, fsync and close each, and fsync the directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/messages.h"
#include "listing/export_files.h"

namespace vastrel {

namespace {

constexpr mode_t kFileMode = 0644;

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool writeAll(int fd, const Sector& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

}  // namespace

bool writeNewFiles(const std::string& directory, const std::vector<ExportFile>& files,
                   std::vector<std::string>& written, std::string& error) {
  std::vector<std::string> paths;
  std::vector<int> fds;
  const auto removeCreated = [&] {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      ::close(fds[i]);
      ::unlink(paths[i].c_str());
    }
  };
  for (const ExportFile& file : files) {
    const std::string path = joined(directory, file.name);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int code = errno;  // before the catalogue is read
      error = code == EEXIST ? fill(tr("'%s' exists already; nothing was written"), {path})
                             : fill(tr("cannot create '%s': %s"), {path, std::strerror(code)});
      removeCreated();
      return false;
    }
    paths.push_back(path);
    fds.push_back(fd);
  }
  bool ok = true;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    const auto failed = [&] {
      const int code = errno;  // before the catalogue is read
      error = fill(tr("cannot write '%s': %s"), {paths[i], std::strerror(code)});
      ok = false;
    };
    if (ok && !(writeAll(fds[i], files[i].bytes) && ::fsync(fds[i]) == 0)) failed();
    if (::close(fds[i]) != 0 && ok) failed();
  }
  if (!ok) {
    for (const std::string& path : paths) ::unlink(path.c_str());
    return false;
  }
  // The new names themselves reach stable storage with their directory.
  const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  written = paths;
  return true;
}

}  // namespace vastrel
