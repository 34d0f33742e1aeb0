/*
 * Turns pointer places into snapped values. beginDrag stores where the handle is held; dragTo
 * subtracts that and divides by the free travel. set snaps, stores and then notifies, so a handler
 * reading value() sees the new one.
 */
#include "core/ui/UIScrollbar.h"

#include <cmath>

namespace bv {

float UIScrollbar::snapped(float v) const {
  v = clamp01(v);
  if (steps_ < 2) return v;
  const float last = static_cast<float>(steps_ - 1);
  const float x = v * last;
  float j = std::floor(x);
  const float frac = x - j;
  // With 5 steps and value 0.5, a write of 0.625 gives x = 2.5 and rises to 0.75; 0.375 gives x =
  // 1.5 and falls to 0.25.
  if (frac > 0.5f || (frac == 0.5f && v >= value_)) j += 1;
  return clamp01(j / last);
}

void UIScrollbar::set(float v, bool notify) {
  if (std::isnan(v)) return;
  const float s = snapped(v);
  if (s == value_) return;
  value_ = s;
  if (notify) onValueChanged.invoke(value_);
}

void UIScrollbar::setNumberOfSteps(int n) {
  n = n < 0 ? 0 : n;
  if (n == steps_) return;
  steps_ = n;
  set(value_, true);
}

void UIScrollbar::setHandleSize(float s) {
  if (std::isnan(s)) return;
  handle_ = clamp01(s);
}

bool UIScrollbar::beginDrag(float along) {
  dragging_ = false;
  if (!isActiveAndEnabled() || std::isnan(along)) return false;
  // With handle 0.2 and value 0.5 the handle covers 0.4 to 0.6; grabbed at 0.45, grab_ is 0.05,
  // and dragging to 0.85 gives 1.
  const float travel = 1.0f - handle_;
  const float start = value_ * travel;
  // Set before dragTo, which ignores calls outside a drag.
  dragging_ = true;
  if (along >= start && along <= start + handle_) {
    grab_ = along - start;
  } else {
    grab_ = handle_ * 0.5f;
    dragTo(along);
  }
  return true;
}

void UIScrollbar::dragTo(float along) {
  const float travel = 1.0f - handle_;
  // A handle as long as the bar has nowhere to go.
  if (!dragging_ || std::isnan(along) || travel <= 0) return;
  setValue((along - grab_) / travel);
}

float UIScrollbar::alongFromPoint(Vec2 p) const {
  const UIRect r = screenRect();
  float t = 0;
  switch (direction) {
    case Direction::LeftToRight:
    case Direction::RightToLeft:
      t = r.w != 0 ? (p.x - r.x) / r.w : 0.0f;
      break;
    case Direction::BottomToTop:
    case Direction::TopToBottom:
      t = r.h != 0 ? (p.y - r.y) / r.h : 0.0f;
      break;
  }
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
  return t;
}

}  // namespace bv
