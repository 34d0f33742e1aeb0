/*
 * Builds local time by adding the zone's offset at that instant to UTC seconds: 1000 with offset
 * 3600 becomes 4600. A failed conversion gives offset 0.
 */
#include "engine/sdk/SystemClock.h"

#include <ctime>

namespace bv {

int32_t SystemClock::utcOffsetAt(int64_t utcSeconds) const {
  const time_t t = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

LocalDateTime SystemClock::now() const {
  const int64_t utc = static_cast<int64_t>(std::time(nullptr));
  const int32_t offset = utcOffsetAt(utc);
  return localDateTimeFromEpoch(utc + offset, offset);
}

}  // namespace bv
