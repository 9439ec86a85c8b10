// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_actions.h"

#include <windows.h>

#include "core/escape_controls.h"
#include "core/messages.h"
#include "platform/common/system_clock.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace {

class Win32ActionDisk : public ActionDisk {
 public:
  explicit Win32ActionDisk(const std::string& path) : drives_({path}) {}
  RawDrives& drives() override { return drives_; }
  Clock& clock() override { return clock_; }

 private:
  Win32Drives drives_;
  SystemClock clock_;
};

}  // namespace

std::unique_ptr<ActionDisk> openWin32ActionDisk(const std::string& path, Accepts /*accepts*/) {
  return std::make_unique<Win32ActionDisk>(path);
}

std::optional<Sector> readWin32SectorFile(const std::string& path, std::string& error) {
  const std::string shown = escapeControls(path);
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = fill("cannot open '%s': %s", {shown, systemMessage(::GetLastError())});
    return std::nullopt;
  }
  std::optional<Sector> result;
  BY_HANDLE_FILE_INFORMATION info{};
  // Wine reports a link in the attributes of its name only.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
  Sector sector{};
  DWORD moved = 0;
  std::uint8_t extra = 0;
  DWORD more = 0;
  if (::GetFileInformationByHandle(file, &info) == 0) {
    error = fill("cannot open '%s': %s", {shown, systemMessage(::GetLastError())});
  } else if (((info.dwFileAttributes | attributes) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = fill("cannot use '%s': it is a symbolic link or junction", {shown});
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(file) != FILE_TYPE_DISK) {
    error = fill("'%s' is not a regular file", {shown});
  } else if (info.nFileSizeHigh != 0 || info.nFileSizeLow != kSectorSize) {
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    error = fill("'%s' holds %s bytes, not the 512 of one sector", {shown, std::to_string(size)});
  } else if (::ReadFile(file, sector.data(), kSectorSize, &moved, nullptr) == 0 || moved != kSectorSize ||
             (::ReadFile(file, &extra, 1, &more, nullptr) != 0 && more != 0)) {
    error = fill("cannot read the 512 bytes of '%s'", {shown});
  } else {
    result = sector;
  }
  ::CloseHandle(file);
  return result;
}

bool win32InputIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

int askWin32Key(std::string_view prompt) {
  tell(MessageStream::kError, prompt);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (::GetConsoleMode(input, &saved) == 0) return -1;
  ::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  char key = 0;
  DWORD read = 0;
  const bool got = ::ReadConsoleA(input, &key, 1, &read, nullptr) != 0 && read == 1;
  ::FlushConsoleInputBuffer(input);
  ::SetConsoleMode(input, saved);
  return got ? static_cast<unsigned char>(key) : -1;
}

}  // namespace vastrel
