// SPDX-License-Identifier: GPL-3.0-or-later
// Two rules that every back end applies to what the user does, whatever the
// platform: how many keys may wait, and which button presses count.
#pragma once

#include <cstddef>

#include "screen/display.h"

namespace vastrel {

// The keys a back end has received and not yet handed over. They are handed
// over into the program's key queue only as far as it has room: a key that
// would be the 17th waiting one is dropped.
class ArrivingKeys {
 public:
  void push(Key key) {
    if (keys_.size() < kMostWaitingKeys) keys_.push_back(key);
  }
  void handOver(KeyQueue& to) {
    for (const Key key : keys_) {
      if (to.size() < kMostWaitingKeys) to.push_back(key);
    }
    keys_.clear();
  }
  bool empty() const { return keys_.empty(); }

 private:
  KeyQueue keys_;
};

// The pointer's buttons as a back end reports them (1 left, 2 right,
// 4 middle). A press released again before the next look still counts once,
// so that no click is lost between two looks. A press made while the pointer
// is outside the 80 x 25 screen belongs to something else: from then on no
// button reads as pressed until every button is up again, so that a drag
// begun outside never activates what it is released on.
class PointerButtons {
 public:
  void press(int bit, bool onScreen) {
    held_ |= bit;
    if (!onScreen) fromOutside_ = true;
    if (fromOutside_) {
      pressedSinceLook_ = 0;
    } else {
      pressedSinceLook_ |= bit;
    }
  }
  // A button reported held whose press was never seen: it began elsewhere.
  void heldWithoutPress(int bit) {
    if ((held_ & bit) == 0) press(bit, false);
  }
  void release(int bit) {
    held_ &= ~bit;
    if (held_ == 0) fromOutside_ = false;
  }
  // Every button up (a release the back end learns of without its button).
  void releaseAll() {
    held_ = 0;
    fromOutside_ = false;
  }
  // The window lost the focus: releases elsewhere are never reported, and a
  // press before that does not linger.
  void forget() {
    releaseAll();
    pressedSinceLook_ = 0;
  }
  // The buttons to report now; ends the count of a press already released.
  int look() {
    const int buttons = held_ | pressedSinceLook_;
    pressedSinceLook_ = 0;
    return fromOutside_ ? 0 : buttons;
  }
  int held() const { return held_; }

 private:
  int held_ = 0;
  int pressedSinceLook_ = 0;
  bool fromOutside_ = false;
};

}  // namespace vastrel
