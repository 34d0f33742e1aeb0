// Runs a World with no window: fixed 1/60 s frames, input from a script or
// an autopilot, and the per-frame hooks of the simulated SDKs (advanced on
// real frame time). Real time since start-up advances by the frame time, so
// slow motion, count-downs and interstitial gaps are deterministic here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Input.h"

namespace bv {

class World;

// One scripted input change, applied at the start of its frame.
struct InputEvent {
  enum class Kind : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Axes };
  uint64_t frame = 0;
  Kind kind = Kind::PointerMove;
  Vec2 pos;        // pointer events
  Key key = Key::Space;
  float h = 0, v = 0;  // axes
};

class HeadlessDriver {
 public:
  explicit HeadlessDriver(World& w, float frameSeconds = 1.0f / 60.0f);

  // Scripted events; they must be sorted by frame.
  void setScript(std::vector<InputEvent> events);
  // Called before each frame to write input (the autopilot). When set it owns
  // the pointer (call Input::setPointer once); scripted keys still apply.
  void setInputSource(std::function<void(uint64_t frame, Input&)> fn) { source_ = std::move(fn); }
  // Called once per frame before the World runs it, with the frame time.
  void addFrameHook(std::function<void(float)> fn) { hooks_.push_back(std::move(fn)); }

  void runFrame();
  void run(uint64_t frames);
  // Runs until pred() holds (checked after each frame) or maxFrames ran.
  bool runUntil(const std::function<bool()>& pred, uint64_t maxFrames);
  uint64_t framesRun() const { return frames_; }
  float frameSeconds() const { return dt_; }

 private:
  World& world_;
  float dt_;
  uint64_t frames_ = 0;
  std::vector<InputEvent> script_;
  size_t next_ = 0;
  bool held_ = false;
  Vec2 pos_;
  std::function<void(uint64_t, Input&)> source_;
  std::vector<std::function<void(float)>> hooks_;
};

}  // namespace bv
