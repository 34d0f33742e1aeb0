// The chase camera: stays `distance` behind its target along a damped yaw and
// `height` above it with damped height, looking at the target. It has no
// ticks of its own: the car's physics tick calls UpdateFollow.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;

class SmoothFollow : public Comp<SmoothFollow> {
 public:
  Ref<GameObject> target;      // what the camera follows (a pivot that outlives a car swap)
  float distance = 10;         // horizontal distance behind the target
  float height = 5;            // height above the target
  float rotationDamping = 0;   // turning speed, per second
  float heightDamping = 0;     // height-following speed, per second

  void UpdateFollow();

  void visitRefs(RefVisitor& v) override { v(target); }
};

}  // namespace bv
