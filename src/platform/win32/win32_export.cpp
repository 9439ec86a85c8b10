// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Windows: the directory opened once and held
// (a link or junction refused), CreateFileA(CREATE_NEW) in it for every file
// first, then WriteFile, FlushFileBuffers and CloseHandle for each.
#include <windows.h>

#include "listing/export_files.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

class Win32NewFiles : public NewFileSystem {
 public:
  Win32NewFiles() = default;
  Win32NewFiles(const Win32NewFiles&) = delete;
  Win32NewFiles& operator=(const Win32NewFiles&) = delete;
  ~Win32NewFiles() override {
    if (held_ != INVALID_HANDLE_VALUE) ::CloseHandle(held_);
  }

  std::string pathIn(const std::string& directory, const std::string& name) const override {
    if (directory.empty()) return name;
    const char last = directory.back();
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
  }

  // The directory entry itself (a link or junction is not followed), held
  // without FILE_SHARE_DELETE until the files are written, so that it cannot
  // be renamed or replaced by a link meanwhile.
  Opened openDirectory(const std::string& directory, std::string& reason) override {
    directory_ = directory;
    // Without its trailing separators (but a drive's root keeps its own):
    // "link\\" would be followed to where it points.
    std::string path = directory.empty() ? "." : directory;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
      path.pop_back();
    held_ = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (held_ == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(held_, &info) == 0) {
      reason = systemMessage(::GetLastError());
      return Opened::kFailed;
    }
    // Wine reports a link in the attributes of its name only.
    DWORD attributes = info.dwFileAttributes;
    if (const DWORD named = ::GetFileAttributesA(path.c_str()); named != INVALID_FILE_ATTRIBUTES) attributes |= named;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Opened::kLink;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      reason = systemMessage(ERROR_DIRECTORY);
      return Opened::kFailed;
    }
    return Opened::kOpened;
  }

  Created create(const std::string& name, std::string& reason) override {
    const HANDLE handle = ::CreateFileA(pathIn(directory_, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      reason = systemMessage(code);
      return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? Created::kExists : Created::kFailed;
    }
    handles_.push_back(handle);
    return Created::kCreated;
  }

  bool write(std::size_t index, const Sector& bytes, std::string& reason) override {
    DWORD moved = 0;
    if (::WriteFile(handles_[index], bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr) != 0 &&
        moved == bytes.size() && ::FlushFileBuffers(handles_[index]) != 0) {
      return true;
    }
    reason = systemMessage(::GetLastError());
    return false;
  }

  bool close(std::size_t index, std::string& reason) override {
    if (::CloseHandle(handles_[index]) != 0) return true;
    reason = systemMessage(::GetLastError());
    return false;
  }

  void remove(const std::string& name) override { ::DeleteFileA(pathIn(directory_, name).c_str()); }

  // Windows gets no flush of the directory: each file was flushed itself.
  void syncDirectory() override {}

 private:
  std::string directory_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> handles_;
};

}  // namespace

std::unique_ptr<NewFileSystem> platformNewFiles() { return std::make_unique<Win32NewFiles>(); }

}  // namespace vastrel
