// SPDX-License-Identifier: GPL-3.0-or-later
// The local date and time, as far as a backup description needs it.
#pragma once

namespace vastrel {

struct LocalDateTime {
  int day = 1;    // 1..31
  int month = 1;  // 1..12
  int year = 2000;
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() = 0;
};

}  // namespace vastrel
