// Work handed to the main thread: SDK callbacks are posted here and run by
// the World at its fixed point in the frame (after the physics steps, before
// the frame ticks), never inside the call that asked for them.
#pragma once

#include <functional>
#include <vector>

namespace bv {

class MainQueue {
 public:
  void post(std::function<void()> fn) { pending_.push_back(std::move(fn)); }
  // Runs what was posted before this call; work posted while draining waits
  // for the next drain, so a callback that posts another cannot spin.
  void drain() {
    running_.swap(pending_);
    for (auto& fn : running_) fn();
    running_.clear();
  }
  bool empty() const { return pending_.empty(); }

 private:
  std::vector<std::function<void()>> pending_, running_;
};

}  // namespace bv
