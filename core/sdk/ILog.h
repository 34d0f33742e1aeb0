// The debug log: one plain text line per call, no levels. The game writes the
// outcomes of SDK calls here; the simulated SDKs write what a real one would
// print to its console. A line may itself contain '\n'.
#pragma once

#include <string>

namespace bv {

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void line(const std::string& text) = 0;
};

}  // namespace bv
