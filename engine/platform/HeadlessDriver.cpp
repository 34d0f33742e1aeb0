/*
 * Steps a World without a window: each frame applies the script events that are due, writes the
 * pointer, runs the hooks, then runs the world and advances the counter. Pointer state carries
 * over between frames, so a scripted press holds until its release event.
 */
#include "engine/platform/HeadlessDriver.h"

#include "core/World.h"

namespace bv {

HeadlessDriver::HeadlessDriver(World& w, float frameSeconds) : world_(w), dt_(frameSeconds > 0 ? frameSeconds : 1.0f / 60.0f) {}

// The frame counter is not rewound, so events dated before the current frame all apply together on
// the next one.
void HeadlessDriver::setScript(std::vector<InputEvent> events) {
  script_ = std::move(events);
  next_ = 0;
}

void HeadlessDriver::runFrame() {
  Input& in = world_.input();
  while (next_ < script_.size() && script_[next_].frame <= frames_) {
    const InputEvent& e = script_[next_++];
    switch (e.kind) {
      case InputEvent::Kind::PointerDown: held_ = true; pos_ = e.pos; break;
      case InputEvent::Kind::PointerMove: pos_ = e.pos; break;
      case InputEvent::Kind::PointerUp: held_ = false; pos_ = e.pos; break;
      case InputEvent::Kind::KeyDown: in.setKey(e.key, true); break;
      case InputEvent::Kind::KeyUp: in.setKey(e.key, false); break;
      case InputEvent::Kind::Axes: in.setAxes(e.h, e.v); break;
    }
  }
  // The pointer is written once a frame (its pressed edge depends on it):
  // by the input source when there is one, else from the script.
  if (source_)
    source_(frames_, in);
  else
    in.setPointer(held_, pos_);
  for (auto& h : hooks_) h(dt_);
  world_.frame(dt_);
  ++frames_;
}

void HeadlessDriver::run(uint64_t frames) {
  for (uint64_t i = 0; i < frames; ++i) runFrame();
}

bool HeadlessDriver::runUntil(const std::function<bool()>& pred, uint64_t maxFrames) {
  for (uint64_t i = 0; i < maxFrames; ++i) {
    runFrame();
    // Tested only after a frame, so at least one runs even if pred already holds, unless maxFrames
    // is 0.
    if (pred()) return true;
  }
  return false;
}

}  // namespace bv
