/*
 * Resolves a widget's rect by recursion: screenRect climbs to the nearest ancestor widget, takes
 * that one's screenRect and lays this one out inside it, with no result cached between calls.
 */
#include "core/ui/Widget.h"

#include "core/GameObject.h"

namespace bv {

UIRect Widget::layoutIn(const UIRect& parent) const {
  // With origin 0, span 540, anchors 0 and 1, size -40 and pivot 0.5, the length is 500 and the
  // position 270 - 250 = 20.
  auto axis = [](float origin, float span, float aMin, float aMax, float piv, float off, float sz, float& outPos, float& outLen) {
    const float lo = origin + span * aMin, hi = origin + span * aMax;
    outLen = (hi - lo) + sz;
    const float pivotAt = lo + (hi - lo) * piv + off;
    outPos = pivotAt - outLen * piv;
  };
  UIRect r;
  axis(parent.x, parent.w, anchorMin.x, anchorMax.x, pivot.x, offset.x, size.x, r.x, r.w);
  axis(parent.y, parent.h, anchorMin.y, anchorMax.y, pivot.y, offset.y, size.y, r.y, r.h);
  return r;
}

UIRect Widget::screenRect() const {
  const Transform* p = transform().parent();
  while (p) {
    if (const Widget* w = p->gameObject()->getComponent<Widget>()) return layoutIn(w->screenRect());
    p = p->parent();
  }
  return layoutIn(referenceScreen());
}

bool Widget::hitTest(Vec2 p) const { return raycastTarget && isActiveAndEnabled() && screenRect().contains(p); }

}  // namespace bv
