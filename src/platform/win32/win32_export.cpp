// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Windows: CreateFileA(CREATE_NEW) for every
// file first, then WriteFile, FlushFileBuffers and CloseHandle for each.
#include <windows.h>

#include "listing/export_files.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

class Win32NewFiles : public NewFileSystem {
 public:
  std::string pathIn(const std::string& directory, const std::string& name) const override {
    if (directory.empty()) return name;
    const char last = directory.back();
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
  }

  Created create(const std::string& path, std::string& reason) override {
    const HANDLE handle =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

  void remove(const std::string& path) override { ::DeleteFileA(path.c_str()); }

  // Windows gets no flush of the directory: each file was flushed itself.
  void syncDirectory(const std::string&) override {}

 private:
  std::vector<HANDLE> handles_;
};

}  // namespace

std::unique_ptr<NewFileSystem> platformNewFiles() { return std::make_unique<Win32NewFiles>(); }

}  // namespace vastrel
