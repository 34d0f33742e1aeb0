// Joints between two bodies: a fixed joint and a sprung character joint.
// Adding a joint gives its object a Rigidbody when it has none. The joint
// exists in the engine while both bodies do and its object is active.
#pragma once

#include "core/Component.h"
#include "core/physics/IPhysics.h"

namespace bv {

class Rigidbody;

class Joint : public Component {
 public:
  Joint() = default;
  Joint(const Joint& o) : Component(o), connected_(o.connected_) {}

  Rigidbody* connectedBody() const { return connected_.get(); }
  void setConnectedBody(Rigidbody* rb);

  void onCreate() override;
  void onEnable() override { rebuild(); }
  void onDisable() override { release(); }
  void onDestroy() override { release(); }
  void visitRefs(RefVisitor& v) override { v(connected_); }

 protected:
  virtual JointId build(IPhysics& e, BodyId own, BodyId other) = 0;
  void rebuild();
  void release();

 private:
  Ref<Rigidbody> connected_;
  JointId id_ = 0;
};

class FixedJoint : public Comp<FixedJoint, Joint> {
 protected:
  JointId build(IPhysics& e, BodyId own, BodyId other) override;
};

class CharacterJoint : public Comp<CharacterJoint, Joint> {
 public:
  // Settings; call apply() after changing them on a live joint.
  Vec3 anchor;
  Vec3 axis = {1, 0, 0};
  Vec3 swingAxis = {0, 1, 0};
  float lowTwistLimit = -20, highTwistLimit = 70;
  float swing1Limit = 40, swing2Limit = 0;
  float limitBounciness = 0;
  float twistSpring = 0, twistDamper = 0;
  float swingSpring = 0, swingDamper = 0;
  void apply() { rebuild(); }

 protected:
  JointId build(IPhysics& e, BodyId own, BodyId other) override;
};

}  // namespace bv
