#include "economy/TimeStamp.h"

#include <limits>

#include "core/World.h"
#include "core/sdk/IClock.h"
#include "core/sdk/ILog.h"
#include "core/store/ISettingsStore.h"

namespace bv {

namespace {
int clampToInt(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int>::min();
  constexpr int64_t hi = std::numeric_limits<int>::max();
  return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}
}  // namespace

int TimeStamp::GetCurrentTimeStamp() const {
  const IClock* clock = world().services().clock;
  if (!clock) return 0;
  // Local now minus the epoch read in local time (with 1970's own offset).
  const int64_t epochLocal = clock->utcOffsetAt(0);
  return clampToInt(clock->now().localEpochSeconds - epochLocal);
}

void TimeStamp::Record() {
  ISettingsStore* store = world().services().store;
  if (!store) return;
  const int now = GetCurrentTimeStamp();
  if (store->has(kKey) && store->get(kKey) > now) {
    // The clock went back: moving the record back with it would let the same
    // time away be paid again once the clock is right.
    if (auto* log = world().services().log) log->line("TimeStamp: the clock reads earlier than the last record; record kept");
    return;
  }
  store->set(kKey, now);
}

int TimeStamp::GetRecordTimeStamp() {
  ISettingsStore* store = world().services().store;
  if (!store) return GetCurrentTimeStamp();
  if (!store->has(kKey)) Record();
  return store->get(kKey);
}

int TimeStamp::ExportToTimeStampUnit(int timeStamp) const {
  switch (unit) {
    case TimeUnit::SECOND: return timeStamp;
    case TimeUnit::MINUTE: return timeStamp / 60;
    case TimeUnit::HOUR: return timeStamp / 3600;
    case TimeUnit::DAY: return timeStamp / 86400;
  }
  return 0;
}

int TimeStamp::GetCurrentTimeStampUnit() const { return ExportToTimeStampUnit(GetCurrentTimeStamp()); }

int TimeStamp::GetRecordTimeStampUnit() { return ExportToTimeStampUnit(GetRecordTimeStamp()); }

}  // namespace bv
