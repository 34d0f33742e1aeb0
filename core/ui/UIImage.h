// An image widget (steering hints, timer ring, rank stars). Plain data: the
// front end draws `sprite` tinted by the widget colour, and when `fill` is not
// None only the fillAmount part of it. The colour is kept as written, alpha
// below 0 included (a fading hint keeps falling); the front end clamps it
// when drawing.
#pragma once

#include <string>

#include "core/ui/Widget.h"

namespace bv {

class UIImage : public Comp<UIImage, Widget> {
 public:
  enum class Fill { None, Horizontal, Vertical, Radial360 };

  std::string sprite;        // image name known to the front end; empty = plain colour
  Fill fill = Fill::None;
  // 0..1; a written value is kept within that range (not-a-number is ignored).
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace bv
