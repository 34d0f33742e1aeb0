// Local date and time: the wall-clock helpers, the settable clock and the
// system clock's time-zone offsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/sdk/IClock.h"
#include "engine/sdk/FixedClock.h"
#include "engine/sdk/SystemClock.h"

namespace bv {
namespace {

// Checks local times as a pair of wall-clock fields and a second count that must agree, plus an
// offset from UTC. The first tests cover building, validating and adding to such values; the later
// ones cover the two clocks that produce them. FixedClock holds a UTC instant and applies a fixed
// offset or a rule to it, while SystemClock asks the process's time zone, which the TimeZone guard
// swaps for the length of a block.
TEST(LocalDateTime, FieldsAreCheckedAndAgreeWithTheSecondCount) {
  const auto t = makeLocalDateTime(2024, 2, 29, 23, 59, 58, -18000);
  ASSERT_TRUE(t);
  // Two seconds before midnight, where 2024-03-01T00:00:00 is 1709251200.
  EXPECT_EQ(t->localEpochSeconds, 1709251198);  // 2024-02-29T23:59:58 counted as UTC
  // UTC is the local count minus the offset, and minus -18000 adds five hours.
  EXPECT_EQ(t->utcSeconds(), 1709251198 + 18000);
  EXPECT_TRUE(isValid(*t));
  EXPECT_EQ(toIsoText(*t), "2024-02-29T23:59:58");

  struct Bad {
    int y, mo, d, h, mi, s;
  };
  // One field out of range at a time: 29 February outside a leap year, months 13 and 0, 31 April,
  // hour 24, minute 60, second -1, and the years 0 and 10000 on either side of the allowed 1 to
  // 9999.
  for (const Bad b : {Bad{2023, 2, 29, 0, 0, 0}, Bad{2024, 13, 1, 0, 0, 0}, Bad{2024, 0, 1, 0, 0, 0},
                      Bad{2024, 4, 31, 0, 0, 0}, Bad{2024, 1, 1, 24, 0, 0}, Bad{2024, 1, 1, 0, 60, 0},
                      Bad{2024, 1, 1, 0, 0, -1}, Bad{0, 1, 1, 0, 0, 0}, Bad{10000, 1, 1, 0, 0, 0}}) {
    EXPECT_FALSE(makeLocalDateTime(b.y, b.mo, b.d, b.h, b.mi, b.s, 0))
        << b.y << "-" << b.mo << "-" << b.d << " " << b.h << ":" << b.mi << ":" << b.s;
  }
  EXPECT_TRUE(makeLocalDateTime(2000, 2, 29, 0, 0, 0, 0));  // divisible by 400
  // Divisible by 100 but not by 400, so not a leap year.
  EXPECT_FALSE(makeLocalDateTime(1900, 2, 29, 0, 0, 0, 0));
  LocalDateTime wrong = *t;
  // The fields still make a proper date, but the count is now one second ahead of them. Code that
  // changes one must change the other.
  wrong.localEpochSeconds += 1;
  EXPECT_FALSE(isValid(wrong));
}

TEST(LocalDateTime, AddingMovesTheWallClockAcrossDaysMonthsAndYears) {
  // 31 December in the evening, so even a few hours cross a day, a month and a year at once.
  const LocalDateTime t = *makeLocalDateTime(2023, 12, 31, 18, 45, 30, 7200);
  struct Case {
    LocalDateTime got;
    const char* want;
  };
  // Worked through: 60 days on from 31 December is 31 days to 31 January and 29 more to 29
  // February. In the last row 120 hours give 5 January 18:45:30, 30 minutes make it 19:15:30 and
  // 45 seconds 19:16:15.
  const Case cases[] = {
      {addHours(t, 12), "2024-01-01T06:45:30"},
      {addMinutes(t, 15), "2023-12-31T19:00:30"},
      {addSeconds(t, 30), "2023-12-31T18:46:00"},
      {addHours(t, 24 * 60), "2024-02-29T18:45:30"},
      {addHours(t, -24 * 365), "2022-12-31T18:45:30"},
      {addSeconds(addMinutes(addHours(t, 120), 30), 45), "2024-01-05T19:16:15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toIsoText(c.got), c.want);
    EXPECT_EQ(c.got.utcOffsetSeconds, 7200);  // the offset is kept
    EXPECT_TRUE(isValid(c.got));
  }
  // Before 1970 the day must be rounded down, not towards zero: -1 is second 86399 of the day
  // before.
  EXPECT_EQ(toIsoText(localDateTimeFromEpoch(-1, 0)), "1969-12-31T23:59:59");
}

TEST(LocalDateTime, HugeAmountsSaturateAtTheEndsOfTheCalendar) {
  const LocalDateTime t = *makeLocalDateTime(2024, 6, 1, 0, 0, 0, 0);
  // INT64_MAX hours turned into seconds would overflow a 64-bit integer, so the amount has to be
  // limited before it is multiplied or added.
  EXPECT_EQ(toIsoText(addHours(t, INT64_MAX)), "9999-12-31T23:59:59");
  EXPECT_EQ(toIsoText(addMinutes(t, INT64_MIN)), "0001-01-01T00:00:00");
  // The second addition starts at the end of the calendar and stays there.
  EXPECT_EQ(toIsoText(addSeconds(addSeconds(t, INT64_MAX), INT64_MAX)), "9999-12-31T23:59:59");
  // Fields and second count are limited together, so the result still passes the check.
  EXPECT_TRUE(isValid(addHours(t, INT64_MAX)));
}

TEST(FixedClock, IsSetAndMovedByTestsWithAFixedOffsetOrARule) {
  FixedClock clock(0, 3600);
  // UTC second 0 seen with an offset of one hour.
  EXPECT_EQ(toIsoText(clock.now()), "1970-01-01T01:00:00");
  clock.advanceSeconds(86400 + 59);
  EXPECT_EQ(toIsoText(clock.now()), "1970-01-02T01:00:59");
  // Sets the instant as well as the offset: 10:00:59 at two hours ahead is 08:00:59 UTC.
  clock.setLocal(*makeLocalDateTime(2024, 7, 1, 10, 0, 59, 7200));
  EXPECT_EQ(clock.now().utcSeconds(), makeLocalDateTime(2024, 7, 1, 8, 0, 59, 0)->localEpochSeconds);
  // An offset that changed between 1970 and now, as in many time zones.
  clock.setOffsetRule([](int64_t utc) { return utc < 100000000 ? 3600 : 7200; });
  // The rule is asked about the instant passed in, not the clock's current one: 0 lies below the
  // limit and gives 3600, while the clock stands in 2024 and gives 7200.
  EXPECT_EQ(clock.utcOffsetAt(0), 3600);
  EXPECT_EQ(clock.now().utcOffsetSeconds, 7200);
  // Replacing the fixed offset by a rule leaves the UTC instant alone, and the rule gives the same
  // two hours for it.
  EXPECT_EQ(toIsoText(clock.now()), "2024-07-01T10:00:59");
  clock.setUtcSeconds(INT64_MAX - 5);
  clock.advanceSeconds(INT64_MAX);  // saturates, no overflow
  EXPECT_EQ(toIsoText(clock.now()), "9999-12-31T23:59:59");
}

// Runs the body under a time zone, then restores the process's own.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // Copied before setenv(), which may make the pointer from getenv() invalid.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library read TZ again; the destructor has to do the same after putting the old
    // value back.
    tzset();
  }
  ~TimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which is restored with unsetenv() and is not the same as
  // setting an empty text.
  std::optional<std::string> saved_;
};

TEST(SystemClock, GivesTheZonesOffsetOfEachDate) {
  // Built before either zone is set, so the offsets below must come from the zone in force at the
  // time of the call.
  SystemClock clock;
  {
    TimeZone tz("Europe/Berlin");
    EXPECT_EQ(clock.utcOffsetAt(0), 3600);                       // 1970-01-01: winter time
    EXPECT_EQ(clock.utcOffsetAt(1719835200), 7200);              // 2024-07-01: summer time
    EXPECT_EQ(clock.utcOffsetAt(1704110400), 3600);              // 2024-01-01
  }
  {
    TimeZone tz("UTC");
    // The real clock moves on during the test, so now is checked to lie between two readings and
    // not against one value.
    const int64_t before = std::time(nullptr);
    const LocalDateTime now = clock.now();
    const int64_t after = std::time(nullptr);
    EXPECT_EQ(now.utcOffsetSeconds, 0);
    EXPECT_GE(now.utcSeconds(), before);
    EXPECT_LE(now.utcSeconds(), after);
    EXPECT_TRUE(isValid(now));
  }
}

}  // namespace
}  // namespace bv
