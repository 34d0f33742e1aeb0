/*
 * Serves a time set by hand, shifted by an offset that a rule, when set, overrides; sums clamp at
 * the int64 limits.
 */
#include "engine/sdk/FixedClock.h"

namespace bv {

int32_t FixedClock::utcOffsetAt(int64_t utcSeconds) const { return rule_ ? rule_(utcSeconds) : offset_; }

void FixedClock::advanceSeconds(int64_t seconds) {
  // On overflow the sign of `seconds` tells which limit was crossed.
  if (__builtin_add_overflow(utc_, seconds, &utc_)) utc_ = seconds > 0 ? INT64_MAX : INT64_MIN;
}

LocalDateTime FixedClock::now() const {
  const int32_t offset = utcOffsetAt(utc_);
  int64_t local;
  if (__builtin_add_overflow(utc_, int64_t{offset}, &local)) local = offset > 0 ? INT64_MAX : INT64_MIN;
  return localDateTimeFromEpoch(local, offset);
}

}  // namespace bv
