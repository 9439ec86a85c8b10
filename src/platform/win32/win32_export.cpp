// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the exported sectors on Windows: CreateFileA(CREATE_NEW) for every
// file first, then WriteFile, FlushFileBuffers and CloseHandle for each.
#include <windows.h>

#include "driver/messages.h"
#include "listing/export_files.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
}

}  // namespace

bool writeNewFiles(const std::string& directory, const std::vector<ExportFile>& files,
                   std::vector<std::string>& written, std::string& error) {
  std::vector<std::string> paths;
  std::vector<HANDLE> handles;
  const auto removeCreated = [&] {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      ::CloseHandle(handles[i]);
      ::DeleteFileA(paths[i].c_str());
    }
  };
  for (const ExportFile& file : files) {
    const std::string path = joined(directory, file.name);
    const HANDLE handle =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                  ? fill(tr("'%s' exists already; nothing was written"), {path})
                  : fill(tr("cannot create '%s': %s"), {path, systemMessage(code)});
      removeCreated();
      return false;
    }
    paths.push_back(path);
    handles.push_back(handle);
  }
  bool ok = true;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    DWORD moved = 0;
    const auto failed = [&] {
      const DWORD code = ::GetLastError();
      error = fill(tr("cannot write '%s': %s"), {paths[i], systemMessage(code)});
      ok = false;
    };
    if (ok && !(::WriteFile(handles[i], files[i].bytes.data(), static_cast<DWORD>(files[i].bytes.size()), &moved,
                            nullptr) != 0 &&
                moved == files[i].bytes.size() && ::FlushFileBuffers(handles[i]) != 0)) {
      failed();
    }
    if (::CloseHandle(handles[i]) == 0 && ok) failed();
  }
  if (!ok) {
    for (const std::string& path : paths) ::DeleteFileA(path.c_str());
    return false;
  }
  written = paths;
  return true;
}

}  // namespace vastrel
