// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's local date and time, as Windows keeps it (time zone and
// daylight saving time applied).
#include <windows.h>

#include "platform/common/system_clock.h"

namespace vastrel {

LocalDateTime SystemClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalDateTime{local.wDay, local.wMonth, local.wYear, local.wHour, local.wMinute};
}

}  // namespace vastrel
