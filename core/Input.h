// Input as one frame sees it, written by the front end (SDL), by a script in
// tests, or by the autopilot before the frame runs. Sampled once per frame.
#pragma once

#include <bitset>

namespace bv {

enum class Key : int { Space, Return, Left, Right, Up, Down, Z, X, Escape, Count };

struct Vec2 {
  float x = 0, y = 0;
  constexpr bool operator==(const Vec2&) const = default;
};

class Input {
 public:
  // The primary pointer: mouse button 0 or the first finger.
  bool pointerPressed() const { return pointerPressed_; }  // went down this frame
  bool pointerHeld() const { return pointerHeld_; }
  bool pointerReleased() const { return pointerReleased_; }
  Vec2 pointerPosition() const { return pointerPos_; }  // pixels, origin bottom-left
  float screenWidth() const { return screenW_; }
  float screenHeight() const { return screenH_; }
  bool keyHeld(Key k) const { return held_[static_cast<size_t>(k)]; }
  bool keyPressed(Key k) const { return pressed_[static_cast<size_t>(k)]; }
  // -1..1
  float axisHorizontal() const { return axisH_; }
  float axisVertical() const { return axisV_; }

  // Writers (drivers).
  void setScreenSize(float w, float h) {
    screenW_ = w > 1 ? w : 1;
    screenH_ = h > 1 ? h : 1;
  }
  // Sets this frame's pointer; pressed/released follow from the last frame.
  void setPointer(bool down, Vec2 pos) {
    pointerPressed_ = down && !pointerHeld_;
    pointerReleased_ = !down && pointerHeld_;
    pointerHeld_ = down;
    pointerPos_ = pos;
  }
  void setKey(Key k, bool down) {
    auto i = static_cast<size_t>(k);
    pressed_[i] = down && !held_[i];
    held_[i] = down;
  }
  // Clears the "this frame" edges once a frame has used them.
  void endFrame() {
    pointerPressed_ = pointerReleased_ = false;
    pressed_.reset();
  }
  void setAxes(float h, float v) {
    axisH_ = h;
    axisV_ = v;
  }

 private:
  bool pointerPressed_ = false, pointerHeld_ = false, pointerReleased_ = false;
  Vec2 pointerPos_;
  float screenW_ = 540, screenH_ = 960;
  std::bitset<static_cast<size_t>(Key::Count)> held_, pressed_;
  float axisH_ = 0, axisV_ = 0;
};

}  // namespace bv
