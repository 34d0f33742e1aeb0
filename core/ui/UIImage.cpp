/*
 * NaN is dropped before the clamp, since every ordered comparison with it is false.
 */
#include "core/ui/UIImage.h"

#include <cmath>

namespace bv {

void UIImage::setFillAmount(float f) {
  if (std::isnan(f)) return;
  fillAmount_ = clamp01(f);
}

}  // namespace bv
