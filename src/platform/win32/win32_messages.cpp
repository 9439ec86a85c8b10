// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_messages.h"

#include <windows.h>

#include <algorithm>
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
  const DWORD which = stream == MessageStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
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
                MB_OK | (stream == MessageStream::kOut ? MB_ICONINFORMATION : MB_ICONERROR));
}

std::string systemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string description;
  if (length > 0) {
    // The system's words in the system's language, passed on as UTF-8.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    description.resize(static_cast<std::size_t>(std::max(size, 0)));
    if (size > 0)
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), description.data(), size, nullptr, nullptr);
  }
  if (text != nullptr) ::LocalFree(text);
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                  description.back() == ' ' || description.back() == '.')) {
    description.pop_back();
  }
  return description.empty() ? "error " + std::to_string(code) : description;
}

}  // namespace vastrel
