// A stand-alone four-wheel car on the physics platform's wheel colliders,
// driven straight from the input axes and the space key (brake). Not used by
// the game scene. Lives on an object with a Rigidbody.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class WheelCollider;

class ToyCar : public Comp<ToyCar> {
 public:
  static constexpr float kTorqueFactor = -250.0f;  // scales axis x power x frame time into torque

  float enginePower = 150;  // scale of the motor torque
  float brakeRatio = 0.1f;  // brake torque per unit of the body's mass
  float power = 0;          // motor torque of this frame
  float brake = 0;          // brake torque of this frame
  float steer = 0;          // steer angle of this frame, degrees
  float maxSteer = 25;      // largest steer angle, degrees
  Ref<WheelCollider> FrontLeft, FrontRight, RearLeft, RearRight;

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(FrontLeft);
    v(FrontRight);
    v(RearLeft);
    v(RearRight);
  }
};

}  // namespace bv
