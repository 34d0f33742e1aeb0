// A UI widget: a rectangle laid out in its parent panel, with a colour.
//
// Plain data that the UI front end draws and hit-tests and headless tests
// read. Layout is in reference pixels of a 540 x 960 portrait screen, origin
// bottom-left, y up (like the pointer); the front end scales it to the real
// screen. A widget's parent panel is the nearest ancestor object with a
// Widget, or the whole reference screen. On each axis the anchors pick a
// span of the parent (0..1); `size` is added to that span (with both anchors
// equal it is the plain size), and the pivot point, at `pivot` (0..1) of
// the rect, sits `offset` pixels from the anchors' point at `pivot`.
//
// A plain Widget is a panel or an empty rect; UIText, UIImage, UISlider,
// UIScrollbar and UIButton derive from it.
#pragma once

#include "core/Component.h"
#include "core/Input.h"
#include "core/Math.h"

namespace bv {

// A rect in reference pixels; x, y is the bottom-left corner.
struct UIRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h && w >= 0 && h >= 0; }
  constexpr bool operator==(const UIRect&) const = default;
};

class Widget : public Comp<Widget> {
 public:
  static constexpr float kReferenceWidth = 540.0f;
  static constexpr float kReferenceHeight = 960.0f;

  Vec2 anchorMin{0.5f, 0.5f};  // 0..1 of the parent
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};      // 0..1 of this rect
  Vec2 offset;                 // reference pixels from the anchors' pivot point
  Vec2 size{100, 100};         // reference pixels, added to the anchors' span
  Color color;                 // RGBA tint; any values, alpha included, are kept as written
  bool raycastTarget = true;   // takes pointer hits

  // This rect inside `parent`.
  UIRect layoutIn(const UIRect& parent) const;
  // This rect on the reference screen, through the parent panels.
  UIRect screenRect() const;
  // Takes a pointer hit at `p` (reference pixels): a raycast target, active
  // and enabled, with `p` inside.
  bool hitTest(Vec2 p) const;
  // The whole reference screen.
  static UIRect referenceScreen() { return {0, 0, kReferenceWidth, kReferenceHeight}; }
};

}  // namespace bv
