// SPDX-License-Identifier: GPL-3.0-or-later
// The window back end on Windows: a native window with a 640 x 400 client
// area, the VGA glyphs drawn into a DIB section, keys and pointer from the
// window's messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/failure.h"
#include "screen/display.h"

namespace vastrel {

// Opens and shows the window with the given title at the given scale (1 to
// 8; 0: the scale that suits the work area, see window_scale.h). It can be
// resized; the screen is drawn at the largest whole scale that fits. The
// failure (kWindow: the system's error, and in words the step that failed
// where it was not the window itself) when it cannot be opened.
Result<std::unique_ptr<Display>> openWin32Display(const std::string& title, int scale = 0);

// The window (an HWND) of a display that openWin32Display made; null for any
// other display.
void* win32WindowOf(Display& display);

// Ctrl+C, Ctrl+Break and closing the console of a console program: each
// takes effect at the next screen or input call of the display, never
// between the disk writes of one step, and the program then ends with the
// exit code Windows gives for them (STATUS_CONTROL_C_EXIT). A second one
// while the first waits ends the process at once.
void handleConsoleEndEvents();

// How window messages become keys and pointer states.
namespace win32_input {

// WM_CHAR with one UTF-16 code unit: its code page 437 character, Enter (13),
// Esc (27), Backspace (8) and Tab (9) as themselves; nothing for any other
// control character, a surrogate or a character code page 437 lacks.
std::optional<Key> keyOfCharacter(std::uint32_t codeUnit);

// WM_KEYDOWN of a key after which no WM_CHAR came (a key that types nothing):
// the key of the scan code in bits 16-23 of the key data (the message's
// lParam); nothing for a pure modifier or lock key or a key without a scan code.
std::optional<Key> keyOfKeyDown(std::uint32_t virtualKey, std::uint32_t keyData);

// How many presses a key message stands for (its repeat count, at least 1).
int repeatCount(std::uint32_t keyData);

// The pointer at client pixel (x, y), with the buttons held or pressed since
// the last look: -1, -1, -1 outside the 640 x 400 client area, when another
// window lies over that point, or while the window is not the active one.
PointerState pointerOf(int x, int y, bool overOwnWindow, bool active, int buttons);

// Whether client pixel (x, y) lies on the 640 x 400 drawing area.
bool onScreen(int x, int y);

// The console control handler's work for one event (CTRL_C_EVENT and the
// like): true when it was taken, to end the program at its next call.
bool onConsoleEvent(std::uint32_t event);

}  // namespace win32_input
}  // namespace vastrel
