// What a soak run watches: counts of live things, frame cost and memory,
// sampled at intervals, and whether every pose is still a number.
//
// The soak loop owns the probe and feeds it each frame's wall-clock cost;
// take() reads the World and the physics engine (read only) into one sample
// and starts the next interval. judgeSoak() turns the samples into the
// verdict: a count or memory that keeps growing fails, and the flatness
// ratios (last minute over first minute) are reported beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bv {

class World;

struct SoakSample {
  double gameSeconds = 0;     // frames so far x frame time (the game's unscaled clock)
  int runs = 0;               // runs begun so far
  size_t objects = 0;         // live GameObjects
  size_t liveRefs = 0;        // objects and components with a live handle
  int bodies = 0;             // physics bodies
  int colliders = 0;          // physics colliders
  size_t routines = 0;        // running stepped routines
  size_t delayedDestroys = 0; // destroy(obj, delay) calls not yet due
  double frameMedianUs = 0;   // median frame cost of the interval, microseconds
  double frameMaxUs = 0;      // worst frame of the interval, microseconds
  size_t residentKb = 0;      // the process's resident memory, KiB
};

std::string soakSampleLine(const SoakSample& s, bool json);

// Whether one series stays bounded: the maximum over the last third of the
// samples may not exceed 1.5 x the maximum over the first third plus `slack`.
// Fewer than three samples cannot be judged and pass.
struct Growth {
  bool judged = false;
  bool bounded = true;
  double firstMax = 0, lastMax = 0;
  double limit = 0;  // 1.5 x firstMax + slack
};
Growth judgeGrowth(const std::vector<double>& series, double slack);

// Mean over the samples of the last `window` game seconds divided by the
// mean over the first `window` seconds (each window holds at least one
// sample). NaN when there are no samples or the first mean is zero.
double lastOverFirst(const std::vector<SoakSample>& samples, double (*value)(const SoakSample&),
                     double window = 60.0);

struct SoakVerdict {
  bool ok = true;
  std::string problem;  // one plain line naming the first problem, when !ok
  std::string growth;   // "objects 430 -> 428, ..." (first-third peak -> last-third peak)
  double frameRatio = 0, objectRatio = 0, memoryRatio = 0;  // last minute / first minute
};
// Judges the counts and memory of a whole run (frame cost is only reported);
// growth needs at least 15 samples, fewer pass with "not judged".
SoakVerdict judgeSoak(const std::vector<SoakSample>& samples);
// The last line of a soak: passed or failed, the peaks and the ratios.
std::string soakVerdictLine(const SoakVerdict& v, double gameSeconds, int runs, size_t samples, bool json);

// The resident memory of this process from /proc/self/statm, KiB (0 if unreadable).
size_t residentKilobytes();

class SoakProbe {
 public:
  explicit SoakProbe(World& w) : world_(w) {}

  // One frame's wall-clock cost, microseconds.
  void addFrameCost(double us) { costs_.push_back(us); }
  // Every object's local pose (cheap, each frame: bodies write theirs back
  // there); with `deep` also world poses and the bodies' own poses. Empty
  // when all are finite, else which object and what.
  std::string findBadPose(bool deep) const;
  // Reads the counts and ends the frame-cost interval.
  SoakSample take(double gameSeconds, int runs);

 private:
  World& world_;
  std::vector<double> costs_;  // this interval's frame costs, microseconds
};

}  // namespace bv
