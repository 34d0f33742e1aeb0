// A stand-alone body pushed and turned by raw forces from the keys: left or
// right arrow turn it, Z pushes it along its -z, X along its +z. Not used by
// the game scene. Lives on an object with a Rigidbody.
#pragma once

#include "core/Component.h"

namespace bv {

class Car : public Comp<Car> {
 public:
  float torque = 0;    // turning torque about +y (right arrow), scene data
  float accel = 0;     // force of the Z key, along the body's -z
  float breakPow = 0;  // force of the X key, along the body's +z

  void tick() override;
};

}  // namespace bv
