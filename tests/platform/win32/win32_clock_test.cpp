// SPDX-License-Identifier: GPL-3.0-or-later
// The local date and time of a backup description, from GetLocalTime.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/system_clock.h"

namespace vastrel {
namespace {

// UTC now, moved by `minutes`, as a date and time to the minute.
LocalDateTime utcShiftedBy(const SYSTEMTIME& utc, int minutes) {
  FILETIME asFileTime;
  EXPECT_NE(::SystemTimeToFileTime(&utc, &asFileTime), 0);
  ULARGE_INTEGER ticks;
  ticks.LowPart = asFileTime.dwLowDateTime;
  ticks.HighPart = asFileTime.dwHighDateTime;
  ticks.QuadPart += static_cast<std::uint64_t>(static_cast<std::int64_t>(minutes) * 60 * 10'000'000);
  asFileTime.dwLowDateTime = ticks.LowPart;
  asFileTime.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME shifted;
  EXPECT_NE(::FileTimeToSystemTime(&asFileTime, &shifted), 0);
  return LocalDateTime{shifted.wDay, shifted.wMonth, shifted.wYear, shifted.wHour, shifted.wMinute};
}

LocalDateTime systemConversion(const SYSTEMTIME& utc) {
  SYSTEMTIME local;
  EXPECT_NE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local), 0);
  return LocalDateTime{local.wDay, local.wMonth, local.wYear, local.wHour, local.wMinute};
}

std::string text(const LocalDateTime& t) {
  return std::to_string(t.day) + "-" + std::to_string(t.month) + "-" + std::to_string(t.year) + " " +
         std::to_string(t.hour) + ":" + std::to_string(t.minute);
}

// Reads the clock between two readings of UTC in the same minute (tried again
// when a minute boundary fell in between).
template <typename Expect>
void compareWithinOneMinute(Expect expect) {
  SystemClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    SYSTEMTIME before, after;
    ::GetSystemTime(&before);
    const LocalDateTime now = clock.now();
    ::GetSystemTime(&after);
    if (before.wMinute != after.wMinute) continue;
    expect(now, before);
    return;
  }
  FAIL() << "the minute changed during every reading";
}

TEST(Win32Clock, IsTheSystemsLocalTime) {
  compareWithinOneMinute(
      [](const LocalDateTime& now, const SYSTEMTIME& utc) { EXPECT_EQ(text(now), text(systemConversion(utc))); });
}

// The test run puts the process in a zone with an offset that is not a whole
// number of hours (TZ=Asia/Kathmandu, UTC+5:45), so that local time and UTC
// differ in hour and minute.
TEST(Win32Clock, FollowsTheTimeZone) {
  const char* offset = std::getenv("VASTREL_TEST_UTC_OFFSET_MINUTES");
  if (offset == nullptr) GTEST_SKIP() << "VASTREL_TEST_UTC_OFFSET_MINUTES is not set";
  const int minutes = std::atoi(offset);
  compareWithinOneMinute([minutes](const LocalDateTime& now, const SYSTEMTIME& utc) {
    EXPECT_EQ(text(now), text(utcShiftedBy(utc, minutes)));
  });
}

}  // namespace
}  // namespace vastrel
