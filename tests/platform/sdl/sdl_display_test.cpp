// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL window back end without a real display: SDL's dummy video driver,
// with input made by pushing SDL events and the picture read back from the
// window's framebuffer.

#include "platform/sdl/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/render.h"
#include "program/window_title.h"
#include "support/key_notation.h"

namespace vastrel {
namespace {

class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowOpening opened = openSdlDisplay(windowTitle("/", {}));
    display_ = std::move(opened.display);
    ASSERT_NE(display_, nullptr) << opened.error;
    for (Uint32 id = 1; id < 10000 && window_ == nullptr; ++id) window_ = SDL_GetWindowFromID(id);
    ASSERT_NE(window_, nullptr);
    windowId_ = SDL_GetWindowID(window_);
  }

  void TearDown() override {
    display_.reset();
    SDL_Quit();  // each test starts from an uninitialised SDL
  }

  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  void keyDown(SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, Uint16 mod = 0, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId_;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    push(event);
  }

  void keyUp(SDL_Keycode sym) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.windowID = windowId_;
    event.key.state = SDL_RELEASED;
    event.key.keysym.sym = sym;
    push(event);
  }

  void text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId_;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    push(event);
  }

  void windowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId_;
    event.window.event = static_cast<Uint8>(what);
    push(event);
  }

  void quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    push(event);
  }

  void motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId_;
    event.motion.x = x;
    event.motion.y = y;
    push(event);
  }

  void button(Uint8 which, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId_;
    event.button.button = which;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    push(event);
  }

  std::vector<std::string> keys() {
    KeyQueue queue;
    display_->gatherInput(queue);
    return testing::notation(queue);
  }

  // What the window shows, as 0xRRGGBB.
  std::vector<std::uint32_t> windowPixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (surface == nullptr) return pixels;
    EXPECT_EQ(surface->w, kScreenWidth);
    EXPECT_EQ(surface->h, kScreenHeight);
    EXPECT_EQ(SDL_ConvertPixels(kScreenWidth, kScreenHeight, surface->format->format, surface->pixels, surface->pitch,
                                SDL_PIXELFORMAT_RGB888, pixels.data(), kScreenWidth * 4),
              0)
        << SDL_GetError();
    for (auto& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }

  void scribbleOverWindow() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));
  }

  std::unique_ptr<Display> display_;
  SDL_Window* window_ = nullptr;
  Uint32 windowId_ = 0;
};

TEST(SdlDisplayOpen, WithoutADisplayItSaysSoAndGivesNoDisplay) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const WindowOpening opened = openSdlDisplay(windowTitle("/", {}));
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(opened.display, nullptr);
  const std::string& error = opened.error;
  EXPECT_EQ(error.rfind("no display: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("no display: ").size()) << "the cause is named";
  SDL_Quit();
}

const std::string kUp = "\xffH", kDown = "\xffP", kLeft = "\xffK", kRight = "\xffM";
const std::string kClose = "\xffk";

struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  Uint16 mod;
  std::string expected;  // empty: the key gives nothing
};

TEST_F(SdlDisplayTest, KeysThatTypeNoCharacter) {
  const KeyCase cases[] = {
      {"up", SDLK_UP, SDL_SCANCODE_UP, 0, kUp},
      {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0, kDown},
      {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, kLeft},
      {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, kRight},
      {"home", SDLK_HOME, SDL_SCANCODE_HOME, 0, "\xff\x47"},
      {"end", SDLK_END, SDL_SCANCODE_END, 0, "\xff\x4f"},
      {"page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, "\xff\x49"},
      {"page down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, "\xff\x51"},
      {"insert", SDLK_INSERT, SDL_SCANCODE_INSERT, 0, "\xff\x52"},
      {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0, "\xff\x53"},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, "\xff\x3b"},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, 0, "\xff\x44"},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, 0, "\xff\x85"},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, 0, "\xff\x86"},
      {"up with shift", SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT, kUp},
      {"keypad 8, num lock off", SDLK_KP_8, SDL_SCANCODE_KP_8, 0, kUp},
      {"keypad 4, num lock off", SDLK_KP_4, SDL_SCANCODE_KP_4, 0, kLeft},
      {"keypad 8, num lock on (types 8)", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, ""},
      {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, "\r"},
      {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, "\r"},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, "\x1b"},
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, "\b"},
      {"tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, "\t"},
      {"left shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, ""},
      {"right control alone", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, ""},
      {"alt alone", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, ""},
      {"caps lock alone", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0, ""},
      {"letter key (its text event types it)", SDLK_a, SDL_SCANCODE_A, 0, ""},
      {"space key (its text event types it)", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, ""},
  };
  for (const KeyCase& c : cases) {
    keyDown(c.sym, c.scancode, c.mod);
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(keys(), expected) << c.name;
  }
}

struct TypedCase {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  Uint16 mod;
  const char* utf8;
  std::string expected;
};

// SDL reports a typing key twice, as a key press and as its text; the
// program must see it once.
TEST_F(SdlDisplayTest, TypingKeysGiveTheirCodePage437CharacterOnce) {
  const TypedCase cases[] = {
      {"a", SDLK_a, SDL_SCANCODE_A, 0, "a", "a"},
      {"shift a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", "A"},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, " ", " "},
      {"j", SDLK_j, SDL_SCANCODE_J, 0, "j", "j"},
      {"digit", SDLK_7, SDL_SCANCODE_7, 0, "7", "7"},
      {"keypad digit, num lock on", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NUM, "3", "3"},
      {"e acute", SDLK_e, SDL_SCANCODE_E, 0, "\xc3\xa9", "\x82"},
      {"sharp s", SDLK_s, SDL_SCANCODE_S, 0, "\xc3\x9f", "\xe1"},
      {"pound sign", SDLK_3, SDL_SCANCODE_3, KMOD_LSHIFT, "\xc2\xa3", "\x9c"},
      {"no-break space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_RALT, "\xc2\xa0", "\xff"},
      {"euro sign (not in code page 437)", SDLK_e, SDL_SCANCODE_E, KMOD_RALT, "\xe2\x82\xac", ""},
  };
  for (const TypedCase& c : cases) {
    keyDown(c.sym, c.scancode, c.mod);
    text(c.utf8);
    keyUp(c.sym);
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(keys(), expected) << c.name;
  }
}

TEST_F(SdlDisplayTest, KeysKeepTheirOrderAndRepeatsCount) {
  keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN);
  keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, 0, true);
  keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, 0, true);
  keyUp(SDLK_DOWN);
  text("xy");  // two characters in one text event
  keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(keys(), (std::vector<std::string>{kDown, kDown, kDown, "x", "y", "\r"}));
  EXPECT_EQ(keys(), std::vector<std::string>{}) << "keys are handed over once";
}

TEST_F(SdlDisplayTest, TheCloseControlIsOneCloseRequestAndTheWindowStays) {
  display_->show(Grid{});  // the first frame maps the window
  ASSERT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN, 0u);
  windowEvent(SDL_WINDOWEVENT_CLOSE);
  quit();  // what SDL may send after the close event of its last window
  EXPECT_EQ(keys(), std::vector<std::string>{kClose});
  ASSERT_EQ(SDL_GetWindowFromID(windowId_), window_);
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN, 0u);
  keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keys(), std::vector<std::string>{"\x1b"}) << "the display still works";

  quit();  // a quit request of the session on its own
  EXPECT_EQ(keys(), std::vector<std::string>{kClose});
}

// The program looks at the pointer just before it shows its first frame: the
// window appears with that frame, not as an empty area before it.
TEST_F(SdlDisplayTest, TheWindowAppearsWithItsFirstFrameNotWithALookForInput) {
  KeyQueue keys;
  display_->gatherInput(keys);
  (void)display_->pointer();
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN, 0u);
  display_->show(Grid{});
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN, 0u);
}

TEST_F(SdlDisplayTest, PointerInPixelsWithTheButtonMask) {
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  windowEvent(SDL_WINDOWEVENT_ENTER);
  motion(100, 50);
  EXPECT_EQ(display_->pointer(), (PointerState{100, 50, 0}));
  button(SDL_BUTTON_LEFT, true, 101, 52);
  EXPECT_EQ(display_->pointer(), (PointerState{101, 52, 1}));
  button(SDL_BUTTON_RIGHT, true, 101, 52);
  EXPECT_EQ(display_->pointer(), (PointerState{101, 52, 3}));
  button(SDL_BUTTON_MIDDLE, true, 101, 52);
  EXPECT_EQ(display_->pointer(), (PointerState{101, 52, 7}));
  button(SDL_BUTTON_LEFT, false, 101, 52);
  EXPECT_EQ(display_->pointer(), (PointerState{101, 52, 6}));
  button(SDL_BUTTON_RIGHT, false, 101, 52);
  button(SDL_BUTTON_MIDDLE, false, 101, 52);
  motion(639, 399);
  EXPECT_EQ(display_->pointer(), (PointerState{639, 399, 0}));
  motion(0, 0);
  EXPECT_EQ(display_->pointer(), (PointerState{0, 0, 0}));
}

// A click can be over between two polls; the program must still see it.
TEST_F(SdlDisplayTest, AClickBetweenTwoLooksIsSeenOnce) {
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  windowEvent(SDL_WINDOWEVENT_ENTER);
  motion(300, 200);
  EXPECT_EQ(display_->pointer(), (PointerState{300, 200, 0}));
  button(SDL_BUTTON_RIGHT, true, 300, 200);
  button(SDL_BUTTON_RIGHT, false, 300, 200);
  EXPECT_EQ(display_->pointer(), (PointerState{300, 200, 2})) << "the short click";
  EXPECT_EQ(display_->pointer(), (PointerState{300, 200, 0})) << "released by now";

  button(SDL_BUTTON_LEFT, true, 300, 200);
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(display_->pointer(), (PointerState{300, 200, 0})) << "a press before losing focus does not linger";
}

TEST_F(SdlDisplayTest, NoPointerOutsideTheDrawingAreaOrWithoutFocus) {
  const PointerState none{-1, -1, -1};
  EXPECT_EQ(display_->pointer(), none) << "nothing known yet";

  windowEvent(SDL_WINDOWEVENT_ENTER);
  motion(200, 100);
  EXPECT_EQ(display_->pointer(), none) << "the window is not the active one";

  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(display_->pointer(), (PointerState{200, 100, 0}));

  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(display_->pointer(), none) << "focus lost";

  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  windowEvent(SDL_WINDOWEVENT_LEAVE);
  EXPECT_EQ(display_->pointer(), none) << "pointer left the window";

  windowEvent(SDL_WINDOWEVENT_ENTER);
  for (const auto& [x, y] : {std::pair{640, 10}, {10, 400}, {-1, 10}, {10, -1}}) {
    button(SDL_BUTTON_LEFT, true, x, y);  // dragged out of the window with a button held
    EXPECT_EQ(display_->pointer(), none) << "at " << x << "," << y;
    button(SDL_BUTTON_LEFT, false, x, y);
  }
  motion(320, 200);
  EXPECT_EQ(display_->pointer(), (PointerState{320, 200, 0}));
}

// A burst of keys: the first 16 wait, the others are dropped as they
// arrive; once they are taken, keys count again.
TEST_F(SdlDisplayTest, AtMostSixteenKeysWait) {
  for (int i = 0; i < 40; ++i) text(i % 2 == 0 ? "a" : "b");
  keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  KeyQueue queue;
  display_->gatherInput(queue);
  ASSERT_EQ(queue.size(), 16u);
  EXPECT_EQ(queue.front(), Key::typed('a'));
  EXPECT_EQ(queue.back(), Key::typed('b'));
  keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  display_->gatherInput(queue);
  EXPECT_EQ(queue.size(), 16u) << "a key beyond the 16 waiting ones";
  queue.clear();
  keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  display_->gatherInput(queue);
  EXPECT_EQ(queue, (KeyQueue{kEscapeKey}));
}

// A press outside the drawing area dragged in and released on a button
// reads as no button at all; after every button is up, presses count again.
TEST_F(SdlDisplayTest, APressFromOutsideTheScreenActivatesNothing) {
  windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  windowEvent(SDL_WINDOWEVENT_ENTER);
  button(SDL_BUTTON_LEFT, true, 700, 50);
  motion(330, 90);
  EXPECT_EQ(display_->pointer(), (PointerState{330, 90, 0}));
  button(SDL_BUTTON_RIGHT, true, 330, 90);
  EXPECT_EQ(display_->pointer(), (PointerState{330, 90, 0})) << "another button during the drag";
  button(SDL_BUTTON_RIGHT, false, 330, 90);
  button(SDL_BUTTON_LEFT, false, 330, 90);
  EXPECT_EQ(display_->pointer(), (PointerState{330, 90, 0})) << "released on the screen";
  button(SDL_BUTTON_LEFT, true, 330, 90);
  EXPECT_EQ(display_->pointer(), (PointerState{330, 90, 1})) << "a press on the screen counts again";
  button(SDL_BUTTON_LEFT, false, 330, 90);
  button(SDL_BUTTON_MIDDLE, true, 10, 420);
  button(SDL_BUTTON_MIDDLE, false, 10, 390);
  EXPECT_EQ(display_->pointer(), (PointerState{10, 390, 0})) << "a quick click begun outside";
}

TEST_F(SdlDisplayTest, WaitingForInputKeepsTheEventItWaitedOn) {
  keyDown(SDLK_LEFT, SDL_SCANCODE_LEFT);
  display_->waitForInput();
  EXPECT_EQ(keys(), std::vector<std::string>{kLeft});
}

TEST_F(SdlDisplayTest, WaitingWithoutInputReturnsAfterABoundedTime) {
  const Uint64 start = SDL_GetTicks64();
  display_->waitForInput();
  EXPECT_LT(SDL_GetTicks64() - start, 2000u);
  EXPECT_EQ(keys(), std::vector<std::string>{});
}

Grid sampleGrid() {
  Grid grid{};
  for (int i = 0; i < kRows * kColumns; ++i) {
    grid[i] = Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 16),
                   static_cast<std::uint8_t>((i / 80) % 16)};
  }
  return grid;
}

std::vector<std::uint32_t> rendered(const Grid& grid) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  renderGrid(grid, pixels);
  return pixels;
}

TEST_F(SdlDisplayTest, ShowDrawsTheGridAndLaterOnlyItsChanges) {
  Grid grid = sampleGrid();
  display_->show(grid);
  ASSERT_EQ(windowPixels(), rendered(grid));

  // Changes in opposite corners and in the middle.
  grid[0] = Cell{'A', 0, 15};
  grid[kRows * kColumns - 1] = Cell{0xDB, 10, 0};
  grid[12 * kColumns + 40] = Cell{'z', 4, 15};
  display_->show(grid);
  EXPECT_EQ(windowPixels(), rendered(grid));

  // Back to a cell value shown two calls ago.
  grid[0] = sampleGrid()[0];
  display_->show(grid);
  EXPECT_EQ(windowPixels(), rendered(grid));
}

TEST_F(SdlDisplayTest, AnUnchangedGridSendsNothingButAnExposureRepaints) {
  const Grid grid = sampleGrid();
  display_->show(grid);
  KeyQueue queue;
  display_->gatherInput(queue);  // the window events of opening the window
  scribbleOverWindow();
  const std::vector<std::uint32_t> scribbled = windowPixels();
  ASSERT_NE(scribbled, rendered(grid));

  display_->show(grid);
  EXPECT_EQ(windowPixels(), scribbled) << "an unchanged grid must not be sent again";
  display_->gatherInput(queue);
  display_->pointer();
  display_->pause(1);
  EXPECT_EQ(windowPixels(), scribbled) << "polling alone sends nothing";

  windowEvent(SDL_WINDOWEVENT_EXPOSED);
  display_->gatherInput(queue);
  EXPECT_EQ(windowPixels(), rendered(grid)) << "an exposed window is repainted";
}

}  // namespace
}  // namespace vastrel
