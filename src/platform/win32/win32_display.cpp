// SPDX-License-Identifier: GPL-3.0-or-later
// The window back end on Windows. A window of its own class with a fixed
// 640 x 400 client area; the screen image is a 32-bit DIB section into which
// only changed cells are rendered, and only their rectangles are repainted.
// Keys come from WM_CHAR (typing keys) and WM_KEYDOWN (keys that type
// nothing); the close control is a key; the pointer is read when asked for.
#include "platform/win32/win32_display.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <utility>

#include "core/cp437.h"
#include "platform/common/input_rules.h"
#include "platform/common/render.h"
#include "platform/common/window_scale.h"
#include "platform/win32/win32_messages.h"

namespace vastrel {

namespace win32_input {

namespace {}  // namespace

std::optional<Key> keyOfCharacter(std::uint32_t codeUnit) {
  for (const Key control : {kEnterKey, kEscapeKey, kBackspaceKey, kTabKey}) {
    if (codeUnit == static_cast<unsigned char>(control.character())) return control;
  }
  if (codeUnit >= 0xD800 && codeUnit <= 0xDFFF) return std::nullopt;  // half of a pair: not in code page 437
  if (const auto code = unicodeToCp437(static_cast<char32_t>(codeUnit))) return Key::typed(static_cast<char>(*code));
  return std::nullopt;
}

std::optional<Key> keyOfKeyDown(std::uint32_t virtualKey, std::uint32_t keyData) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_PROCESSKEY:  // a key the input method takes
    case VK_PACKET:      // a character sent without a key; its WM_CHAR follows
      return std::nullopt;
    default:
      break;
  }
  const auto scanCode = static_cast<char>((keyData >> 16) & 0xFF);
  if (scanCode == 0) return std::nullopt;
  return Key::extended(scanCode);
}

int repeatCount(std::uint32_t keyData) {
  const int count = static_cast<int>(keyData & 0xFFFF);
  return count < 1 ? 1 : count;
}

PointerState pointerOf(int x, int y, bool overOwnWindow, bool active, int buttons) {
  if (!overOwnWindow || !active || !onScreen(x, y)) return PointerState{};
  return PointerState{x, y, buttons};
}

bool onScreen(int x, int y) { return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight; }

}  // namespace win32_input

namespace {

// The console control events: 0 none, 1 one arrived, 2 the program is ending
// because of it. The handler runs on a thread of the system's own.
std::atomic<int> g_consoleEnd{0};
HANDLE g_consoleWake = nullptr;  // set by the handler: wakes a wait for input

// At a screen or input call: once an event has arrived the program is to
// end, with the exit code that Windows gives a process ended by such an event.
bool consoleEnded() {
  int arrived = 1;
  g_consoleEnd.compare_exchange_strong(arrived, 2);
  return g_consoleEnd.load() == 2;
}

// What a wait for input also waits on.
DWORD wakeCount() { return g_consoleWake != nullptr ? 1 : 0; }

constexpr wchar_t kWindowClass[] = L"VastrelTextScreen";
// The icon resource that both programs carry (packaging/windows/manifest.rc.in).
constexpr int kIconResource = 1;

// UTF-8 as Windows takes its texts.
std::wstring wideOf(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}
// A normal window that can be resized and maximised.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr std::uint32_t kAltDown = 1u << 29;  // context code of a key message

}  // namespace

namespace win32_input {

bool onConsoleEvent(std::uint32_t event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return false;  // the events of services
  }
  // Asked twice: the program is stuck somewhere.
  if (g_consoleEnd.exchange(1) != 0) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  if (g_consoleWake != nullptr) ::SetEvent(g_consoleWake);
  // After a closed console Windows ends the process as soon as the handler
  // returns (or after a few seconds): wait here until the program has ended
  // on its own at its next screen or input call.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return true;
}

}  // namespace win32_input

namespace {

BOOL WINAPI consoleHandler(DWORD event) { return win32_input::onConsoleEvent(event) ? TRUE : FALSE; }

class Win32Display : public Display {
 public:
  Win32Display() = default;
  Win32Display(const Win32Display&) = delete;
  Win32Display& operator=(const Win32Display&) = delete;

  ~Win32Display() override {
    if (window_ != nullptr) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
    if (memory_ != nullptr) {
      if (previousBitmap_ != nullptr) ::SelectObject(memory_, previousBitmap_);
      ::DeleteDC(memory_);
    }
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  }

  bool open(std::optional<Failure>& error, const std::string& title, int scale) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32Display::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // The program's icon resource, in the task bar and the caption.
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                          ::GetSystemMetrics(SM_CXSMICON),
                                                          ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail(error, "the window class cannot be registered");
    }

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = kScreenWidth;
    format.bmiHeader.biHeight = -kScreenHeight;  // top row first, as renderCell writes
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;  // 0x00RRGGBB per pixel, the palette's own form
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr || bits == nullptr) return fail(error, "the screen image cannot be made");
    pixels_ = std::span<std::uint32_t>(static_cast<std::uint32_t*>(bits),
                                       static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (std::uint32_t& pixel : pixels_) pixel = kPalette[0];
    memory_ = ::CreateCompatibleDC(nullptr);
    if (memory_ == nullptr) return fail(error, "the screen image cannot be drawn");
    previousBitmap_ = ::SelectObject(memory_, bitmap_);

    // The scale it opens at: given, or what suits the work area (in physical
    // pixels: the program is aware of each monitor's DPI).
    if (scale < kLeastScale) {
      RECT work{};
      scale = ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) != 0
                  ? startScale(work.right - work.left, work.bottom - work.top)
                  : kLeastScale;
    }
    scale = std::clamp(scale, kLeastScale, kMostScale);
    RECT frame{0, 0, kScreenWidth * scale, kScreenHeight * scale};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    const std::wstring caption = wideOf(title);
    if (::CreateWindowExW(0, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                          this) == nullptr) {
      window_ = nullptr;
      // The caller says that the window cannot be opened; the system says why.
      return fail(error, nullptr);
    }
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
    ::UpdateWindow(window_);
    pumpMessages();
    return true;
  }

  HWND window() const { return window_; }

  std::optional<int> endRequest() override {
    if (consoleEnded()) return static_cast<int>(STATUS_CONTROL_C_EXIT);
    return std::nullopt;
  }

  void show(const Grid& grid) override {
    if (consoleEnded()) return;
    ::GdiFlush();  // GDI is done with the image before it is written
    for (int row = 1; row <= kRows; ++row) {
      int runStart = 0;  // first column of a run of changed cells, 0 for none
      for (int column = 1; column <= kColumns + 1; ++column) {
        bool changed = false;
        if (column <= kColumns) {
          const std::size_t at = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
          changed = !everShown_ || !(grid[at] == shown_[at]);
          if (changed) renderCell(grid, row, column, pixels_);
        }
        if (changed && runStart == 0) runStart = column;
        if (!changed && runStart != 0) {
          const int k = place_.scale;
          const RECT cells{place_.left + (runStart - 1) * kCellWidth * k, place_.top + (row - 1) * kCellHeight * k,
                           place_.left + (column - 1) * kCellWidth * k, place_.top + row * kCellHeight * k};
          ::InvalidateRect(window_, &cells, FALSE);
          runStart = 0;
        }
      }
    }
    shown_ = grid;
    everShown_ = true;
    ::UpdateWindow(window_);  // paint the invalidated cells now
  }

  void gatherInput(KeyQueue& keys) override {
    if (consoleEnded()) return;
    pumpMessages();
    arrived_.handOver(keys);
  }

  PointerState pointer() override {
    if (consoleEnded()) return PointerState{};
    pumpMessages();
    // A press that was released again since the last look still counts once,
    // so that no click is lost between two polls.
    const int buttons = buttons_.look();
    POINT at{};
    if (::GetCursorPos(&at) == 0) return PointerState{};
    const bool overOwnWindow = ::WindowFromPoint(at) == window_;
    if (::ScreenToClient(window_, &at) == 0) return PointerState{};
    const PointerState onScreen = place_.toScreen(at.x, at.y, buttons);
    return win32_input::pointerOf(onScreen.x, onScreen.y, overOwnWindow, ::GetForegroundWindow() == window_, buttons);
  }

  void pause(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      if (consoleEnded()) return;
      pumpMessages();
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return;
      ::MsgWaitForMultipleObjectsEx(wakeCount(), &g_consoleWake, static_cast<DWORD>(left), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
  }

  void waitForInput() override { waitAtMost(INFINITE); }
  void waitForInputAtMost(int milliseconds) override { waitAtMost(static_cast<DWORD>(std::max(milliseconds, 0))); }

 private:
  // No timer but `limit`: a message (WM_PAINT of an uncovered window
  // included) or a console control event ends the wait.
  void waitAtMost(DWORD limit) {
    if (consoleEnded()) return;
    pumpMessages();
    if (!arrived_.empty()) return;
    ::MsgWaitForMultipleObjectsEx(wakeCount(), &g_consoleWake, limit, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    pumpMessages();
  }

  // What failed (nullptr: the window itself) and the system's error.
  static bool fail(std::optional<Failure>& error, const char* what) {
    error = Failure(Failed::kWindow, static_cast<std::uint32_t>(::GetLastError())).saying(what != nullptr ? what : "");
    return false;
  }

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Win32Display*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->window_ = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Display*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
  }

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto keyData = static_cast<std::uint32_t>(lParam);
    switch (message) {
      case WM_CHAR:
        if (auto key = win32_input::keyOfCharacter(static_cast<std::uint32_t>(wParam))) {
          pushKey(*key, win32_input::repeatCount(keyData));
        }
        return 0;
      case WM_SYSKEYDOWN:
        // With Alt held the system's keys (Alt+F4, Alt+Space) keep their
        // meaning; F10 alone arrives here too and is a key like F9.
        if ((keyData & kAltDown) != 0) break;
        [[fallthrough]];
      case WM_KEYDOWN:
        if (!characterFollows()) {
          if (auto key = win32_input::keyOfKeyDown(static_cast<std::uint32_t>(wParam), keyData)) {
            pushKey(*key, win32_input::repeatCount(keyData));
          }
        }
        return 0;
      case WM_SYSCOMMAND:
        // Alt or F10 alone would enter the menu mode and take the next keys.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
        break;
      case WM_CLOSE:
        // The close control is a key; the window stays.
        arrived_.push(kCloseRequestKey);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        // Client coordinates; outside the drawing area only while captured.
        {
          const PointerState at =
              place_.toScreen(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), 0);
          buttons_.press(buttonBit(message), win32_input::onScreen(at.x, at.y));
        }
        ::SetCapture(window_);  // the release is seen wherever it happens
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        buttons_.release(buttonBit(message));
        if (buttons_.held() == 0) ::ReleaseCapture();
        return 0;
      case WM_CAPTURECHANGED:
        // Another window took the pointer: releases are no longer seen here.
        if (reinterpret_cast<HWND>(lParam) != window_) buttons_.releaseAll();
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          // Buttons released elsewhere are never reported to this window.
          buttons_.forget();
        }
        break;
      case WM_ERASEBKGND:
        return 1;  // the screen image covers the whole client area
      case WM_PAINT:
        paint();
        return 0;
      case WM_SIZE:
        // The largest whole scale that fits, centred: all of it drawn anew.
        place_ = placeScreen(LOWORD(lParam), HIWORD(lParam));
        ::InvalidateRect(window_, nullptr, FALSE);
        return 0;
      case WM_GETMINMAXINFO: {
        RECT least{0, 0, kScreenWidth, kScreenHeight};
        ::AdjustWindowRectEx(&least, kWindowStyle, FALSE, 0);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{least.right - least.left, least.bottom - least.top};
        return 0;
      }
      default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
  }

  // Whether the key message just dispatched typed a character: TranslateMessage
  // has then already queued its WM_CHAR (or WM_DEADCHAR).
  bool characterFollows() const {
    MSG next;
    return ::PeekMessageW(&next, window_, WM_CHAR, WM_DEADCHAR, PM_NOREMOVE) != 0;
  }

  static int buttonBit(UINT message) {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
        return 1;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
        return 2;
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        return 4;
      default:
        return 0;
    }
  }

  void pushKey(Key key, int count) {
    for (int i = 0; i < count; ++i) arrived_.push(key);
  }

  void paint() {
    PAINTSTRUCT paint;
    const HDC target = ::BeginPaint(window_, &paint);
    if (target != nullptr) {
      // The screen at its scale (each pixel a square: no smoothing), black
      // around it; the system clips both to the area that needs painting.
      RECT client{};
      ::GetClientRect(window_, &client);
      const int width = kScreenWidth * place_.scale, height = kScreenHeight * place_.scale;
      const auto black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
      const RECT borders[] = {{0, 0, client.right, place_.top},
                              {0, place_.top + height, client.right, client.bottom},
                              {0, place_.top, place_.left, place_.top + height},
                              {place_.left + width, place_.top, client.right, place_.top + height}};
      for (const RECT& border : borders) {
        if (border.right > border.left && border.bottom > border.top) ::FillRect(target, &border, black);
      }
      ::SetStretchBltMode(target, COLORONCOLOR);
      ::StretchBlt(target, place_.left, place_.top, width, height, memory_, 0, 0, kScreenWidth, kScreenHeight, SRCCOPY);
    }
    ::EndPaint(window_, &paint);
  }

  void pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  HWND window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC memory_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  std::span<std::uint32_t> pixels_;
  Grid shown_{};
  bool everShown_ = false;
  ArrivingKeys arrived_;
  PointerButtons buttons_;
  ScreenPlace place_;
};

}  // namespace

Result<std::unique_ptr<Display>> openWin32Display(const std::string& title, int scale) {
  auto display = std::make_unique<Win32Display>();
  std::optional<Failure> failure;
  if (!display->open(failure, title, scale)) return *failure;
  return std::unique_ptr<Display>(std::move(display));
}

void handleConsoleEndEvents() {
  if (g_consoleWake == nullptr) g_consoleWake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(&consoleHandler, TRUE);
}

void* win32WindowOf(Display& display) {
  auto* own = dynamic_cast<Win32Display*>(&display);
  return own == nullptr ? nullptr : own->window();
}

}  // namespace vastrel
