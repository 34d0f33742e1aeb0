// A wheel collider: a ray-cast suspension on the nearest Rigidbody above it,
// steered and driven by torques.
#pragma once

#include "core/Component.h"
#include "core/physics/IPhysics.h"

namespace bv {

class Rigidbody;

class WheelCollider : public Comp<WheelCollider> {
 public:
  WheelCollider() = default;
  WheelCollider(const WheelCollider& o);

  float radius = 0.5f;
  float suspensionDistance = 0.3f;
  float spring = 35000, damper = 4500;
  float targetPosition = 0.5f;
  float wheelMass = 20;
  float forwardFriction = 1.0f, sidewaysFriction = 1.0f;

  float steerAngle() const { return steer_; }
  void setSteerAngle(float deg);
  float motorTorque() const { return motor_; }
  void setMotorTorque(float t);
  float brakeTorque() const { return brake_; }
  void setBrakeTorque(float t);
  bool isGrounded() const;
  float rpm() const;
  // World pose of the wheel (centre, orientation with steer and spin).
  void getWorldPose(Vec3& pos, Quat& rot) const;

  void onEnable() override;
  void onDisable() override { release(); }
  void onDestroy() override { release(); }

 private:
  IPhysics* engine() const;
  void release();
  void push();

  float steer_ = 0, motor_ = 0, brake_ = 0;
  WheelId id_ = 0;
};

}  // namespace bv
