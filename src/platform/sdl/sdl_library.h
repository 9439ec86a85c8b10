// SPDX-License-Identifier: GPL-3.0-or-later
// SDL, loaded only when a window is to open. The programs do not link it:
// the text terminal and the read-only modes run without it, and without the
// window systems and sound libraries it brings with it. Once loaded it stays
// loaded until the process ends.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "core/failure.h"

namespace vastrel {

// The library by its soname, as the system's dynamic loader finds it (its
// cache of the system's library folders), and the Debian package that
// brings it, named when it is missing.
inline constexpr char kSdlLibrary[] = VASTREL_SDL_SONAME;
inline constexpr char kSdlPackage[] = VASTREL_SDL_PACKAGE;

// Every SDL call the window makes, each as call(NAME) for SDL_NAME.
// clang-format off
#define VASTREL_SDL_CALLS(call) \
  call(CreateRenderer)          \
  call(CreateRGBSurfaceFrom)    \
  call(CreateTexture)           \
  call(CreateWindow)            \
  call(Delay)                   \
  call(DestroyRenderer)         \
  call(DestroyTexture)          \
  call(DestroyWindow)           \
  call(FreeSurface)             \
  call(GetDisplayUsableBounds)  \
  call(GetError)                \
  call(GetPerformanceCounter)   \
  call(GetPerformanceFrequency) \
  call(GetRendererOutputSize)   \
  call(GetWindowID)             \
  call(GetWindowWMInfo)         \
  call(Init)                    \
  call(PeepEvents)              \
  call(PumpEvents)              \
  call(Quit)                    \
  call(RenderClear)             \
  call(RenderCopy)              \
  call(RenderPresent)           \
  call(SetHint)                 \
  call(SetHintWithPriority)     \
  call(SetRenderDrawColor)      \
  call(SetWindowIcon)           \
  call(SetWindowMinimumSize)    \
  call(ShowWindow)              \
  call(StartTextInput)          \
  call(StopTextInput)           \
  call(UpdateTexture)           \
  call(WaitEventTimeout)        \
  call(setenv)
// clang-format on

// The calls, each of the type SDL.h declares for it: sdl.Init for SDL_Init.
struct SdlCalls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define VASTREL_SDL_CALL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  VASTREL_SDL_CALLS(VASTREL_SDL_CALL_MEMBER)
#undef VASTREL_SDL_CALL_MEMBER
};

// Loads SDL and resolves its calls the first time it is asked; the failure
// (kLibrary) when that fails, in the dynamic loader's words (the file it could
// not load or the call it did not find).
Result<const SdlCalls*> loadSdl();

}  // namespace vastrel
