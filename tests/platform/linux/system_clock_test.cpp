// SPDX-License-Identifier: GPL-3.0-or-later
// SystemClock gives the local calendar date and wall-clock time, compared with
// an independent conversion of the system time under fixed time zones.
#include "platform/common/system_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>

namespace vastrel {
namespace {

using namespace std::chrono;

// The local time at `now` in a zone `eastMinutes` ahead of UTC.
LocalDateTime expectedAt(system_clock::time_point now, int eastMinutes) {
  const auto local = floor<minutes>(now) + minutes(eastMinutes);
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss<minutes> time(local - day);
  return LocalDateTime{static_cast<int>(static_cast<unsigned>(date.day())),
                       static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()),
                       static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count())};
}

// Day, month, year, hour, minute: comparable and printable.
std::tuple<int, int, int, int, int> fields(const LocalDateTime& t) {
  return {t.day, t.month, t.year, t.hour, t.minute};
}

class SystemClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
  }
  void TearDown() override {
    if (savedTz_) {
      ::setenv("TZ", savedTz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> savedTz_;
};

struct ZoneCase {
  const char* tz;  // POSIX TZ: the offset is west of UTC, so "-05:30" is 5:30 east
  int eastMinutes;
};

TEST_F(SystemClockTest, GivesLocalDateAndTime) {
  for (const ZoneCase& zone : {ZoneCase{"UTC0", 0}, ZoneCase{"XST-05:30", 330}, ZoneCase{"YST10", -600}}) {
    ::setenv("TZ", zone.tz, 1);
    ::tzset();
    SystemClock clock;
    // Retry when a minute boundary falls between the two readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const LocalDateTime before = expectedAt(system_clock::now(), zone.eastMinutes);
      const LocalDateTime got = clock.now();
      const LocalDateTime after = expectedAt(system_clock::now(), zone.eastMinutes);
      if (fields(before) != fields(after)) continue;
      EXPECT_EQ(fields(got), fields(before)) << "TZ=" << zone.tz;
      break;
    }
  }
}

}  // namespace
}  // namespace vastrel
