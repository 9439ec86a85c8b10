// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Windows: the directory and every folder above
// it opened once and held (a link or junction in any of them refused),
// CreateFileA(CREATE_NEW) in it for every file first, then WriteFile,
// FlushFileBuffers and CloseHandle for each.
#include "platform/win32/win32_export.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// How long the root of a path is, the part that names no folder of its own:
// "\\?\C:\" or "\\.\NAME\", "\\server\share\", "C:\" or "C:", "\", or nothing.
std::size_t rootLength(const std::string& path) {
  const auto afterPart = [&](std::size_t from) {
    std::size_t at = from;
    while (at < path.size() && !isSeparator(path[at])) ++at;
    return at < path.size() ? at + 1 : at;
  };
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      isSeparator(path[3]))
    return afterPart(4);
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return afterPart(afterPart(2));
  if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
  if (!path.empty() && isSeparator(path[0])) return 1;
  return 0;
}

class Win32NewFiles : public NewFileSystem {
 public:
  Win32NewFiles() = default;
  Win32NewFiles(const Win32NewFiles&) = delete;
  Win32NewFiles& operator=(const Win32NewFiles&) = delete;
  ~Win32NewFiles() override {
    for (const HANDLE folder : held_) ::CloseHandle(folder);
  }

  std::string pathIn(const std::string& directory, const std::string& name) const override {
    if (directory.empty()) return name;
    const char last = directory.back();
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
  }

  // Each folder of the path from its root down to the directory itself, by
  // its own entry (a link or junction is not followed but refused), held
  // without FILE_SHARE_DELETE until the files are written, so that none of
  // them can be renamed or replaced by a link meanwhile.
  Result<void> openDirectory(const std::string& directory) override {
    directory_ = directory;
    std::string path = directory.empty() ? "." : directory;
    const std::size_t root = rootLength(path);
    // Without its trailing separators: "link\\" would be followed to where it points.
    while (path.size() > std::max<std::size_t>(root, 1) && isSeparator(path.back())) path.pop_back();
    std::size_t lastStart = path.size();
    while (lastStart > root && !isSeparator(path[lastStart - 1])) --lastStart;
    const std::string last = path.substr(lastStart);
    if ((last == "." || last == "..") && lastStart > 0) return Failure(Failed::kDotLast);
    for (std::size_t at = root; at < path.size();) {
      while (at < path.size() && isSeparator(path[at])) ++at;
      std::size_t end = at;
      while (end < path.size() && !isSeparator(path[end])) ++end;
      if (end == at) break;
      const std::string prefix = path.substr(0, end);
      const HANDLE folder = ::CreateFileA(prefix.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      BY_HANDLE_FILE_INFORMATION info{};
      if (folder == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(folder, &info) == 0) {
        const Failure failed(Failed::kFolder, static_cast<std::uint32_t>(::GetLastError()));
        if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
        return failed;
      }
      held_.push_back(folder);
      // Wine reports a link in the attributes of its name only.
      DWORD attributes = info.dwFileAttributes;
      if (const DWORD named = ::GetFileAttributesA(prefix.c_str()); named != INVALID_FILE_ATTRIBUTES)
        attributes |= named;
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Failure(Failed::kLink).about(end < path.size() ? prefix : std::string());
      }
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Failure(Failed::kFolder, ERROR_DIRECTORY);
      at = end;
    }
    return {};
  }

  Result<void> create(const std::string& name) override {
    const HANDLE handle = ::CreateFileA(pathIn(directory_, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      const bool exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
      return Failure(exists ? Failed::kExists : Failed::kCreate, static_cast<std::uint32_t>(code));
    }
    handles_.push_back(handle);
    return {};
  }

  Result<void> write(std::size_t index, const Sector& bytes) override {
    DWORD moved = 0;
    if (::WriteFile(handles_[index], bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr) != 0 &&
        moved == bytes.size() && ::FlushFileBuffers(handles_[index]) != 0) {
      return {};
    }
    return Failure(Failed::kFileWrite, static_cast<std::uint32_t>(::GetLastError()));
  }

  Result<void> close(std::size_t index) override {
    if (::CloseHandle(handles_[index]) != 0) return {};
    return Failure(Failed::kFileWrite, static_cast<std::uint32_t>(::GetLastError()));
  }

  void remove(const std::string& name) override { ::DeleteFileA(pathIn(directory_, name).c_str()); }

  // Windows gets no flush of the directory: each file was flushed itself.
  void syncDirectory() override {}

 private:
  std::string directory_;
  std::vector<HANDLE> held_;  // the folders of the path, root first
  std::vector<HANDLE> handles_;
};

}  // namespace

std::unique_ptr<NewFileSystem> win32NewFiles() { return std::make_unique<Win32NewFiles>(); }

}  // namespace vastrel
