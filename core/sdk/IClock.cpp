/*
 * Converts between calendar fields and a count of local seconds, and does date arithmetic on that
 * count. Fields become days, then seconds; the way back clamps the seconds, splits off the day and
 * rebuilds the fields. The add helpers change only the count and pass through that same path, so
 * their results always have matching fields and stay in range.
 */
#include "core/sdk/IClock.h"

#include <cstdio>

namespace bv {

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years start in March here, so a leap day falls at the end and January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil, using the same March-based years and 400-year eras of 146097 days.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections keep a leap day in its own year: day 1460 gives 1459 / 365 = 3, not 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// 0001-01-01 00:00:00 and 9999-12-31 23:59:59.
const int64_t kMinLocal = daysFromCivil(1, 1, 1) * 86400;
const int64_t kMaxLocal = daysFromCivil(10000, 1, 1) * 86400 - 1;

// Rounds down, unlike plain division: second -1 falls on day -1, leaving 86399, which reads
// 23:59:59.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A sum overflows only when both signs agree, so the sign of b tells which end was passed.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}

}  // namespace

LocalDateTime localDateTimeFromEpoch(int64_t localEpochSeconds, int32_t utcOffsetSeconds) {
  const int64_t s = localEpochSeconds < kMinLocal ? kMinLocal
                    : localEpochSeconds > kMaxLocal ? kMaxLocal
                                                    : localEpochSeconds;
  LocalDateTime t;
  const int64_t days = floorDiv(s, 86400);
  const int64_t secOfDay = s - days * 86400;
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(secOfDay / 3600);
  t.minute = static_cast<int>(secOfDay / 60 % 60);
  t.second = static_cast<int>(secOfDay % 60);
  t.localEpochSeconds = s;
  t.utcOffsetSeconds = utcOffsetSeconds;
  return t;
}

std::optional<LocalDateTime> makeLocalDateTime(int year, int month, int day, int hour, int minute,
                                               int second, int32_t utcOffsetSeconds) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
  const int64_t s = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return localDateTimeFromEpoch(s, utcOffsetSeconds);
}

// Rebuilds the count from the fields, so a reading whose fields were edited without updating
// localEpochSeconds fails.
bool isValid(const LocalDateTime& t) {
  const auto made = makeLocalDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.utcOffsetSeconds);
  return made && made->localEpochSeconds == t.localEpochSeconds;
}

LocalDateTime addSeconds(const LocalDateTime& t, int64_t seconds) {
  return localDateTimeFromEpoch(saturatingAdd(t.localEpochSeconds, seconds), t.utcOffsetSeconds);
}

// Both steps saturate, so a huge count ends at the clamp in localDateTimeFromEpoch instead of
// wrapping round.
LocalDateTime addMinutes(const LocalDateTime& t, int64_t minutes) {
  return addSeconds(t, saturatingMul(minutes, 60));
}

LocalDateTime addHours(const LocalDateTime& t, int64_t hours) {
  return addSeconds(t, saturatingMul(hours, 3600));
}

std::string toIsoText(const LocalDateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

}  // namespace bv
