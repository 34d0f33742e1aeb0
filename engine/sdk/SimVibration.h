// Simulated device vibration: counts the calls.
#pragma once

#include "core/MainQueue.h"
#include "core/sdk/IVibration.h"

namespace bv {

class SimVibration final : public IVibration {
 public:
  explicit SimVibration(MainQueue& queue) : queue_(queue) {}
  void vibrate() override { ++count_; }
  int count() const { return count_; }

 private:
  [[maybe_unused]] MainQueue& queue_;  // nothing comes back from a vibration
  int count_ = 0;
};

}  // namespace bv
