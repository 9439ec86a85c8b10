// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_display.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "core/escape_controls.h"
#include "core/messages.h"
#include "core/utf8.h"
#include "platform/common/input_rules.h"
#include "platform/common/render.h"
#include "platform/common/window_icon.h"
#include "platform/common/window_scale.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/root_environment.h"
#include "platform/sdl/sdl_library.h"

namespace vastrel {
namespace {

// SDL finishes some things on timers of its own a little after the window
// system's event that started them (a change of focus is reported 200 ms late
// on X11, with no event of its own in between): for this long after the last
// data on the connection a wait on it ends by then, and after that it waits
// with no timeout.
constexpr Uint64 kSettleMilliseconds = 250;
// Upper bound of one wait for input through SDL alone (other window
// systems), which no signal can wake: a deferred signal takes effect by then.
constexpr int kSdlWaitMilliseconds = 1000;
// SDL is asked for events at least this often, even when the window system
// has none (it finishes focus changes and the like on timers of its own).
constexpr Uint64 kPumpMilliseconds = 20;

// The PC set-1 scan code of a key that types no character, if the program
// reports that key at all.
std::optional<char> scanCodeOf(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_UP:
      return kScanUp;
    case SDLK_DOWN:
      return kScanDown;
    case SDLK_LEFT:
      return kScanLeft;
    case SDLK_RIGHT:
      return kScanRight;
    case SDLK_HOME:
      return kScanHome;
    case SDLK_END:
      return kScanEnd;
    case SDLK_PAGEUP:
      return kScanPageUp;
    case SDLK_PAGEDOWN:
      return kScanPageDown;
    case SDLK_INSERT:
      return kScanInsert;
    case SDLK_DELETE:
      return kScanDelete;
    case SDLK_F1:
      return kScanF1;
    case SDLK_F2:
      return static_cast<char>(kScanF1 + 1);
    case SDLK_F3:
      return static_cast<char>(kScanF1 + 2);
    case SDLK_F4:
      return static_cast<char>(kScanF1 + 3);
    case SDLK_F5:
      return static_cast<char>(kScanF1 + 4);
    case SDLK_F6:
      return static_cast<char>(kScanF1 + 5);
    case SDLK_F7:
      return static_cast<char>(kScanF1 + 6);
    case SDLK_F8:
      return static_cast<char>(kScanF1 + 7);
    case SDLK_F9:
      return static_cast<char>(kScanF1 + 8);
    case SDLK_F10:
      return static_cast<char>(kScanF1 + 9);
    case SDLK_F11:
      return kScanF11;
    case SDLK_F12:
      return kScanF12;
    default:
      break;
  }
  // The keypad with Num Lock off types nothing and moves like the cursor
  // block; with Num Lock on its digits arrive as text.
  if ((key.mod & KMOD_NUM) == 0) {
    switch (key.scancode) {
      case SDL_SCANCODE_KP_8:
        return kScanUp;
      case SDL_SCANCODE_KP_2:
        return kScanDown;
      case SDL_SCANCODE_KP_4:
        return kScanLeft;
      case SDL_SCANCODE_KP_6:
        return kScanRight;
      case SDL_SCANCODE_KP_7:
        return kScanHome;
      case SDL_SCANCODE_KP_1:
        return kScanEnd;
      case SDL_SCANCODE_KP_9:
        return kScanPageUp;
      case SDL_SCANCODE_KP_3:
        return kScanPageDown;
      case SDL_SCANCODE_KP_0:
        return kScanInsert;
      case SDL_SCANCODE_KP_PERIOD:
        return kScanDelete;
      default:
        break;
    }
  }
  return std::nullopt;
}

// The key of a key press that SDL reports as a key only. Keys that type a
// printable character are left to the text event that follows them, so that
// no key is reported twice.
std::optional<Key> keyOfKeyDown(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return kEnterKey;
    case SDLK_ESCAPE:
      return kEscapeKey;
    case SDLK_BACKSPACE:
      return kBackspaceKey;
    case SDLK_TAB:
      return kTabKey;
    default:
      break;
  }
  if (const auto scanCode = scanCodeOf(key)) return Key::extended(*scanCode);
  return std::nullopt;
}

// Decodes UTF-8 text into code points; bad bytes give none, and a character
// cut off at the end of the text is dropped.
std::vector<char32_t> decodeUtf8(const char* text) {
  std::vector<char32_t> codePoints;
  for (std::string_view rest(text); !rest.empty();) {
    const Utf8Character character = decodeUtf8Character(rest);
    if (character.length == 0) break;
    if (character.codePoint) codePoints.push_back(*character.codePoint);
    rest.remove_prefix(character.length);
  }
  return codePoints;
}

class SdlDisplay : public Display {
 public:
  SdlDisplay(const SdlCalls& sdl, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : sdl_(sdl),
        window_(window),
        renderer_(renderer),
        texture_(texture),
        windowId_(sdl.GetWindowID(window)),
        pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, kPalette[0]) {
    sdl_.UpdateTexture(texture_, nullptr, pixels_.data(), kScreenWidth * 4);
    sdl_.StartTextInput();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl_.GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      x11Display_ = info.info.x11.display;
    }
#endif
  }

  // SDL itself stays initialised until the process ends: shutting its video
  // down unloads the X libraries while memory they allocated is still in use
  // by them, and the window is gone once it is destroyed anyway.
  ~SdlDisplay() override {
    removeEndSignals();
    sdl_.StopTextInput();
    sdl_.DestroyTexture(texture_);
    sdl_.DestroyRenderer(renderer_);
    sdl_.DestroyWindow(window_);
  }

  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  std::optional<int> endRequest() override { return endSignalStatus(); }

  void show(const Grid& grid) override {
    if (endRequest()) return;
    int top = kRows + 1, bottom = 0, left = kColumns + 1, right = 0;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
        if (everShown_ && grid[at] == shown_[at]) continue;
        renderCell(grid, row, column, pixels_);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, column);
        right = std::max(right, column);
      }
    }
    shown_ = grid;
    everShown_ = true;
    if (bottom == 0) return;  // nothing changed: nothing to send
    const SDL_Rect region{(left - 1) * kCellWidth, (top - 1) * kCellHeight, (right - left + 1) * kCellWidth,
                          (bottom - top + 1) * kCellHeight};
    const std::uint32_t* first = pixels_.data() + static_cast<std::size_t>(region.y) * kScreenWidth + region.x;
    sdl_.UpdateTexture(texture_, &region, first, kScreenWidth * 4);
    if (!mapped_ && drawsWhileHidden()) present();  // the frame is ready before the window is shown
    mapOnce();
    present();
  }

  void gatherInput(KeyQueue& keys) override {
    if (endRequest()) return;
    drainEvents();
    arrived_.handOver(keys);
  }

  PointerState pointer() override {
    if (endRequest()) return PointerState{};
    drainEvents();
    // A press that was released again since the last look still counts once,
    // so that no click is lost between two polls.
    const int buttons = buttons_.look();
    const PointerState at = place_.toScreen(x_, y_, buttons);
    if (!focused_ || !inside_ || !onScreen(at.x, at.y)) return PointerState{};
    return at;
  }

  void pause(int milliseconds) override {
    if (endRequest()) return;
    if (milliseconds > 0) sdl_.Delay(static_cast<Uint32>(milliseconds));
    lookDue_ = true;
  }

  // Blocks until the window system or a signal has something to say, with no
  // timer once SDL's own work is done. On X11 that is one poll of its
  // connection and of the signal pipe; elsewhere SDL waits, for at most
  // kSdlWaitMilliseconds, so that a deferred signal still takes effect. An
  // uncovered window is drawn again as soon as its expose event comes.
  void waitForInput() override { waitAtMost(-1); }
  void waitForInputAtMost(int milliseconds) override { waitAtMost(std::max(milliseconds, 0)); }

 private:
  // The wait of waitForInput, for at most `limit` milliseconds (-1: none).
  void waitAtMost(int limit) {
    if (endRequest()) return;
    mapOnce();
    sdl_.PumpEvents();
    lastPump_ = lastLook_ = sdl_.GetPerformanceCounter();
    pumpAfterFrame_ = false;
    SDL_Event event;
    bool handled = false;
    while (sdl_.PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      handle(event);
      handled = true;
    }
    if (!handled) {
      const int settle = settleLeft();
      const int timeout = limit < 0 ? settle : settle < 0 ? limit : std::min(settle, limit);
      if (!waitOnConnection(timeout) &&
          sdl_.WaitEventTimeout(&event, limit < 0 ? kSdlWaitMilliseconds : std::min(limit, kSdlWaitMilliseconds)) ==
              1) {
        handle(event);
      }
    }
    lookDue_ = true;
    drainEvents();
  }

  // The window is shown once its first frame is ready (or the program first
  // waits for input). A look for input shows nothing: the program looks at
  // the pointer just before it shows a frame. An X window keeps no pixels
  // while it is unmapped (SDL asks for no backing store), so the frame is
  // drawn again once the window is mapped: in between, for about a
  // millisecond, an X client sees the window unpainted.
  void mapOnce() {
    if (mapped_) return;
    mapped_ = true;
    sdl_.ShowWindow(window_);
  }

  // On X11 the first frame is drawn into the hidden window, so that SDL has
  // made its frame buffer and the scaled picture is at hand when the window
  // is mapped. Elsewhere nothing is drawn before the window is shown (a
  // Wayland surface must get no buffer before it has its role).
  bool drawsWhileHidden() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    return x11Display_ != nullptr;
#else
    return false;
#endif
  }

  // The screen at the largest whole scale that fits the window, centred,
  // black around it; each screen pixel a square of window pixels.
  void present() {
    pumpAfterFrame_ = true;
    int width = kScreenWidth, height = kScreenHeight;
    sdl_.GetRendererOutputSize(renderer_, &width, &height);
    place_ = placeScreen(width, height);
    const SDL_Rect target{place_.left, place_.top, kScreenWidth * place_.scale, kScreenHeight * place_.scale};
    sdl_.RenderClear(renderer_);
    sdl_.RenderCopy(renderer_, texture_, nullptr, &target);
    sdl_.RenderPresent(renderer_);
  }

  // Asking the window system for its events (SDL_PumpEvents) is the dearest
  // part of a poll pass: on X11 about 15 us of CPU after the pause, against
  // 1 us for the rest of the pass. A pass looks for input four times within a
  // few microseconds (after its pause, then in the next pollKey and pollMouse),
  // and while the user does nothing the window system has nothing to say. So
  // it is looked at once after each pause (or after a millisecond without
  // one), on X11 only by testing its connection for unread data, and SDL is
  // asked for events when there is some, after every frame (events may have
  // been read while it was sent), and at least every kPumpMilliseconds for
  // SDL's own timed work. What SDL has queued is always taken.
  void drainEvents() {
    const Uint64 now = sdl_.GetPerformanceCounter();
    const Uint64 perMillisecond = sdl_.GetPerformanceFrequency() / 1000;
    bool pump = now - lastPump_ >= kPumpMilliseconds * perMillisecond;
    if (!pump && (lookDue_ || now - lastLook_ >= perMillisecond)) {
      const bool windowSystemSpoke = windowSystemHasEvents();
      if (windowSystemSpoke) lastEventAt_ = now;
      pump = pumpAfterFrame_ || windowSystemSpoke;
      lastLook_ = now;
      lookDue_ = false;
    }
    if (pump) {
      sdl_.PumpEvents();
      lastPump_ = lastLook_ = now;
      lookDue_ = pumpAfterFrame_ = false;
    }
    SDL_Event event;
    while (sdl_.PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) handle(event);
  }

  // One poll of the X connection and the signal pipe, when SDL is on X11 and
  // Xlib holds no event that was read already; false when it cannot be used.
  bool waitOnConnection([[maybe_unused]] int timeout) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Display_ != nullptr) {
      if (QLength(x11Display_) > 0) return true;
      pollfd fds[2] = {{ConnectionNumber(x11Display_), POLLIN, 0}, { signalWakeDescriptor(), POLLIN, 0 }};
      ::poll(fds, 2, timeout);
      if (fds[0].revents != 0) lastEventAt_ = sdl_.GetPerformanceCounter();
      if (fds[1].revents != 0) drainSignalWake();
      return true;
    }
#endif
    return false;
  }

  // Milliseconds until SDL's timed work after the last event is done; -1
  // (no timeout) when it is.
  int settleLeft() const {
    const Uint64 elapsed = (sdl_.GetPerformanceCounter() - lastEventAt_) * 1000 / sdl_.GetPerformanceFrequency();
    return elapsed >= kSettleMilliseconds ? -1 : static_cast<int>(kSettleMilliseconds - elapsed);
  }

  static bool onScreen(int x, int y) { return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight; }

  bool windowSystemHasEvents() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Display_ != nullptr) {
      if (QLength(x11Display_) > 0) return true;
      pollfd connection{ConnectionNumber(x11Display_), POLLIN, 0};
      return ::poll(&connection, 1, 0) != 0;
    }
#endif
    return true;  // no cheap test: ask SDL
  }

  void handle(const SDL_Event& event) {
    lastEventAt_ = sdl_.GetPerformanceCounter();
    const bool followsClose = lastWasClose_;
    lastWasClose_ = false;
    switch (event.type) {
      case SDL_QUIT:
        // SDL follows a window's close event with a quit event; one close
        // request is one key.
        if (!followsClose) arrived_.push(kCloseRequestKey);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID == windowId_) handleWindowEvent(event.window);
        break;
      case SDL_KEYDOWN:
        if (event.key.windowID != windowId_ && event.key.windowID != 0) break;
        if (const auto key = keyOfKeyDown(event.key.keysym)) arrived_.push(*key);
        break;
      case SDL_TEXTINPUT:
        if (event.text.windowID != windowId_ && event.text.windowID != 0) break;
        for (const char32_t codePoint : decodeUtf8(event.text.text)) {
          if (const auto code = unicodeToCp437(codePoint)) {
            arrived_.push(Key::typed(static_cast<char>(*code)));
          }
        }
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.windowID != windowId_) break;
        x_ = event.motion.x;
        y_ = event.motion.y;
        inside_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != windowId_) break;
        x_ = event.button.x;
        y_ = event.button.y;
        inside_ = true;
        if (const int bit = buttonBit(event.button.button)) {
          if (event.type == SDL_MOUSEBUTTONDOWN) {
            const PointerState at = place_.toScreen(x_, y_, 0);
            buttons_.press(bit, onScreen(at.x, at.y));
          } else {
            buttons_.release(bit);
          }
        }
        break;
      default:
        break;
    }
  }

  void handleWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        arrived_.push(kCloseRequestKey);
        lastWasClose_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (everShown_) present();
        break;
      case SDL_WINDOWEVENT_ENTER:
        inside_ = true;
        break;
      case SDL_WINDOWEVENT_LEAVE:
        inside_ = false;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        // Buttons released elsewhere are never reported to this window.
        buttons_.forget();
        break;
      default:
        break;
    }
  }

  static int buttonBit(Uint8 button) {
    switch (button) {
      case SDL_BUTTON_LEFT:
        return 1;
      case SDL_BUTTON_RIGHT:
        return 2;
      case SDL_BUTTON_MIDDLE:
        return 4;
      default:
        return 0;
    }
  }

  const SdlCalls& sdl_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  Uint32 windowId_;
  std::vector<std::uint32_t> pixels_;
  Grid shown_{};
  bool everShown_ = false;
  bool mapped_ = false;
  ArrivingKeys arrived_;
  bool lastWasClose_ = false;
  bool focused_ = false;
  bool inside_ = false;
  int x_ = -1;  // in window pixels
  int y_ = -1;
  ScreenPlace place_;
  PointerButtons buttons_;
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* x11Display_ = nullptr;
#endif
  bool lookDue_ = true;
  bool pumpAfterFrame_ = true;
  Uint64 lastLook_ = 0;
  Uint64 lastPump_ = 0;
  Uint64 lastEventAt_ = 0;
};

// The window's class (X11 WM_CLASS, Wayland app id): the name the menu entry
// gives as StartupWMClass, so that the desktop shows the window under the
// entry's icon, for vastrel and vastrel-image alike.
constexpr char kWindowClass[] = "vastrel";

// The largest of the embedded icons: the window system scales it down.
void setWindowIcon(const SdlCalls& sdl, SDL_Window* window) {
  const WindowIcon& icon = kWindowIcons.back();
  SDL_Surface* surface = sdl.CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(icon.argb), icon.size, icon.size, 32,
                                                  icon.size * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  if (surface == nullptr) return;  // no icon: the window works without one
  sdl.SetWindowIcon(window, surface);
  sdl.FreeSurface(surface);
}

// True when the variable is set to something: an empty value names nothing,
// as X clients read an empty DISPLAY (DISPLAY= forces the terminal).
bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The window systems this session names, for SDL to try in turn; empty when
// it names none.
std::string namedVideoDrivers() {
  std::string drivers;
  if (named("DISPLAY")) drivers = "x11";
  if (named("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

}  // namespace

WindowOpening openSdlDisplay(const std::string& title, int scale) {
  WindowOpening opening;
  std::string& error = opening.error;
  // A window on the desktop, never the whole console (SDL_VIDEODRIVER in the
  // environment still chooses otherwise). Only the window systems that this
  // session names are tried, so that no other one speaks up on stderr. With
  // none, SDL is not even loaded.
  // As root, the Wayland socket kept is connected to here, after its checks.
  const WaylandSocketProblem wayland = connectKeptWaylandDisplay();
  const bool driverGiven = named("SDL_VIDEODRIVER");
  const std::string drivers = driverGiven ? std::string() : namedVideoDrivers();
  if (!driverGiven && drivers.empty()) {
    switch (wayland) {
      case WaylandSocketProblem::kNone:
        error = tr("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        break;
      case WaylandSocketProblem::kNotTheUsersSocket:
        error = tr("no display: the Wayland socket is not a socket of the invoking user's");
        break;
      case WaylandSocketProblem::kCannotConnect:
        error = tr("no display: the Wayland socket cannot be connected to");
        break;
      case WaylandSocketProblem::kPeerNotTheUser:
        error = tr("no display: the Wayland socket is served by another user than the invoking one");
        break;
    }
    return opening;
  }
  const Result<const SdlCalls*> calls = loadSdl();
  if (!calls) {
    error = fill(tr("%s cannot be loaded (Debian package %s): %s"),
                 {kSdlLibrary, kSdlPackage, escapeControls(calls.failure().words)});
    opening.libraryMissing = true;
    return opening;
  }
  const SdlCalls& sdl = **calls;
  // Signals keep their usual meaning (SDL would turn them into quit events),
  // and closing the window is only a request that the program reads.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Once the environment was rebuilt for root, the program's own choices win
  // over any other setting of the same hints.
  const SDL_HintPriority own = environmentRebuilt() ? SDL_HINT_OVERRIDE : SDL_HINT_NORMAL;
  if (!driverGiven) sdl.SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), own);
  // 640 x 400 pixels need no graphics card: drawing in memory starts faster
  // and takes a fraction of the memory of a software OpenGL stack.
  sdl.SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", own);
  sdl.SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", own);
  sdl.setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
  sdl.setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 1);
  sdl.SetHintWithPriority(SDL_HINT_APP_NAME, kWindowClass, own);
  if (sdl.Init(SDL_INIT_VIDEO) != 0) {
    error = fill(tr("no display: %s"), {escapeControls(sdl.GetError())});
    return opening;
  }
  // The scale it opens at: given, or what suits the usable desktop.
  if (scale < kLeastScale) {
    SDL_Rect desktop{0, 0, kScreenWidth, kScreenHeight};
    scale = sdl.GetDisplayUsableBounds(0, &desktop) == 0 ? startScale(desktop.w, desktop.h) : kLeastScale;
  }
  scale = std::clamp(scale, kLeastScale, kMostScale);
  // Nearest neighbour: every screen pixel stays a crisp square.
  sdl.SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", own);
  SDL_Window* window =
      sdl.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenWidth * scale,
                       kScreenHeight * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    error = fill(tr("cannot open the window: %s"), {escapeControls(sdl.GetError())});
    sdl.Quit();
    return opening;
  }
  setWindowIcon(sdl, window);
  sdl.SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    error = fill(tr("cannot draw in the window: %s"), {escapeControls(sdl.GetError())});
    sdl.DestroyWindow(window);
    sdl.Quit();
    return opening;
  }
  SDL_Texture* texture =
      sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (texture == nullptr) {
    error = fill(tr("cannot create the screen image: %s"), {escapeControls(sdl.GetError())});
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
    return opening;
  }
  sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (!installEndSignals(nullptr)) {
    error = "cannot set up signal handling";
    sdl.DestroyTexture(texture);
    sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    sdl.Quit();
    return opening;
  }
  opening.display = std::make_unique<SdlDisplay>(sdl, window, renderer, texture);
  return opening;
}

}  // namespace vastrel
