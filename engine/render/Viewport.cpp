/*
 * Fits the portrait screen into a drawable area and turns top-left pointer positions into pixels
 * counted from that rect's bottom-left corner.
 */
#include "engine/render/Viewport.h"

#include <algorithm>
#include <cmath>

#include "core/ui/Widget.h"

namespace bv {

Viewport Viewport::fit(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  const double refW = Widget::kReferenceWidth, refH = Widget::kReferenceHeight;
  Viewport v;
  // Wider than portrait: full height, bars left and right; else full width.
  if (static_cast<double>(w) * refH > static_cast<double>(h) * refW) {
    v.height = h;
    // A 1920 x 1080 drawable keeps the height 1080; the width 1080 * 540 / 960 = 607.5 rounds to
    // 608, which leaves x = 656.
    v.width = std::max(1, static_cast<int>(std::lround(h * refW / refH)));
  } else {
    v.width = w;
    v.height = std::max(1, static_cast<int>(std::lround(w * refH / refW)));
  }
  v.x = (w - v.width) / 2;
  v.y = (h - v.height) / 2;
  v.refScale = static_cast<float>(v.width / refW);
  return v;
}

Vec2 Viewport::gameFromDrawableTopLeft(float px, float py, int drawableH) const {
  const float fromBottom = static_cast<float>(drawableH) - py;
  return {px - static_cast<float>(x), fromBottom - static_cast<float>(y)};
}

}  // namespace bv
