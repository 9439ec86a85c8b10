// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_messages.h"

#include <windows.h>

#include <string>

namespace vastrel {
namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool writeAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

void tell(MessageStream stream, std::string_view text) {
  const DWORD which = stream == MessageStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  if (const HANDLE handle = ::GetStdHandle(which); usable(handle) && writeAll(handle, text)) return;
  if (::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    const HANDLE console = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (usable(console)) {
      // The prompt of the console was printed already: start on a line of our own.
      const bool written = writeAll(console, "\r\n") && writeAll(console, text);
      ::CloseHandle(console);
      if (written) return;
    }
  }
  const std::string copy(text);
  ::MessageBoxA(nullptr, copy.c_str(), "vastrel",
                MB_OK | (stream == MessageStream::out ? MB_ICONINFORMATION : MB_ICONERROR));
}

std::string systemMessage(unsigned long code) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description = length == 0 ? "error " + std::to_string(code) : std::string(text, length);
  if (text != nullptr) ::LocalFree(text);
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                  description.back() == ' ' || description.back() == '.')) {
    description.pop_back();
  }
  return description;
}

}  // namespace vastrel
