// SPDX-License-Identifier: GPL-3.0-or-later
// A click made the moment a screen appears counts. The wait for the release
// of a button still held from before looks at the pointer before the screen
// is shown, so that it can only take a button that was down before the user
// saw the screen, never a click made on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "support/program_fixture.h"

namespace vastrel::testing {
namespace {

// A click that lands as soon as a screen satisfying `sight` has been shown:
// pressed and released before the program's next look, which therefore sees
// the button once (as the back ends report a press that was already
// released), on the cell (row, column).
class ClickOnSight : public RecordingDisplay {
 public:
  ClickOnSight(std::function<bool(const Grid&)> sight, int row, int column)
      : sight_(std::move(sight)), row_(row), column_(column) {}

  void show(const Grid& grid) override {
    RecordingDisplay::show(grid);
    if (!clicked_ && sight_(grid)) clicked_ = pending_ = true;
  }
  PointerState pointer() override {
    const PointerState now = RecordingDisplay::pointer();
    if (!pending_) return now;
    pending_ = false;
    return PointerState{(column_ - 1) * kCellWidth + kCellWidth / 2, (row_ - 1) * kCellHeight + kCellHeight / 2, 1};
  }

 private:
  std::function<bool(const Grid&)> sight_;
  int row_, column_;
  bool clicked_ = false;
  bool pending_ = false;
};

bool everyFrameLacks(const RecordingDisplay& display, int row, int from, int to, const std::string& text) {
  return std::none_of(display.frames().begin(), display.frames().end(),
                      [&](const RecordingDisplay::Frame& frame) { return textOf(frame.grid, row, from, to) == text; });
}

TEST(ClickOnSight, AClickOnTheFirstScreenActivatesWhatItHits) {
  // The state button of row 6 (entry 2), clicked as the first screen appears.
  ClickOnSight display([](const Grid&) { return true; }, 6, 35);
  ProgramFixture f{display};
  f.putSector(0, typicalMbr());
  display.hover(6, 35).wait(100);
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(f.sectorOnDisk(0)[462], 0x80) << "entry 2 was not made active";
  EXPECT_EQ(f.sectorOnDisk(0)[446], 0x00);
}

TEST(ClickOnSight, AClickOnTheRestoreDialogAsItOpensAnswersIt) {
  // A backup is made, Space on its row opens the dialog (no button is down),
  // and "Ja" is clicked as the dialog appears.
  const auto dialogShown = [](const Grid& grid) { return textOf(grid, 14, 28, 35) == "   Ja   "; };
  ClickOnSight display(dialogShown, 14, 30);
  ProgramFixture f{display};
  f.putSector(0, typicalMbr());
  display.click(13, 5).hover(13, 60).key(' ').wait(100);
  EXPECT_EQ(f.run(), 0);
  EXPECT_FALSE(everyFrameLacks(display, 19, 18, 35, "Backup teruggezet.")) << "the backup was not restored";
}

}  // namespace
}  // namespace vastrel::testing
