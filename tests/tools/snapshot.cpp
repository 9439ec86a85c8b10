// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-snapshot IMAGE SCRIPT OUT.ppm|OUT.png [--clock "dd-mm-yyyy hh:mm"] [--image-out FILE]
//                  [--first-sectors N]
//
// Runs the whole program without a window on an in-memory copy of IMAGE (the
// file itself is only read), driven by SCRIPT, and writes the screen as it
// stands once the script has run out and the program has settled, rendered
// into a 640x400 PPM (or, for a name ending in .png, a PNG written by libpng)
// exactly as the window renders it. With --first-sectors only the first N
// sectors of IMAGE make the drive (a large sparse image whose screen needs
// no more). With --image-out the drive as the program left it is written to
// FILE. Prints "running" or "ended STATUS" on stdout.
//
// SCRIPT has one step per line ('#' starts a comment):
//   hover ROW COLUMN           pointer to the middle of a cell
//   click ROW COLUMN [MASK]    hover, press (mask 1 left, 2 right, 4 middle), release
//   away                       pointer outside the window
//   key NAME                   a single character, or space, enter, esc, tab, backspace
//   arrow up|down|left|right
//   type TEXT                  each character of TEXT as one key
//   wait MILLISECONDS

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/common/render.h"
#include "program/program.h"
#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/memory_drive.h"

namespace {

using namespace vastrel;

// Virtual time the program gets after the last step before the screen is taken.
constexpr int kSettleMilliseconds = 300;
constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(kSectorSize);

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime time) : time_(time) {}
  LocalDateTime now() override { return time_; }

 private:
  LocalDateTime time_;
};

struct Settled {};

// Passes everything to the scripted display and stops the program once the
// script is done and the settling time has passed.
class SettlingDisplay : public Display {
 public:
  explicit SettlingDisplay(HeadlessDisplay& inner) : inner_(inner) {}
  void show(const Grid& grid) override { inner_.show(grid); }
  void gatherInput(KeyQueue& keys) override {
    inner_.gatherInput(keys);
    check();
  }
  PointerState pointer() override {
    const PointerState state = inner_.pointer();
    check();
    return state;
  }
  void pause(int milliseconds) override {
    inner_.pause(milliseconds);
    check();
  }
  void waitForInput() override {
    // Nothing more will come: the program waits for a key that never arrives.
    if (inner_.scriptDone()) throw Settled{};
    inner_.waitForInput();
    check();
  }

 private:
  void check() {
    if (!inner_.scriptDone()) return;
    if (doneAt_ < 0) doneAt_ = inner_.now();
    if (inner_.now() - doneAt_ >= kSettleMilliseconds) throw Settled{};
  }
  HeadlessDisplay& inner_;
  std::int64_t doneAt_ = -1;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "vastrel-snapshot: " << message << '\n';
  std::exit(2);
}

int number(const std::string& text, int line) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  fail("line " + std::to_string(line) + ": not a number: '" + text + "'");
}

void loadScript(const std::string& path, HeadlessDisplay& display) {
  std::ifstream file(path);
  if (!file) fail("cannot read the script " + path);
  std::string text;
  for (int line = 1; std::getline(file, text); ++line) {
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    const std::string& step = w[0];
    const auto need = [&](std::size_t low, std::size_t high) {
      if (w.size() < low + 1 || w.size() > high + 1) {
        fail("line " + std::to_string(line) + ": wrong number of arguments for " + step);
      }
    };
    if (step == "hover") {
      need(2, 2);
      display.hover(number(w[1], line), number(w[2], line));
    } else if (step == "click") {
      need(2, 3);
      display.click(number(w[1], line), number(w[2], line), w.size() > 3 ? number(w[3], line) : 1);
    } else if (step == "away") {
      need(0, 0);
      display.pointerAway();
    } else if (step == "key") {
      need(1, 1);
      const std::string& name = w[1];
      if (name == "space")
        display.key(' ');
      else if (name == "enter")
        display.key('\r');
      else if (name == "esc")
        display.key('\x1b');
      else if (name == "tab")
        display.key('\t');
      else if (name == "backspace")
        display.key('\b');
      else if (name.size() == 1)
        display.key(name[0]);
      else
        fail("line " + std::to_string(line) + ": unknown key " + name);
    } else if (step == "arrow") {
      need(1, 1);
      const std::string& name = w[1];
      if (name == "up")
        display.arrow(kScanUp);
      else if (name == "down")
        display.arrow(kScanDown);
      else if (name == "left")
        display.arrow(kScanLeft);
      else if (name == "right")
        display.arrow(kScanRight);
      else
        fail("line " + std::to_string(line) + ": unknown arrow " + name);
    } else if (step == "type") {
      need(1, 1);
      display.keys(w[1]);
    } else if (step == "wait") {
      need(1, 1);
      display.wait(number(w[1], line));
    } else {
      fail("line " + std::to_string(line) + ": unknown step " + step);
    }
  }
}

LocalDateTime parseTime(const std::string& text) {
  LocalDateTime time;
  if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d", &time.day, &time.month, &time.year, &time.hour, &time.minute) !=
      5) {
    fail("--clock wants dd-mm-yyyy hh:mm, got '" + text + "'");
  }
  return time;
}

// The picture as PNG, 8-bit RGB, by libpng's simplified writer: no time or
// other chunk that would change from one run to the next.
void writePng(const std::string& path, const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t pixel : pixels) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    fail("cannot write " + path + ": " + image.message);
  }
}

void writePicture(const std::string& path, const Grid& grid) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  renderGrid(grid, pixels);
  if (path.ends_with(".png")) {
    writePng(path, pixels);
    return;
  }
  std::string bytes = "P6\n640 400\n255\n";
  for (const std::uint32_t pixel : pixels) {
    bytes.push_back(static_cast<char>(pixel >> 16));
    bytes.push_back(static_cast<char>(pixel >> 8));
    bytes.push_back(static_cast<char>(pixel));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file.flush()) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string clockText = "07-03-2010 00:05";
  std::string imageOut;
  std::int64_t firstSectors = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--clock" && i + 1 < argc) {
      clockText = argv[++i];
    } else if (argument == "--image-out" && i + 1 < argc) {
      imageOut = argv[++i];
    } else if (argument == "--first-sectors" && i + 1 < argc) {
      firstSectors = number(argv[++i], 0);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 3) {
    fail(
        "usage: vastrel-snapshot IMAGE SCRIPT OUT.ppm|OUT.png [--clock \"dd-mm-yyyy hh:mm\"] "
        "[--image-out FILE] [--first-sectors N]");
  }

  std::ifstream imageFile(positional[0], std::ios::binary | std::ios::ate);
  if (!imageFile) fail("cannot read the image " + positional[0]);
  auto sectors = static_cast<std::int64_t>(imageFile.tellg()) / kSectorBytes;
  if (firstSectors >= 0) sectors = std::min(sectors, firstSectors);
  MemoryDrive drive(sectors);
  imageFile.seekg(0);
  if (sectors > 0 && !imageFile.read(reinterpret_cast<char*>(drive.sector(0).data()),
                                     static_cast<std::streamsize>(sectors * kSectorBytes))) {
    fail("cannot read the image " + positional[0]);
  }

  HeadlessDisplay headless;
  headless.setEscapeWhenDone(false);
  loadScript(positional[1], headless);
  SettlingDisplay display(headless);
  FixedClock clock(parseTime(clockText));
  TextScreen screen(display);
  Session session{screen, drive, clock};

  std::string outcome = "running";
  try {
    outcome = "ended " + std::to_string(runProgram(session));
  } catch (const Settled&) {
  } catch (const ScriptExhausted& e) {
    fail(std::string("the program did not settle: ") + e.what());
  }
  writePicture(positional[2], headless.shown());
  if (!imageOut.empty()) {
    std::ofstream out(imageOut, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(drive.bytes().data()), static_cast<std::streamsize>(drive.bytes().size()));
    if (!out.flush()) fail("cannot write " + imageOut);
  }
  std::cout << outcome << '\n';
  return 0;
}
