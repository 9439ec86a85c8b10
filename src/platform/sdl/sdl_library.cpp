// SPDX-License-Identifier: GPL-3.0-or-later
// SDL is found by its soname, the way the dynamic loader found every library
// the programs link when they started (LD_LIBRARY_PATH as the process was
// started with it, which sudo and pkexec remove, then the loader's cache of
// the system's library folders): no path of the program's own, of its folder
// or of the environment it runs with is tried. What SDL itself reads from the
// environment is settled before it is loaded (the environment kept as root).
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace vastrel {

namespace {

struct LoadedSdl {
  SdlCalls calls;
  bool loaded = false;
  std::string error;  // the loader's words when it did not load
};

LoadedSdl load() {
  LoadedSdl sdl;
  // Never closed: SDL and the libraries under it stay until the process ends.
  void* library = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    sdl.error = why != nullptr ? why : kSdlLibrary;
    return sdl;
  }
  bool complete = true;
  const auto resolve = [&](auto& call, const char* name) {
    if (!complete) return;
    void* address = ::dlsym(library, name);
    if (address == nullptr) {
      sdl.error = std::string(kSdlLibrary) + ": " + name + " is missing";
      complete = false;
      return;
    }
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(address);
  };
#define VASTREL_SDL_RESOLVE(name) resolve(sdl.calls.name, "SDL_" #name);
  VASTREL_SDL_CALLS(VASTREL_SDL_RESOLVE)
#undef VASTREL_SDL_RESOLVE
  sdl.loaded = complete;
  return sdl;
}

}  // namespace

Result<const SdlCalls*> loadSdl() {
  static const LoadedSdl sdl = load();
  if (!sdl.loaded) return Failure(Failed::kLibrary).saying(sdl.error);
  return &sdl.calls;
}

}  // namespace vastrel
