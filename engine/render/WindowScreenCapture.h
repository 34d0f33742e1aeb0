// The game's screen capture in the window: a request names a plain file;
// the next drawn frame is saved there as a PNG, inside the data directory.
//
// Anything but a plain file name (a path, "..", an empty name) is refused
// with one log line, as is every request when there is no data directory.
// The front end calls saveQueued() with each drawn frame.
#pragma once

#include <string>
#include <vector>

#include "core/sdk/IScreenCapture.h"

namespace bv {

class ILog;
struct Image;

class WindowScreenCapture final : public IScreenCapture {
 public:
  // `log` may be null (messages go nowhere then).
  WindowScreenCapture(std::string dataDir, ILog* log) : dir_(std::move(dataDir)), log_(log) {}

  void capture(const std::string& fileName) override;
  bool hasQueued() const { return !queued_.empty(); }
  // Writes every queued capture from `frame`; logs each save or failure.
  void saveQueued(const Image& frame);
  // Full paths written so far.
  const std::vector<std::string>& saved() const { return saved_; }

 private:
  void say(const std::string& line);

  std::string dir_;
  ILog* log_;
  std::vector<std::string> queued_;
  std::vector<std::string> saved_;
};

}  // namespace bv
