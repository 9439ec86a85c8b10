// SPDX-License-Identifier: GPL-3.0-or-later
// While nothing happens the program blocks instead of polling: a minute of
// idling in the selection loop, in the restore dialog or in a wait for a
// button's release costs a handful of poll passes, not 20,000; and what the
// first input after it does shows within one 3 ms pass, as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/selection_loop.h"
#include "support/program_fixture.h"

namespace vastrel::testing {
namespace {

// Counts the passes' pauses and waits for input, with the virtual time of each.
class CountingDisplay : public RecordingDisplay {
 public:
  void pause(int milliseconds) override {
    count(pauses_);
    RecordingDisplay::pause(milliseconds);
  }
  void waitForInput() override {
    count(waits_);
    RecordingDisplay::waitForInput();
  }
  // Pauses and waits that began within [from, to) of virtual time.
  int passesWithin(std::int64_t from, std::int64_t to) const {
    int n = 0;
    for (const std::int64_t at : pauses_) n += at >= from && at < to;
    for (const std::int64_t at : waits_) n += at >= from && at < to;
    return n;
  }
  int waits() const { return static_cast<int>(waits_.size()); }

 private:
  void count(std::vector<std::int64_t>& into) { into.push_back(now()); }
  std::vector<std::int64_t> pauses_;
  std::vector<std::int64_t> waits_;
};

struct IdleRun {
  IdleRun() { std::copy(mbr.begin(), mbr.end(), drive.sector(0).begin()); }
  Sector mbr = typicalMbr();
  MemoryDrive drive{4096};
  CountingDisplay display;
  FixedClock clock;
  TextScreen screen{display};
  Session session{screen, drive, clock};
};

constexpr int kMinute = 60'000;

struct IdleCase {
  const char* name;
  // Steps before the idle minute, and after it.
  std::function<void(HeadlessDisplay&)> before;
  std::function<void(HeadlessDisplay&)> after;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

const IdleCase kIdleCases[] = {
    {"pointer resting on the selected button", [](HeadlessDisplay& d) { d.hover(4, 36); },
     [](HeadlessDisplay& d) { d.key('\x1b'); }},
    {"pointer on no button", [](HeadlessDisplay& d) { d.hover(2, 10); }, [](HeadlessDisplay& d) { d.key('\x1b'); }},
    {"no pointer", [](HeadlessDisplay& d) { d.pointerAway(); }, [](HeadlessDisplay& d) { d.key('\x1b'); }},
    {"pointer off the buttons, away from the selection", [](HeadlessDisplay& d) { d.hover(6, 35).hover(20, 10); },
     [](HeadlessDisplay& d) { d.key('\x1b'); }},
    {"a button held after a click beside the buttons", [](HeadlessDisplay& d) { d.pointerAt(100, 300, 1); },
     [](HeadlessDisplay& d) { d.pointerAt(100, 300, 0).key('\x1b'); }},
    {"a button held after activating a toggle", [](HeadlessDisplay& d) { d.hover(6, 35).pointerAt(276, 88, 1); },
     [](HeadlessDisplay& d) { d.pointerAt(276, 88, 0).key('\x1b'); }},
    {"the restore dialog open", [](HeadlessDisplay& d) { d.click(13, 5).click(13, 60); },
     [](HeadlessDisplay& d) { d.key('N').key('\x1b'); }},
    {"the restore dialog open with a button still held",
     [](HeadlessDisplay& d) { d.click(13, 5).hover(13, 60).pointerAt(476, 200, 1); },
     [](HeadlessDisplay& d) { d.pointerAt(476, 200, 0).key('N').key('\x1b'); }},
};

class IdleTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleTest, AnIdleMinuteCostsAHandfulOfPasses) {
  IdleRun run;
  GetParam().before(run.display);
  run.display.wait(1000);
  const std::int64_t idleFrom = 1000, idleTo = idleFrom + kMinute;
  run.display.wait(kMinute);
  GetParam().after(run.display);
  EXPECT_EQ(runProgram(run.session), 0);
  EXPECT_GE(run.display.now(), idleTo) << "ended before the minute was over";
  EXPECT_LE(run.display.passesWithin(idleFrom, idleTo), 2) << "the program polled while nothing happened";
  EXPECT_GE(run.display.waits(), 1);
}

INSTANTIATE_TEST_SUITE_P(Idle, IdleTest, ::testing::ValuesIn(kIdleCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// After a blocked minute a pointer move onto a button, and then a key, show
// in the next pass, 3 ms later, as they do while the program polls.
TEST(IdleInput, ShowsWithinAPassAfterAnIdleMinute) {
  IdleRun run;
  run.display.hover(4, 36).wait(kMinute);
  const std::int64_t movedAt = HeadlessDisplay::kStepMilliseconds + kMinute;
  run.display.hover(6, 35).wait(kMinute);
  const std::int64_t keyAt = movedAt + HeadlessDisplay::kStepMilliseconds + kMinute;
  run.display.pointerAway().wait(-HeadlessDisplay::kStepMilliseconds).arrow(kScanDown).wait(kMinute);
  run.display.key('\x1b');
  EXPECT_EQ(runProgram(run.session), 0);
  const int hover = coloursOf(kBlack, kLightGreen), normal = coloursOf(kRed, kWhite);
  EXPECT_EQ(coloursAt(run.display.frameAt(movedAt - 1), 6, 34), normal);
  EXPECT_EQ(coloursAt(run.display.frameAt(movedAt + 2 * kPollPauseMilliseconds), 6, 34), hover);
  EXPECT_EQ(coloursAt(run.display.frameAt(movedAt + 2 * kPollPauseMilliseconds), 4, 34), normal);
  EXPECT_EQ(coloursAt(run.display.frameAt(keyAt - 1), 8, 34), normal);
  EXPECT_EQ(coloursAt(run.display.frameAt(keyAt + 2 * kPollPauseMilliseconds), 8, 34), hover);
}

}  // namespace
}  // namespace vastrel::testing
