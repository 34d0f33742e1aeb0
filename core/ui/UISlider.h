// A slider (level progress, energy, speed bar, test level).
//
// The value is always within [min, max]: every write is clamped, and so is
// the value whenever min or max change. With wholeNumbers it is also
// rounded (then clamped again, for bounds that are not whole). A change of
// value calls the on-change handlers with the new value.
#pragma once

#include "core/ui/HandlerList.h"
#include "core/ui/Widget.h"

namespace bv {

class UISlider : public Comp<UISlider, Widget> {
 public:
  float value() const { return value_; }
  // Not-a-number writes are ignored, here and below.
  void setValue(float v) { set(v, true); }
  void setValueWithoutNotify(float v) { set(v, false); }
  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  // With min above max the value is kept between the two.
  void setMinValue(float v);
  void setMaxValue(float v);
  bool wholeNumbers() const { return whole_; }
  void setWholeNumbers(bool on);
  // Where the value lies from min (0) to max (1); 0 when they are equal.
  float normalizedValue() const;

  HandlerList<float> onValueChanged;

 private:
  float clampValue(float v) const;
  void set(float v, bool notify);

  float value_ = 0;
  float min_ = 0;
  float max_ = 1;
  bool whole_ = false;
};

}  // namespace bv
