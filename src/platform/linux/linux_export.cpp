// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Linux: the directory opened once with no
// link in any part of its path, openat(O_CREAT | O_EXCL | O_NOFOLLOW) in it
// for every file first, then write, fsync and close each, and fsync the
// directory.
#include "platform/linux/linux_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/no_link_open.h"
#include "platform/posix/write_all.h"

namespace vastrel {

namespace {

constexpr mode_t kFileMode = 0644;

class LinuxNewFiles : public NewFileSystem {
 public:
  LinuxNewFiles() = default;
  LinuxNewFiles(const LinuxNewFiles&) = delete;
  LinuxNewFiles& operator=(const LinuxNewFiles&) = delete;
  ~LinuxNewFiles() override {
    if (directory_ >= 0) ::close(directory_);
  }

  std::string pathIn(const std::string& directory, const std::string& name) const override {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
  }

  Result<void> openDirectory(const std::string& directory) override {
    // Without its trailing slashes: "link/" would be followed to where it points.
    std::string path = directory.empty() ? "." : directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if ((last == "." || last == "..") && slash != std::string::npos) return Failure(Failed::kDotLast);
    // O_PATH: creating files needs no right to list the directory.
    const NoLinkOpening opened = openWithoutLinks(path);
    if (opened.error == ELOOP) return Failure(Failed::kLink).about(opened.link != path ? opened.link : "");
    directory_ = opened.descriptor;
    struct stat info {};
    const int code = directory_ < 0                    ? opened.error
                     : ::fstat(directory_, &info) != 0 ? errno
                     : S_ISDIR(info.st_mode)           ? 0
                                                       : ENOTDIR;
    if (code == 0) return {};
    return Failure(Failed::kFolder, static_cast<std::uint32_t>(code));
  }

  Result<void> create(const std::string& name) override {
    int fd;
    do {
      fd = ::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int code = errno;
      return Failure(code == EEXIST ? Failed::kExists : Failed::kCreate, static_cast<std::uint32_t>(code));
    }
    fds_.push_back(fd);
    return {};
  }

  Result<void> write(std::size_t index, const Sector& bytes) override {
    if (writeAll(fds_[index], bytes.data(), bytes.size()) && ::fsync(fds_[index]) == 0) return {};
    return Failure(Failed::kFileWrite, static_cast<std::uint32_t>(errno));
  }

  Result<void> close(std::size_t index) override {
    if (::close(fds_[index]) == 0) return {};
    return Failure(Failed::kFileWrite, static_cast<std::uint32_t>(errno));
  }

  void remove(const std::string& name) override { ::unlinkat(directory_, name.c_str(), 0); }

  // The new names themselves reach stable storage with their directory.
  void syncDirectory() override {
    const int dir = ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

 private:
  int directory_ = -1;
  std::vector<int> fds_;
};

}  // namespace

std::unique_ptr<NewFileSystem> linuxNewFiles() { return std::make_unique<LinuxNewFiles>(); }

}  // namespace vastrel
