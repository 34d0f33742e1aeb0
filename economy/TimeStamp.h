// The clock behind offline gold.
//
// A time stamp is a 32-bit count of seconds: the device's local date-time
// now minus 1970-01-01 00:00:00 UTC read in local time (each with the offset
// in force at its own date). TimeStamp keeps the latest record of it in the
// settings store ("TimeStamp") and converts stamps into whole units.
//
// A record never moves backwards: a clock set back and then forward again
// must not count the same time away twice (see Record).
#pragma once

#include <cstdint>

#include "core/Component.h"

namespace bv {

class TimeStamp : public Comp<TimeStamp> {
 public:
  enum class TimeUnit : int32_t { SECOND = 0, MINUTE = 1, HOUR = 2, DAY = 3 };

  static constexpr const char* kKey = "TimeStamp";

  TimeUnit unit = TimeUnit::MINUTE;  // unit of the *Unit answers

  // The current stamp; 0 without a clock. Saturates at the 32-bit limits.
  int GetCurrentTimeStamp() const;
  // Stores the current stamp, unless the stored one is later (a clock set
  // backwards leaves the record where it was).
  void Record();
  // The stored stamp, recording the current one first when there is none.
  int GetRecordTimeStamp();
  int GetCurrentTimeStampUnit() const;
  int GetRecordTimeStampUnit();
  // `timeStamp` in `unit`, truncated toward zero; 0 for an unknown unit.
  int ExportToTimeStampUnit(int timeStamp) const;
};

}  // namespace bv
