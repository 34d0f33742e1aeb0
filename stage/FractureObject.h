// A breakable prop: held without gravity by its template until something
// touches it, then it drops and goes 3 seconds after that first contact.
#pragma once

#include "core/Component.h"

namespace bv {

class FractureObject : public Comp<FractureObject> {
 public:
  bool isTouched = false;  // the player car has scored this prop (set by the car)

  // Seconds from the first contact to the removal.
  static constexpr float kLifeAfterHit = 3.0f;

  void onContactBegin(const Contact& c) override;

 private:
  bool hit_ = false;
};

}  // namespace bv
