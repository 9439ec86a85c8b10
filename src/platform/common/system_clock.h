#pragma once

#include "backup/clock.h"

namespace vastrel {

// The local date and time of the machine.
class SystemClock : public Clock {
 public:
  LocalDateTime now() override;
};

}  // namespace vastrel
