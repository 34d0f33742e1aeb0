// A simulated attribution SDK. A tracking-authorisation request is answered
// through the MainQueue with the configured status, or, the way the SDK
// answers on Android, with a log line only.
#pragma once

#include "core/MainQueue.h"
#include "core/sdk/IAttribution.h"
#include "core/sdk/ILog.h"

namespace bv {

class SimAttribution final : public IAttribution {
 public:
  SimAttribution(MainQueue& queue, ILog& log) : queue_(queue), log_(log) {}

  void requestTrackingAuthorization(std::function<void(int)> done, AliveFn alive) override;

  void setStatus(int status) { status_ = status; }
  void setLogOnly(bool logOnly) { logOnly_ = logOnly; }
  int requests() const { return requests_; }

 private:
  MainQueue& queue_;
  ILog& log_;
  int status_ = kTrackingAuthorized;
  bool logOnly_ = false;
  int requests_ = 0;
};

}  // namespace bv
