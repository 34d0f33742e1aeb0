// Frame and physics time as the game reads it.
//
// Scaled frame time = min(unscaled frame time, maximumDeltaTime) x time
// scale. Inside a physics tick deltaTime() reads as the fixed step. At time
// scale 0 there are no physics steps and scaled timers stand still, while
// frame ticks, unscaled time and real time since start-up go on.
#pragma once

#include <cstdint>

namespace bv {

class Time {
 public:
  float deltaTime() const { return inPhysicsStep_ ? fixedDeltaTime_ : deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  // Scaled seconds since start-up.
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  // Real seconds since start-up; survives scene loads, ignores the time scale.
  double realtimeSinceStartup() const { return realtime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  uint64_t frameCount() const { return frameCount_; }
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  float maximumDeltaTime() const { return maximumDeltaTime_; }
  void setFixedDeltaTime(float s) { fixedDeltaTime_ = s > 0 ? s : fixedDeltaTime_; }
  int maxPhysicsStepsPerFrame() const { return maxSteps_; }
  void setMaxPhysicsStepsPerFrame(int n) { maxSteps_ = n < 1 ? 1 : n; }
  bool inPhysicsStep() const { return inPhysicsStep_; }

 private:
  friend class World;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float fixedDeltaTime_ = 0.02f;
  double time_ = 0;
  double unscaledTime_ = 0;
  double realtime_ = 0;
  float timeScale_ = 1;
  uint64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  float maximumDeltaTime_ = 1.0f / 3.0f;
  int maxSteps_ = 17;
  double accumulator_ = 0;
  bool inPhysicsStep_ = false;
};

}  // namespace bv
