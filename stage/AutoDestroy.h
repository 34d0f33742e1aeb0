// Removes its object once destroyTime seconds of scaled time have passed.
#pragma once

#include "core/Component.h"

namespace bv {

class AutoDestroy : public Comp<AutoDestroy> {
 public:
  float destroyTime = 3;  // seconds of scaled time
  float currentTime = 0;  // seconds counted so far

  void tick() override;

 private:
  bool done_ = false;
};

}  // namespace bv
