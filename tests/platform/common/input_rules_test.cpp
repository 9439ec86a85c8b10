// SPDX-License-Identifier: GPL-3.0-or-later
// The rules every back end applies to input: at most 16 keys wait, and a
// press made outside the screen activates nothing until every button is up.
#include "platform/common/input_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "support/headless_display.h"
#include "support/key_notation.h"

namespace vastrel {
namespace {

Key letter(int i) { return Key::typed(static_cast<char>('a' + i % 26)); }

TEST(ArrivingKeys, ABurstKeepsTheFirstSixteenAndDropsTheRestAsTheyArrive) {
  ArrivingKeys arriving;
  for (int i = 0; i < 40; ++i) arriving.push(letter(i));
  KeyQueue queue;
  arriving.handOver(queue);
  ASSERT_EQ(queue.size(), 16u);
  EXPECT_EQ(queue.front(), letter(0));
  EXPECT_EQ(queue.back(), letter(15));
}

TEST(ArrivingKeys, KeysHandedOverAndNotYetTakenLeaveRoomForTheRest) {
  ArrivingKeys arriving;
  KeyQueue queue;
  for (int i = 0; i < 10; ++i) arriving.push(letter(i));
  arriving.handOver(queue);
  for (int i = 10; i < 30; ++i) arriving.push(letter(i));  // 10 still wait in the queue
  arriving.handOver(queue);
  EXPECT_EQ(queue.size(), 16u);
  EXPECT_EQ(queue.back(), letter(15));
}

TEST(ArrivingKeys, KeysTakenOneByOneAreNeverLost) {
  ArrivingKeys arriving;
  KeyQueue queue;
  for (int i = 0; i < 100; ++i) {
    arriving.push(letter(i));
    arriving.handOver(queue);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front(), letter(i));
    queue.pop_front();
  }
}

// Through the text screen: 30 keys that arrive at one moment give 16 keys.
TEST(ArrivingKeys, TheHeadlessDisplayAndTheTextScreenHoldSixteen) {
  HeadlessDisplay display;
  for (int i = 0; i < 30; ++i) display.key(letter(i)).wait(-HeadlessDisplay::kStepMilliseconds);
  display.setEscapeWhenDone(false);
  TextScreen screen(display);
  screen.sleepMilliseconds(1);
  int taken = 0;
  while (!screen.pollKey().none()) ++taken;
  EXPECT_EQ(taken, 16);
}

// A table of button events and looks; each look reads the buttons then.
struct ButtonCase {
  const char* name;
  std::string events;  // P: press on the screen, O: press outside, R: release, A: all up, F: focus lost, L: look
  std::vector<int> looks;
};

void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class PointerButtonsTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(PointerButtonsTest, LooksReadTheseButtons) {
  PointerButtons buttons;
  std::vector<int> looks;
  for (const char event : GetParam().events) {
    switch (event) {
      case 'P':
        buttons.press(1, true);
        break;
      case 'Q':
        buttons.press(2, true);
        break;
      case 'O':
        buttons.press(1, false);
        break;
      case 'R':
        buttons.release(1);
        break;
      case 'S':
        buttons.release(2);
        break;
      case 'A':
        buttons.releaseAll();
        break;
      case 'F':
        buttons.forget();
        break;
      case 'L':
        looks.push_back(buttons.look());
        break;
      default:
        FAIL() << "unknown event " << event;
    }
  }
  EXPECT_EQ(looks, GetParam().looks);
}

const ButtonCase kButtonCases[] = {
    {"press held", "PLL", {1, 1}},
    {"click between two looks counts once", "PRLL", {1, 0}},
    {"two buttons", "PQLRLSL", {3, 2, 0}},
    {"press outside, dragged in, released", "OLLRL", {0, 0, 0}},
    {"press outside released between two looks is no click", "ORL", {0}},
    {"a second button pressed on the screen during a drag from outside", "OQLSLRL", {0, 0, 0}},
    {"after every button is up, presses count again", "ORLPL", {0, 1}},
    {"press on the screen, another outside", "PLOL", {1, 0}},
    {"all up after a drag from outside", "OLAPL", {0, 1}},
    {"focus lost forgets a press", "PFL", {0}},
};

INSTANTIATE_TEST_SUITE_P(Rules, PointerButtonsTest, ::testing::ValuesIn(kButtonCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

}  // namespace
}  // namespace vastrel
