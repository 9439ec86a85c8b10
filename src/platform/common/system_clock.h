// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"

namespace vastrel {

// The local date and time of the machine.
class SystemClock : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace vastrel
