// The device's local date and time.
//
// now() gives the wall clock of the device's time zone. The free helpers do
// wall-clock arithmetic ("now plus 12 hours" for a reminder): they move the
// local fields and keep the offset, as a phone's local date-time type does, so
// a daylight-saving change between now and the result is not applied.
// Results are kept within years 1..9999; arithmetic past that saturates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bv {

struct LocalDateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  // Seconds from 1970-01-01 00:00:00 to this wall-clock reading, counted as
  // if local time were UTC (= UTC seconds + utcOffsetSeconds).
  int64_t localEpochSeconds = 0;
  // Local time minus UTC, in seconds (+3600 for UTC+1).
  int32_t utcOffsetSeconds = 0;

  // The instant, in seconds since the epoch (UTC).
  int64_t utcSeconds() const { return localEpochSeconds - utcOffsetSeconds; }
  bool operator==(const LocalDateTime&) const = default;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual LocalDateTime now() const = 0;
  // The offset of local time from UTC in force at an instant (seconds since
  // the epoch, UTC), e.g. on 1970-01-01 for the offline-gold time stamp.
  virtual int32_t utcOffsetAt(int64_t utcSeconds) const = 0;
};

// The reading at `localEpochSeconds` (clamped to years 1..9999) with the offset given.
LocalDateTime localDateTimeFromEpoch(int64_t localEpochSeconds, int32_t utcOffsetSeconds);
// A reading from its fields; empty when a field is out of range (month 13,
// 30 February, hour 24, a year outside 1..9999).
std::optional<LocalDateTime> makeLocalDateTime(int year, int month, int day, int hour, int minute,
                                               int second, int32_t utcOffsetSeconds);
// True when the fields are in range and agree with localEpochSeconds.
bool isValid(const LocalDateTime& t);

LocalDateTime addSeconds(const LocalDateTime& t, int64_t seconds);
LocalDateTime addMinutes(const LocalDateTime& t, int64_t minutes);
LocalDateTime addHours(const LocalDateTime& t, int64_t hours);

// "YYYY-MM-DDTHH:MM:SS" of the local fields.
std::string toIsoText(const LocalDateTime& t);

}  // namespace bv
