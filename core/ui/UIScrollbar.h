// A scroll bar (the garage carousel).
//
// The value is within [0, 1]. With N >= 2 steps every written value snaps to
// the nearest position j / (N - 1); a value exactly halfway between two
// positions goes to the one on the side it moved toward, so a move of half a
// spacing always reaches the neighbour. Fewer than 2 steps: no snapping.
// Changing the steps snaps the value again. A change of value calls the
// on-change handlers with the new value.
//
// The UI front end drives drags: beginDrag at the pointer's place along the
// bar (alongFromPoint), dragTo while it moves, endDrag when released. The
// handle covers handleSize() of the bar and keeps the point where it was grabbed.
#pragma once

#include "core/ui/HandlerList.h"
#include "core/ui/Widget.h"

namespace bv {

class UIScrollbar : public Comp<UIScrollbar, Widget> {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  float value() const { return value_; }
  // Not-a-number writes are ignored.
  void setValue(float v) { set(v, true); }
  void setValueWithoutNotify(float v) { set(v, false); }
  int numberOfSteps() const { return steps_; }
  void setNumberOfSteps(int n);  // below 0 counts as 0
  // Share of the bar the handle covers, 0..1 (a scroll bar's "size"; the
  // widget's own `size` is its layout).
  float handleSize() const { return handle_; }
  void setHandleSize(float s);
  Direction direction = Direction::LeftToRight;

  // The snapped value a write of `v` would give, from the current value.
  float snapped(float v) const;

  // Drag, with `along` the pointer's place along the bar (0 = start, 1 = end
  // in `direction`). Grabbing outside the handle centres the handle there.
  // False (and no drag) when the bar is not active and enabled.
  bool beginDrag(float along);
  void dragTo(float along);
  void endDrag() { dragging_ = false; }
  bool dragging() const { return dragging_; }
  // Where a reference-pixel point lies along the bar's rect, in `direction`.
  float alongFromPoint(Vec2 p) const;

  HandlerList<float> onValueChanged;

 private:
  void set(float v, bool notify);

  float value_ = 0;
  float handle_ = 0.2f;
  int steps_ = 0;
  bool dragging_ = false;
  float grab_ = 0;  // where on the handle it was grabbed, in bar lengths
};

}  // namespace bv
