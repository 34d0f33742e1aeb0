// The headless screen capture: records the requested file names (the window
// renderer saves real PNGs). A name that is not a plain file name is refused
// with one log line.
#pragma once

#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/ILog.h"
#include "core/sdk/IScreenCapture.h"

namespace bv {

class SimScreenCapture final : public IScreenCapture {
 public:
  SimScreenCapture(MainQueue& queue, ILog& log) : queue_(queue), log_(log) {}

  void capture(const std::string& fileName) override;
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  [[maybe_unused]] MainQueue& queue_;  // nothing comes back from a capture
  ILog& log_;
  std::vector<std::string> requests_;
};

}  // namespace bv
