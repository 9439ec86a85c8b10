// Wires the platform back ends to the program: the SDL window, the raw drive
// (or image file) standing in for drive 0, and the local clock.
#include "driver/launch.h"

#include <iostream>

#include "backup/system_clock.h"
#include "disk/linux_drives.h"
#include "driver/program.h"
#include "screen/sdl_display.h"
#include "screen/text_screen.h"

namespace vastrel {

int launch(const std::string& programName, const std::string& drive0Path) {
  std::string error;
  const std::unique_ptr<Display> display = openSdlDisplay(error);
  if (!display) {
    std::cerr << programName << ": cannot open a window: " << error << '\n';
    return 1;
  }
  LinuxDrives drives{{drive0Path}};
  SystemClock clock;
  TextScreen screen(*display);
  Program program(screen, drives, clock);
  return runProgram(program);
}

}  // namespace vastrel
