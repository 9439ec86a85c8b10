// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows window back end in a real window (under Wine with its own Xvfb
// in the test run): the window's shape, what it shows, the keys and close
// requests that its messages give, and the pointer.
#include "platform/win32/win32_display.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/render.h"
#include "program/window_title.h"
#include "screen/text_screen.h"
#include "support/key_notation.h"

namespace vastrel {
namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;

using Keys = std::vector<std::string>;

// One window for all the tests: under Wine without a window manager each
// window takes two seconds to go away. Every test starts with no keys
// waiting, no buttons held and the whole client area drawn from the image.
class Win32DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<std::unique_ptr<Display>> opened = openWin32Display(windowTitle("/\\:", {}));
    ASSERT_TRUE(opened) << opened.failure().words << " " << opened.failure().systemError;
    display_ = opened->release();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(display_, nullptr);
    window_ = static_cast<HWND>(win32WindowOf(*display_));
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(::IsWindow(window_), 0);
    ::SetForegroundWindow(window_);
    for (const UINT up : {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP}) post(up, 0, 0);
    gathered();
    display_->pointer();
    ::InvalidateRect(window_, nullptr, FALSE);
    ::UpdateWindow(window_);
  }

  // Keys that the display gathered from the messages sent so far.
  std::vector<std::string> gathered() {
    KeyQueue keys;
    display_->gatherInput(keys);
    return testing::notation(keys);
  }

  void post(UINT message, WPARAM wParam, LPARAM lParam) {
    ASSERT_NE(::PostMessageW(window_, message, wParam, lParam), 0);
  }

  // The client area as it stands on the screen, 0xRRGGBB per pixel.
  std::vector<std::uint32_t> screenPixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    const HDC windowDc = ::GetDC(window_);
    const HDC memory = ::CreateCompatibleDC(windowDc);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = kScreenWidth;
    format.bmiHeader.biHeight = -kScreenHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(windowDc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, kScreenWidth, kScreenHeight, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0xFFFFFF;
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window_, windowDc);
    return pixels;
  }

  // Pixels that differ from the grid as the renderer draws it.
  int differingPixels(const Grid& grid) {
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    renderGrid(grid, expected);
    const std::vector<std::uint32_t> actual = screenPixels();
    int differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) differing += actual[i] != expected[i];
    return differing;
  }

  // The window in front, and the cursor on client pixel (x, y).
  void pointAt(int x, int y) {
    ::SetForegroundWindow(window_);
    POINT at{x, y};
    ::ClientToScreen(window_, &at);
    ::SetCursorPos(at.x, at.y);
  }

  static Display* display_;
  HWND window_ = nullptr;
};

Display* Win32DisplayTest::display_ = nullptr;

Grid blankGrid() {
  Grid grid;
  grid.fill(Cell{' ', 0, 15});
  return grid;
}

void put(Grid& grid, int row, int column, std::string_view text, std::uint8_t foreground, std::uint8_t background) {
  for (const char c : text) {
    grid[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] =
        Cell{static_cast<std::uint8_t>(c), foreground, background};
    ++column;
  }
}

TEST_F(Win32DisplayTest, IsANormalWindowWithA640By400ClientAreaAndTheProgramsTitle) {
  RECT client{};
  ASSERT_NE(::GetClientRect(window_, &client), 0);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 400);
  wchar_t title[64] = {};
  ::GetWindowTextW(window_, title, 64);
  EXPECT_EQ(std::wstring(title), L"Vastrel MBR-Tool");
  EXPECT_NE(::IsWindowVisible(window_), 0);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_NE(style & WS_SYSMENU, 0u) << "no close control";
  EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
  EXPECT_NE(style & WS_THICKFRAME, 0u) << "not resizable";
  EXPECT_NE(style & WS_MAXIMIZEBOX, 0u) << "cannot be maximised";
  EXPECT_EQ(style & WS_POPUP, 0u);
  const auto extended = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
  EXPECT_EQ(extended & WS_EX_TOPMOST, 0u);
}

TEST_F(Win32DisplayTest, ShowsTheGridAsTheRendererDrawsIt) {
  Grid grid = blankGrid();
  put(grid, 1, 1, " Titel", 15, 4);
  put(grid, 4, 33, "Aktief ", 0, 10);
  put(grid, 25, 75, "\xb0\xb1\xb2\xdb\x01\x02", 12, 3);
  display_->show(grid);
  EXPECT_EQ(differingPixels(grid), 0);

  // Two cells change: both are redrawn and nothing else goes wrong.
  put(grid, 4, 33, "I", 4, 15);
  put(grid, 13, 80, "#", 15, 12);
  display_->show(grid);
  EXPECT_EQ(differingPixels(grid), 0);
}

TEST_F(Win32DisplayTest, RedrawsOnlyTheCellsThatChanged) {
  Grid grid = blankGrid();
  display_->show(grid);
  // Paint rows 2 and 3 over in magenta behind the display's back.
  const HDC windowDc = ::GetDC(window_);
  const HBRUSH magenta = ::CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
  const RECT rows2and3{0, 16, 640, 48};
  ::FillRect(windowDc, &rows2and3, magenta);
  ::DeleteObject(magenta);
  ::ReleaseDC(window_, windowDc);

  put(grid, 2, 10, "AB", 0, 15);
  display_->show(grid);
  const std::vector<std::uint32_t> pixels = screenPixels();
  std::vector<std::uint32_t> rendered(pixels.size());
  renderGrid(grid, rendered);
  const auto at = [](int x, int y) { return static_cast<std::size_t>(y) * kScreenWidth + x; };
  for (int y = 16; y < 32; ++y) {
    for (int x = 72; x < 88; ++x) ASSERT_EQ(pixels[at(x, y)], rendered[at(x, y)]) << "changed cell, pixel " << x;
  }
  EXPECT_EQ(pixels[at(71, 20)], kMagenta) << "the cell left of the change was redrawn";
  EXPECT_EQ(pixels[at(88, 20)], kMagenta) << "the cell right of the change was redrawn";
  EXPECT_EQ(pixels[at(76, 40)], kMagenta) << "the cell below the change was redrawn";
  EXPECT_EQ(pixels[at(0, 0)], rendered[at(0, 0)]) << "row 1 was never painted over";
}

TEST_F(Win32DisplayTest, CharacterMessagesBecomeKeys) {
  post(WM_CHAR, 'j', 1);
  post(WM_CHAR, 0x00E9, 1);  // e acute
  post(WM_CHAR, 13, 1);
  post(WM_CHAR, 27, 1);
  post(WM_CHAR, 1, 1);       // Ctrl+A: nothing
  post(WM_CHAR, 0x20AC, 1);  // the euro sign: nothing
  post(WM_CHAR, ' ', 1);
  EXPECT_EQ(gathered(), (Keys{"j", "\x82", "\r", "\x1b", " "}));
}

LPARAM keyDown(std::uint32_t scanCode, bool extended = false, std::uint32_t repeat = 1) {
  return static_cast<LPARAM>(repeat | (scanCode << 16) | (extended ? 1u << 24 : 0u));
}

TEST_F(Win32DisplayTest, KeysThatTypeNothingBecome255AndTheirScanCode) {
  post(WM_KEYDOWN, VK_UP, keyDown(0x48, true));
  post(WM_KEYDOWN, VK_DOWN, keyDown(0x50, true));
  post(WM_KEYDOWN, VK_LEFT, keyDown(0x4B, true));
  post(WM_KEYDOWN, VK_RIGHT, keyDown(0x4D, true));
  post(WM_KEYDOWN, VK_SHIFT, keyDown(0x2A));  // a pure modifier: nothing
  post(WM_SYSKEYDOWN, VK_F10, keyDown(0x44));
  post(WM_KEYDOWN, VK_DOWN, keyDown(0x50, true, 2));  // two presses in one message
  EXPECT_EQ(gathered(), (Keys{"\xffH", "\xffP", "\xffK", "\xffM",
                              "\xff"
                              "D",
                              "\xffP", "\xffP"}));
}

// A key that types a character gives that character only, not also an
// extended key: TranslateMessage makes its WM_CHAR.
TEST_F(Win32DisplayTest, AKeyThatTypesACharacterGivesOnlyTheCharacter) {
  post(WM_KEYDOWN, VK_SPACE, keyDown(0x39));
  post(WM_KEYUP, VK_SPACE, keyDown(0x39) | (LPARAM{3} << 30));
  post(WM_KEYDOWN, VK_RETURN, keyDown(0x1C));
  post(WM_KEYUP, VK_RETURN, keyDown(0x1C) | (LPARAM{3} << 30));
  EXPECT_EQ(gathered(), (Keys{" ", "\r"}));
}

TEST_F(Win32DisplayTest, TheCloseControlIsAKeyAndTheWindowStays) {
  // What the close control sends, and what Alt+F4 ends in.
  ::SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  post(WM_CLOSE, 0, 0);
  EXPECT_EQ(gathered(), (Keys{"\xffk", "\xffk"}));
  EXPECT_NE(::IsWindow(window_), 0);
  EXPECT_NE(::IsWindowVisible(window_), 0);
}

TEST_F(Win32DisplayTest, WaitingForAKeyEndsOnAKeyFromAnotherThread) {
  TextScreen screen(*display_);
  std::thread sender([window = window_] {
    ::Sleep(50);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  screen.waitForKey();
  sender.join();
  EXPECT_EQ(screen.pollKey(), kCloseRequestKey);
}

TEST_F(Win32DisplayTest, ThePointerIsInClientPixelsWithTheButtonsHeld) {
  pointAt(100, 50);
  EXPECT_EQ(display_->pointer(), (PointerState{100, 50, 0}));
  pointAt(639, 399);
  EXPECT_EQ(display_->pointer(), (PointerState{639, 399, 0}));

  pointAt(200, 300);
  post(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 300));
  EXPECT_EQ(display_->pointer(), (PointerState{200, 300, 2}));
  EXPECT_EQ(display_->pointer(), (PointerState{200, 300, 2})) << "held";
  post(WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(200, 300));
  EXPECT_EQ(display_->pointer(), (PointerState{200, 300, 6}));
  post(WM_RBUTTONUP, MK_MBUTTON, MAKELPARAM(200, 300));
  post(WM_MBUTTONUP, 0, MAKELPARAM(200, 300));
  EXPECT_EQ(display_->pointer(), (PointerState{200, 300, 0}));
}

TEST_F(Win32DisplayTest, AClickBetweenTwoLooksCountsOnce) {
  pointAt(320, 200);
  EXPECT_EQ(display_->pointer(), (PointerState{320, 200, 0}));
  post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(320, 200));
  post(WM_LBUTTONUP, 0, MAKELPARAM(320, 200));
  EXPECT_EQ(display_->pointer(), (PointerState{320, 200, 1})) << "the click";
  EXPECT_EQ(display_->pointer(), (PointerState{320, 200, 0})) << "released";
}

TEST_F(Win32DisplayTest, AtMostSixteenKeysWait) {
  for (int i = 0; i < 30; ++i) post(WM_CHAR, 'x', 1);
  post(WM_KEYDOWN, VK_DOWN, keyDown(0x50, true, 40));  // forty presses in one message
  EXPECT_EQ(gathered(), Keys(16, "x"));
  post(WM_CHAR, 'y', 1);
  EXPECT_EQ(gathered(), (Keys{"y"})) << "once taken, keys count again";
}

// A press that began outside the drawing area (seen while the window holds
// the capture) dragged in reads as no button until every button is up.
TEST_F(Win32DisplayTest, APressFromOutsideTheScreenActivatesNothing) {
  pointAt(300, 100);
  post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 100));
  EXPECT_EQ(display_->pointer(), (PointerState{300, 100, 1}));
  post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(700, 100));  // captured: outside
  EXPECT_EQ(display_->pointer(), (PointerState{300, 100, 0}));
  post(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(300, 100));
  EXPECT_EQ(display_->pointer(), (PointerState{300, 100, 0})) << "the right button is still down";
  post(WM_RBUTTONUP, 0, MAKELPARAM(300, 100));
  EXPECT_EQ(display_->pointer(), (PointerState{300, 100, 0}));
  post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 100));
  post(WM_LBUTTONUP, 0, MAKELPARAM(300, 100));
  EXPECT_EQ(display_->pointer(), (PointerState{300, 100, 1})) << "every button was up: a click counts again";
}

TEST_F(Win32DisplayTest, NoPointerOutsideTheClientArea) {
  pointAt(100, 50);
  ASSERT_EQ(display_->pointer(), (PointerState{100, 50, 0}));
  pointAt(100, -5);  // on the caption
  EXPECT_EQ(display_->pointer(), PointerState{});
  pointAt(-3, 50);
  EXPECT_EQ(display_->pointer(), PointerState{});
  pointAt(645, 50);
  EXPECT_EQ(display_->pointer(), PointerState{});
}

TEST_F(Win32DisplayTest, NoPointerWhileAnotherWindowIsActive) {
  RECT frame{};
  ASSERT_NE(::GetWindowRect(window_, &frame), 0);
  // Another program's window, away from this one, takes the focus.
  const HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                       frame.right + 20, frame.top, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  pointAt(100, 50);
  ASSERT_EQ(display_->pointer(), (PointerState{100, 50, 0}));
  ::SetForegroundWindow(other);
  EXPECT_EQ(display_->pointer(), PointerState{}) << "the cursor is still over the client area";
  ::SetForegroundWindow(window_);
  EXPECT_EQ(display_->pointer(), (PointerState{100, 50, 0}));
  ::DestroyWindow(other);
}

// Ctrl+C, Ctrl+Break or a closed console: the handler only takes note and
// wakes a wait, which returns; from then on the display asks the program to
// end with the exit code of an interrupted console program. Last: the
// display stays ending.
TEST_F(Win32DisplayTest, ZzConsoleControlEventsEndTheProgramAtTheNextCall) {
  handleConsoleEndEvents();
  EXPECT_FALSE(win32_input::onConsoleEvent(CTRL_LOGOFF_EVENT)) << "an event of services";
  EXPECT_EQ(gathered(), Keys{}) << "nothing pending yet";
  EXPECT_EQ(display_->endRequest(), std::nullopt);
  EXPECT_TRUE(win32_input::onConsoleEvent(CTRL_BREAK_EVENT));
  display_->waitForInput();
  ASSERT_TRUE(display_->endRequest().has_value()) << "the program is not asked to end";
  EXPECT_EQ(static_cast<DWORD>(*display_->endRequest()), STATUS_CONTROL_C_EXIT);
}

}  // namespace
}  // namespace vastrel
