/*
 * Funnels writes and bound changes through set, which compares after clamping: pushing past a
 * limit the value already sits at notifies nobody.
 */
#include "core/ui/UISlider.h"

#include <cmath>

namespace bv {

float UISlider::clampValue(float v) const {
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = clamp(v, lo, hi);
  // Bounds 0.2 to 3 show why the second clamp is needed: 0.2 rounds to 0, then returns to 0.2.
  if (whole_) v = clamp(std::round(v), lo, hi);
  return v;
}

void UISlider::set(float v, bool notify) {
  if (std::isnan(v)) return;
  const float c = clampValue(v);
  if (c == value_) return;
  value_ = c;
  if (notify) onValueChanged.invoke(value_);
}

void UISlider::setMinValue(float v) {
  if (std::isnan(v) || v == min_) return;
  min_ = v;
  set(value_, true);
}

void UISlider::setMaxValue(float v) {
  if (std::isnan(v) || v == max_) return;
  max_ = v;
  set(value_, true);
}

void UISlider::setWholeNumbers(bool on) {
  if (on == whole_) return;
  whole_ = on;
  set(value_, true);
}

float UISlider::normalizedValue() const {
  const float span = max_ - min_;
  // Reversed bounds work too: min 10, max 0, value 4 gives -6 / -10 = 0.6.
  if (span == 0 || !std::isfinite(span)) return 0.0f;
  return clamp01((value_ - min_) / span);
}

}  // namespace bv
