// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Linux: open(O_CREAT | O_EXCL) for every
// file first, then write, fsync and close each, and fsync the directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "listing/export_files.h"

namespace vastrel {

namespace {

constexpr mode_t kFileMode = 0644;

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

class LinuxNewFiles : public NewFileSystem {
 public:
  std::string pathIn(const std::string& directory, const std::string& name) const override {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
  }

  Created create(const std::string& path, std::string& reason) override {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int code = errno;  // before the catalogue is read
      reason = std::strerror(code);
      return code == EEXIST ? Created::kExists : Created::kFailed;
    }
    fds_.push_back(fd);
    return Created::kCreated;
  }

  bool write(std::size_t index, const Sector& bytes, std::string& reason) override {
    if (writeAll(fds_[index], bytes) && ::fsync(fds_[index]) == 0) return true;
    reason = std::strerror(errno);
    return false;
  }

  bool close(std::size_t index, std::string& reason) override {
    if (::close(fds_[index]) == 0) return true;
    reason = std::strerror(errno);
    return false;
  }

  void remove(const std::string& path) override { ::unlink(path.c_str()); }

  // The new names themselves reach stable storage with their directory.
  void syncDirectory(const std::string& directory) override {
    const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

 private:
  std::vector<int> fds_;
};

}  // namespace

std::unique_ptr<NewFileSystem> platformNewFiles() { return std::make_unique<LinuxNewFiles>(); }

}  // namespace vastrel
