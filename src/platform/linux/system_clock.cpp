// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's local date and time, as the C library knows it (TZ included).
#include "platform/common/system_clock.h"

#include <ctime>

namespace vastrel {

LocalDateTime SystemClock::now() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  if (seconds == static_cast<std::time_t>(-1) || ::localtime_r(&seconds, &local) == nullptr) return LocalDateTime{};
  return LocalDateTime{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min};
}

}  // namespace vastrel
