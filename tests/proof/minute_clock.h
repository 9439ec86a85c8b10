// SPDX-License-Identifier: GPL-3.0-or-later
// A clock that moves on one minute every time it is read, so that every
// backup of a test gets its own description.
#pragma once

#include "core/clock.h"

namespace vastrel::proof {

class MinuteClock : public Clock {
 public:
  LocalDateTime now() override {
    const long m = minutes_++;
    return LocalDateTime{static_cast<int>(1 + m / 1440 % 28), static_cast<int>(1 + m / 40320 % 12),
                         static_cast<int>(2010 + m / 483840 % 90), static_cast<int>(m / 60 % 24),
                         static_cast<int>(m % 60)};
  }

 private:
  long minutes_ = 0;
};

}  // namespace vastrel::proof
