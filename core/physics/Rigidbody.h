// A rigid body on a GameObject. Colliders on the object and on descendants
// without a body of their own belong to it (a compound). The component keeps
// its own copy of every setting and forwards changes to the engine, so a
// template's settings survive cloning and a hidden body keeps its state.
#pragma once

#include "core/Component.h"
#include "core/physics/IPhysics.h"

namespace bv {

class Rigidbody : public Comp<Rigidbody> {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody& o);

  float mass() const { return mass_; }
  void setMass(float m);
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool on);
  bool continuousCollision() const { return ccd_; }
  void setContinuousCollision(bool on);
  uint32_t constraints() const { return constraints_; }
  void setConstraints(uint32_t flags);

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(Vec3 w);
  float speed() const { return velocity().length(); }
  // In the body's own frame.
  Vec3 centerOfMass() const { return com_; }
  void setCenterOfMass(Vec3 local);
  Vec3 worldCenterOfMass() const;
  Vec3 position() const;
  Quat rotation() const;

  void addForce(Vec3 f, ForceMode mode = ForceMode::Force);
  void addRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 t, ForceMode mode = ForceMode::Force);
  void addRelativeTorque(Vec3 localT, ForceMode mode = ForceMode::Force);
  void sleep();
  void wakeUp();
  bool isSleeping() const;

  BodyId bodyId() const { return id_; }
  // Pulls the object's pose from the body (after a step).
  void pullPose();
  void pullPose(IPhysics& e);  // the same, with the engine in hand
  // The same with the body's pose already in hand (the bridge's write-back).
  void takePose(Vec3 pos, Quat rot);

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void onPoseChanged(int mode) override;

 private:
  IPhysics* engine() const;
  void createBody();
  void reseatColliders();

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool kinematic_ = false;
  bool ccd_ = false;
  uint32_t constraints_ = FreezeNone;
  Vec3 com_;
  bool comSet_ = false;
  // Velocities written before the body exists.
  Vec3 pendingVel_, pendingAngVel_;
  BodyId id_ = 0;
  bool inWorld_ = false;
};

}  // namespace bv
