// The physics engine as the game sees it: bodies, colliders, joints, wheels,
// queries and the events of one step, addressed by small integer ids.
//
// Ownership: the implementation (engine/physics) owns every native object.
// The core components (Rigidbody, colliders, joints) hold ids and forward
// their settings here; the World's physics bridge calls step() at the fixed
// rate and hands the buffered events to the components after it.
//
// Quantities follow the usual commercial-engine meaning, mapped inside the
// implementation alone:
//  - drag each step: v <- v / (1 + drag * dt), angular drag likewise;
//  - a continuous force acts for one step: dv = F * dt / m (torques alike);
//  - the centre of mass is in the body's own frame; moving it moves no collider;
//  - colliders of one body never touch each other;
//  - a collider with no body is static; its pose is written by the bridge.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Math.h"

namespace bv {

using BodyId = uint32_t;      // 0 = none
using ColliderId = uint32_t;  // 0 = none
using JointId = uint32_t;     // 0 = none
using WheelId = uint32_t;     // 0 = none

enum class Combine : uint8_t { Average, Minimum, Multiply, Maximum };

struct PhysicsMaterial {
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0.0f;
  Combine frictionCombine = Combine::Average;
  Combine bounceCombine = Combine::Average;
  bool operator==(const PhysicsMaterial&) const = default;
};

enum class ForceMode : uint8_t {
  Force,           // continuous, mass-dependent: dv = F dt / m
  Acceleration,    // continuous, mass-independent: dv = a dt
  Impulse,         // instant, mass-dependent: dv = J / m
  VelocityChange,  // instant, mass-independent: dv = v
};

// Per-axis freezes, as bit flags.
enum Constraint : uint32_t {
  FreezeNone = 0,
  FreezePositionX = 1 << 1,
  FreezePositionY = 1 << 2,
  FreezePositionZ = 1 << 3,
  FreezeRotationX = 1 << 4,
  FreezeRotationY = 1 << 5,
  FreezeRotationZ = 1 << 6,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};

struct BodyDesc {
  Vec3 position;
  Quat rotation;
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool continuousCollision = false;
  uint32_t constraints = FreezeNone;
  // Caller's cookie, returned in events (the bridge stores a component id).
  uint64_t userData = 0;
};

enum class ShapeType : uint8_t { Sphere, Box };

struct ColliderDesc {
  ShapeType shape = ShapeType::Box;
  float radius = 0.5f;          // sphere
  Vec3 size = {1, 1, 1};        // box, full size
  Vec3 center;                  // shape offset in the collider's own frame
  Vec3 scale = {1, 1, 1};       // world scale of the collider's object
  bool isTrigger = false;
  bool enabled = true;
  int layer = 0;
  PhysicsMaterial material;
  // The body it belongs to (0 = static), and its pose: in the body's own
  // frame when attached, in the world when static.
  BodyId body = 0;
  Vec3 position;
  Quat rotation;
  uint64_t userData = 0;
};

struct FixedJointDesc {
  BodyId body = 0;       // the body that carries the joint
  BodyId connected = 0;  // 0 = the world
};

// A sprung joint in the style of a character joint: twist about `axis`,
// two swing limits about the axes perpendicular to it (degrees), springs on
// the limits. Anchors are in each body's own frame.
struct CharacterJointDesc {
  BodyId body = 0;
  BodyId connected = 0;
  Vec3 anchor;           // in body's frame
  Vec3 connectedAnchor;  // in connected's frame
  Vec3 axis = {1, 0, 0};
  Vec3 swingAxis = {0, 1, 0};
  float lowTwistLimit = -20, highTwistLimit = 70;
  float swing1Limit = 40, swing2Limit = 0;
  float limitBounciness = 0;
  float twistSpring = 0, twistDamper = 0;
  float swingSpring = 0, swingDamper = 0;
};

// A wheel collider: a ray-cast suspension attached to a body.
struct WheelDesc {
  BodyId body = 0;
  Vec3 position;  // top of the suspension travel, in the body's own frame; the wheel hangs below
  float radius = 0.5f;
  float suspensionDistance = 0.3f;
  float spring = 35000, damper = 4500;
  float targetPosition = 0.5f;  // fraction of suspensionDistance
  float mass = 20;
  float forwardFriction = 1.0f, sidewaysFriction = 1.0f;
  int layer = 0;
  uint64_t userData = 0;
};

struct WheelState {
  bool grounded = false;
  Vec3 position;  // wheel centre, world
  Quat rotation;  // wheel orientation including steer and spin, world
  float rpm = 0;
  ColliderId groundCollider = 0;
};

// A body the step left awake, with its pose (as bodyPose gives it).
struct AwakeBody {
  BodyId id = 0;
  Vec3 position;
  Quat rotation;
};

struct RayHit {
  float distance = 0;
  Vec3 point;
  Vec3 normal;
  ColliderId collider = 0;
  uint64_t userData = 0;  // the collider's cookie
};

struct ContactEvent {
  ColliderId a = 0, b = 0;
  uint64_t userA = 0, userB = 0;
  Vec3 point;   // first contact point, world
  Vec3 normal;  // from b toward a
  Vec3 relativeVelocity;
};

struct TriggerEvent {
  ColliderId trigger = 0, other = 0;
  uint64_t userTrigger = 0, userOther = 0;
  bool enter = true;  // false = exit
};

class IPhysics {
 public:
  virtual ~IPhysics() = default;

  // World.
  virtual void setGravity(Vec3 g) = 0;
  virtual Vec3 gravity() const = 0;
  // Applies to colliders created afterwards and to existing ones.
  virtual void setDefaultContactOffset(float d) = 0;
  virtual float defaultContactOffset() const = 0;
  virtual void setLayerCollision(int layerA, int layerB, bool collide) = 0;
  virtual bool layerCollision(int layerA, int layerB) const = 0;

  // Advances the world by dt and buffers the events of the step.
  virtual void step(float dt) = 0;
  // Events of the last step: contact begins (one per collider pair) and
  // trigger enters/exits (one per pair), in a deterministic order.
  virtual const std::vector<ContactEvent>& contacts() const = 0;
  virtual const std::vector<TriggerEvent>& triggers() const = 0;

  // Bodies.
  virtual BodyId createBody(const BodyDesc& d) = 0;
  virtual void destroyBody(BodyId b) = 0;
  // Out of the world (a hidden object) and back, keeping its state.
  virtual void setBodyEnabled(BodyId b, bool on) = 0;
  virtual void setBodyPose(BodyId b, Vec3 pos, Quat rot) = 0;  // teleport
  virtual Vec3 bodyPosition(BodyId b) const = 0;
  virtual Quat bodyRotation(BodyId b) const = 0;
  // Both at once; false (and nothing written) for an unknown body.
  virtual bool bodyPose(BodyId b, Vec3& pos, Quat& rot) const {
    pos = bodyPosition(b);
    rot = bodyRotation(b);
    return true;
  }
  virtual void setMass(BodyId b, float m) = 0;
  virtual float mass(BodyId b) const = 0;
  virtual void setDrag(BodyId b, float drag) = 0;
  virtual void setAngularDrag(BodyId b, float drag) = 0;
  virtual void setUseGravity(BodyId b, bool on) = 0;
  virtual void setKinematic(BodyId b, bool on) = 0;
  virtual void setContinuousCollision(BodyId b, bool on) = 0;
  virtual void setConstraints(BodyId b, uint32_t flags) = 0;
  virtual void setVelocity(BodyId b, Vec3 v) = 0;
  virtual Vec3 velocity(BodyId b) const = 0;
  virtual void setAngularVelocity(BodyId b, Vec3 w) = 0;  // radians per second, world
  virtual Vec3 angularVelocity(BodyId b) const = 0;
  // Centre of mass in the body's own frame; colliders stay where they are.
  virtual void setCenterOfMass(BodyId b, Vec3 local) = 0;
  virtual Vec3 centerOfMass(BodyId b) const = 0;
  virtual Vec3 worldCenterOfMass(BodyId b) const = 0;
  virtual void addForce(BodyId b, Vec3 f, ForceMode mode = ForceMode::Force) = 0;
  virtual void addForceAtPosition(BodyId b, Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force) = 0;
  virtual void addTorque(BodyId b, Vec3 t, ForceMode mode = ForceMode::Force) = 0;
  virtual void sleep(BodyId b) = 0;
  virtual void wake(BodyId b) = 0;
  virtual bool isSleeping(BodyId b) const = 0;
  // Every body in the world that is awake and not kinematic, in id order,
  // with its pose: what a step moved. Into `out` (cleared first), which
  // keeps its room from call to call.
  virtual void awakeBodies(std::vector<AwakeBody>& out) const = 0;

  // Colliders.
  virtual ColliderId createCollider(const ColliderDesc& d) = 0;
  virtual void destroyCollider(ColliderId c) = 0;
  virtual void setColliderEnabled(ColliderId c, bool on) = 0;
  // Pose in the body's frame when attached, in the world when static.
  virtual void setColliderPose(ColliderId c, Vec3 pos, Quat rot) = 0;
  // Moves the collider to another body (0 = static) with a pose in its frame.
  virtual void attachCollider(ColliderId c, BodyId body, Vec3 pos, Quat rot) = 0;
  virtual void setColliderShape(ColliderId c, ShapeType s, float radius, Vec3 size, Vec3 center, Vec3 scale) = 0;
  virtual void setColliderMaterial(ColliderId c, const PhysicsMaterial& m) = 0;
  virtual void setColliderLayer(ColliderId c, int layer) = 0;
  virtual void setColliderTrigger(ColliderId c, bool isTrigger) = 0;
  virtual BodyId colliderBody(ColliderId c) const = 0;
  // World-space bounds of the collider's shape.
  virtual Bounds colliderBounds(ColliderId c) const = 0;

  // Joints.
  virtual JointId createFixedJoint(const FixedJointDesc& d) = 0;
  virtual JointId createCharacterJoint(const CharacterJointDesc& d) = 0;
  virtual void destroyJoint(JointId j) = 0;

  // Wheels.
  virtual WheelId createWheel(const WheelDesc& d) = 0;
  virtual void destroyWheel(WheelId w) = 0;
  virtual void setWheelInput(WheelId w, float steerDegrees, float motorTorque, float brakeTorque) = 0;
  virtual WheelState wheelState(WheelId w) const = 0;

  // Queries. Triggers are left out unless asked; a ray ignores colliders
  // that contain its origin. layerMask: bit i = layer i.
  virtual std::optional<RayHit> raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u,
                                        bool hitTriggers = false) const = 0;
  // Every collider along the ray within maxDistance, nearest first.
  virtual std::vector<RayHit> raycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u,
                                         bool hitTriggers = false) const = 0;
  // The same into `out` (cleared first), which keeps its room from call to call.
  virtual void raycastAllInto(Vec3 origin, Vec3 dir, float maxDistance, std::vector<RayHit>& out,
                              uint32_t layerMask = ~0u, bool hitTriggers = false) const = 0;

  // Counts, for soak tests and benchmarks.
  virtual int bodyCount() const = 0;
  virtual int colliderCount() const = 0;
  virtual int awakeBodyCount() const = 0;
};

}  // namespace bv
