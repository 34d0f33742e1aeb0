// IPhysics on Bullet 3.24: one btDiscreteDynamicsWorld stepped once per
// step(dt) (stepSimulation(dt, 0, dt)), so runs are repeatable bit for bit.
//
// Ownership: BulletPhysics owns the world and every native object (through
// phys::State); callers hold ids. No Bullet header is visible from here.
//
// What the mapping does, where the interface leaves a choice:
//  - Each step: wheels (from the velocities the last step left), then
//    gravity, continuous forces and drag (v <- (v + (g + F/m) dt) /
//    (1 + drag dt)), then one Bullet step, then the sweep of fast bodies,
//    then the events. Bullet's own gravity and damping are zero.
//  - Continuous collision: Bullet's skips compound shapes, and every body is
//    a compound, so after the step a body with it on that moved more than
//    0.4 of its thinnest half extent is swept (a sphere of that radius, from
//    its old centre to its new one) and put back where the sweep first hits
//    a solid it collides with; the contact follows on the next step.
//  - Mass and centre of mass are explicit: colliders never change them. The
//    inertia is derived from the body's solid colliders (uniform density,
//    principal axes) about the centre of mass and is refreshed whenever they
//    change; a body without solid colliders uses a sphere of radius 0.5.
//  - Kinematic bodies follow setBodyPose; Bullet derives their velocity for
//    the step from the move, so they push what they hit.
//  - Contact begin: a pair of colliders starts touching when a manifold point
//    has distance <= 0 after the step and none did after the previous step.
//    Point: the deepest point of the pair (midway between the surfaces);
//    normal from b toward a; a < b by id; relativeVelocity = velocity of a's
//    point minus b's, taken before the step's solve. Sorted by (a, b).
//  - Triggers: exact overlap of the current shapes after each step, diffed
//    with the previous step. Events sorted by (trigger, other). A pair of two
//    triggers is one pair, with the lower id as `trigger`. A collider that is
//    disabled or destroyed (or whose body is) while inside a trigger gives an
//    exit at the next step, carrying the user data it had; its id may then
//    name a destroyed collider.
//  - Rays: exact box/sphere tests; a collider containing the origin is
//    skipped (a ray starting on a surface and heading in hits at 0). An
//    infinite or huge maxDistance is cast 1e6 m.
//  - Destroying a body leaves its colliders as static colliders at their
//    current world pose, its joints inert (their ids still valid) and its
//    wheels inert; destroying those later is harmless.
//  - Joints keep the two bodies from colliding with each other.
//  - Character joint: twist about `axis`, swing 1 about `swingAxis` made
//    perpendicular to it (any perpendicular when parallel), swing 2 about
//    their cross product. A limit with spring 0 is hard (0 = locked); with a
//    spring it is soft: free inside the limits, pulled back by the spring and
//    damper outside them. The spring is applied before each step as an
//    implicit spring-damper impulse (using each body's inertia about the
//    pivot), so stiff springs stay stable; Bullet leaves those axes free.
//  - Wheels: our own ray suspension. `position` is the top of the suspension
//    travel; the wheel hangs up to suspensionDistance below it. Suspension
//    force = sprung mass (body mass / its wheel count) * gravity along the
//    body's up + spring * (compression - targetPosition * suspensionDistance)
//    + damper * compression speed, never pulling. Tyre impulses at the
//    contact point: sideways friction up to sidewaysFriction * load; the
//    wheel spins (inertia mass r^2 / 2) under motor and brake torque and grips
//    the ground up to forwardFriction * load; bearings take 0.25 N m s of
//    spin. Friction is solved in four passes over a body's wheels, so wheel
//    order biases nothing. Positive motor torque drives toward the body's
//    +z; positive steer turns toward +x. The ray sees solids on layers that
//    collide with the wheel's layer, never the wheel's own body.
//  - Materials: per collider, through Bullet's contact-added callback; the
//    stronger combine mode of the two wins (Average < Minimum < Multiply <
//    Maximum). Bullet has one friction coefficient: the dynamic friction.
//    Bounces start at 2 m/s of approach speed.
//  - setDefaultContactOffset(d): every collision object's contact processing
//    threshold becomes 2d (the two colliders' offsets), box margins become
//    min(d, a fifth of the smallest half extent), compound margins d; existing
//    manifolds are updated too. Default 0.01.
//  - Angular speed is capped at 7 rad/s at each step (after forces and
//    drag), the usual engine default; a written spin above it is cut then.
//  - Sleep: Bullet's deactivation with thresholds 0.1 m/s and 0.1 rad/s.
//  - Bad input: non-finite vectors or rotations, unknown ids and layers
//    outside 0..31 leave the state as it was (a new collider with such a
//    layer gets layer 0); create calls with an unknown body return 0. Masses
//    are kept within [1e-7, 1e9], drags at 0 or more.
//
// Bullet's two global callbacks (compound child-pair filter and contact-added
// material callback) are installed by every world; they only read our own
// records, so several worlds may live side by side.
#pragma once

#include <memory>

#include "core/physics/IPhysics.h"

namespace bv {

namespace phys {
struct State;
}

class BulletPhysics : public IPhysics {
 public:
  BulletPhysics();
  ~BulletPhysics() override;
  BulletPhysics(const BulletPhysics&) = delete;
  BulletPhysics& operator=(const BulletPhysics&) = delete;

  void setGravity(Vec3 g) override;
  Vec3 gravity() const override;
  void setDefaultContactOffset(float d) override;
  float defaultContactOffset() const override;
  void setLayerCollision(int layerA, int layerB, bool collide) override;
  bool layerCollision(int layerA, int layerB) const override;

  void step(float dt) override;
  const std::vector<ContactEvent>& contacts() const override;
  const std::vector<TriggerEvent>& triggers() const override;

  BodyId createBody(const BodyDesc& d) override;
  void destroyBody(BodyId b) override;
  void setBodyEnabled(BodyId b, bool on) override;
  void setBodyPose(BodyId b, Vec3 pos, Quat rot) override;
  Vec3 bodyPosition(BodyId b) const override;
  Quat bodyRotation(BodyId b) const override;
  bool bodyPose(BodyId b, Vec3& pos, Quat& rot) const override;
  void setMass(BodyId b, float m) override;
  float mass(BodyId b) const override;
  void setDrag(BodyId b, float drag) override;
  void setAngularDrag(BodyId b, float drag) override;
  void setUseGravity(BodyId b, bool on) override;
  void setKinematic(BodyId b, bool on) override;
  void setContinuousCollision(BodyId b, bool on) override;
  void setConstraints(BodyId b, uint32_t flags) override;
  void setVelocity(BodyId b, Vec3 v) override;
  Vec3 velocity(BodyId b) const override;
  void setAngularVelocity(BodyId b, Vec3 w) override;
  Vec3 angularVelocity(BodyId b) const override;
  void setCenterOfMass(BodyId b, Vec3 local) override;
  Vec3 centerOfMass(BodyId b) const override;
  Vec3 worldCenterOfMass(BodyId b) const override;
  void addForce(BodyId b, Vec3 f, ForceMode mode = ForceMode::Force) override;
  void addForceAtPosition(BodyId b, Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force) override;
  void addTorque(BodyId b, Vec3 t, ForceMode mode = ForceMode::Force) override;
  void sleep(BodyId b) override;
  void wake(BodyId b) override;
  bool isSleeping(BodyId b) const override;
  void awakeBodies(std::vector<AwakeBody>& out) const override;

  ColliderId createCollider(const ColliderDesc& d) override;
  void destroyCollider(ColliderId c) override;
  void setColliderEnabled(ColliderId c, bool on) override;
  void setColliderPose(ColliderId c, Vec3 pos, Quat rot) override;
  void attachCollider(ColliderId c, BodyId body, Vec3 pos, Quat rot) override;
  void setColliderShape(ColliderId c, ShapeType s, float radius, Vec3 size, Vec3 center, Vec3 scale) override;
  void setColliderMaterial(ColliderId c, const PhysicsMaterial& m) override;
  void setColliderLayer(ColliderId c, int layer) override;
  void setColliderTrigger(ColliderId c, bool isTrigger) override;
  BodyId colliderBody(ColliderId c) const override;
  Bounds colliderBounds(ColliderId c) const override;

  JointId createFixedJoint(const FixedJointDesc& d) override;
  JointId createCharacterJoint(const CharacterJointDesc& d) override;
  void destroyJoint(JointId j) override;

  WheelId createWheel(const WheelDesc& d) override;
  void destroyWheel(WheelId w) override;
  void setWheelInput(WheelId w, float steerDegrees, float motorTorque, float brakeTorque) override;
  WheelState wheelState(WheelId w) const override;

  std::optional<RayHit> raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u,
                                bool hitTriggers = false) const override;
  std::vector<RayHit> raycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u,
                                 bool hitTriggers = false) const override;
  void raycastAllInto(Vec3 origin, Vec3 dir, float maxDistance, std::vector<RayHit>& out, uint32_t layerMask = ~0u,
                      bool hitTriggers = false) const override;

  int bodyCount() const override;
  int colliderCount() const override;
  int awakeBodyCount() const override;

  // Wall time spent inside step(), summed while timing is on (off by
  // default): benchmarks split a frame into the engine's step and the rest.
  void setStepTiming(bool on) { timing_ = on; }
  double stepSeconds() const { return stepSeconds_; }
  uint64_t timedSteps() const { return timedSteps_; }

 private:
  void stepNow(float dt);

  std::unique_ptr<phys::State> s_;
  bool timing_ = false;
  double stepSeconds_ = 0;
  uint64_t timedSteps_ = 0;
};

// The physics the game runs on.
std::unique_ptr<IPhysics> makeBulletPhysics();

}  // namespace bv
