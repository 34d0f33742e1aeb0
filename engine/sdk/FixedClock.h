// A clock that tests set and move by hand. It reads the instant it was set
// to, with a fixed UTC offset or with an offset rule (to model a time zone
// whose offset changed, e.g. between 1970 and now, or at daylight saving).
#pragma once

#include <functional>

#include "core/sdk/IClock.h"

namespace bv {

class FixedClock final : public IClock {
 public:
  // Starts at 2024-01-01 12:00:00 UTC, offset 0.
  FixedClock() = default;
  FixedClock(int64_t utcSeconds, int32_t utcOffsetSeconds) : utc_(utcSeconds), offset_(utcOffsetSeconds) {}

  LocalDateTime now() const override;
  int32_t utcOffsetAt(int64_t utcSeconds) const override;

  void setUtcSeconds(int64_t utcSeconds) { utc_ = utcSeconds; }
  // Sets the instant from a local reading (its offset is taken as given).
  void setLocal(const LocalDateTime& local) { utc_ = local.utcSeconds(); }
  // Saturates instead of overflowing.
  void advanceSeconds(int64_t seconds);
  // A fixed offset for every instant; drops any rule.
  void setUtcOffset(int32_t utcOffsetSeconds) {
    offset_ = utcOffsetSeconds;
    rule_ = nullptr;
  }
  // The offset as a function of the instant (UTC seconds).
  void setOffsetRule(std::function<int32_t(int64_t)> rule) { rule_ = std::move(rule); }

 private:
  int64_t utc_ = 1704110400;  // 2024-01-01 12:00:00 UTC
  int32_t offset_ = 0;
  std::function<int32_t(int64_t)> rule_;
};

}  // namespace bv
