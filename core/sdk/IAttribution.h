// The attribution SDK: the request for the user's tracking authorisation.
// The answer arrives later on the main thread (through the MainQueue), never
// inside the call, and only while `alive` answers true.
#pragma once

#include <functional>

#include "core/sdk/AliveFn.h"

namespace bv {

// The status values the callback receives.
enum TrackingStatus : int {
  kTrackingNotDetermined = 0,
  kTrackingRestricted = 1,
  kTrackingDenied = 2,
  kTrackingAuthorized = 3,
};

class IAttribution {
 public:
  virtual ~IAttribution() = default;
  virtual void requestTrackingAuthorization(std::function<void(int status)> done, AliveFn alive) = 0;
};

}  // namespace bv
