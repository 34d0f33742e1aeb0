// Frame times of a windowed run, for the summary `play --stats` prints at
// exit: how long each frame's own work took (events, the game's frame,
// sound, drawing and the wait for the GPU), with the wait for the game's
// target frame rate left out, so the figure says what the machine could
// reach, not what the game asked for.
//
// Times are kept in a list reserved up front; recording a frame allocates
// nothing until that much is used.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bv {

class FrameStats {
 public:
  explicit FrameStats(size_t reserveFrames = 1 << 16) { seconds_.reserve(reserveFrames); }

  // One frame's work, seconds. Negative or non-finite times are not counted.
  void record(double seconds);
  size_t count() const { return seconds_.size(); }

  // The q-th quantile (0..1) of the times, seconds: the smallest time that
  // at least q of the frames stayed within. 0 with no frames.
  double quantile(double q) const;

  // "stats: 1500 frames, frame time median 4.20 ms, p99 7.81 ms: 238 fps";
  // "stats: no frames" when there were none.
  std::string summary() const;

 private:
  std::vector<double> seconds_;
  mutable std::vector<double> sorted_;  // scratch for the quantiles
};

}  // namespace bv
