// The scene side of physics: ties Rigidbody and collider components to the
// physics engine behind IPhysics.
//
// Data flow per physics step: game-code pose writes queued by the Transforms
// are handed to the proxies (bodies teleport, static colliders move,
// attached colliders re-seat); the engine steps; every awake body's pose is
// written back to its object (the engine names the awake ones, so sleeping,
// hidden and kinematic bodies cost nothing); then the step's contact and
// trigger events go to the components on each collider's object and on its
// body's object. Events about colliders destroyed in the meantime are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Math.h"
#include "core/Ref.h"
#include "core/physics/IPhysics.h"

namespace bv {

class World;
class Collider;
class Rigidbody;
class GameObject;

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

class PhysicsBridge {
 public:
  PhysicsBridge(World& world, IPhysics& physics) : world_(world), physics_(physics) {}
  IPhysics& engine() { return physics_; }
  World& world() { return world_; }

  // One fixed step of dt seconds (called by the World's frame loop).
  void step(float dt);

  // Nearest hit along a ray (maxDistance may be infinite); triggers left out.
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u) const;
  // Every collider along the ray within maxDistance, nearest first.
  std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u) const;
  // How many: raycastAll(...).size(), without making the list.
  size_t raycastCount(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = ~0u) const;

  Vec3 gravity() const { return physics_.gravity(); }
  void setDefaultContactOffset(float d) { physics_.setDefaultContactOffset(d); }

  // Bookkeeping for the components.
  void addBody(Rigidbody* rb);
  void removeBody(Rigidbody* rb);
  // Moves on whenever a Rigidbody gets or loses its body, or is enabled or
  // disabled. Which body a collider belongs to changes only then, when its
  // body is flagged destroyed, or when the path up to it changes (the
  // collider checks those two itself), so it may keep its seat meanwhile.
  uint64_t bodyEpoch() const { return bodyEpoch_; }
  void bodiesChanged() { ++bodyEpoch_; }
  static uint64_t cookie(RawRef r) { return (uint64_t{r.slot} << 32) | r.gen; }
  static RawRef fromCookie(uint64_t c) { return {static_cast<uint32_t>(c >> 32), static_cast<uint32_t>(c)}; }
  static Collider* colliderFromCookie(uint64_t c);

 private:
  void writeBack();
  void dispatchEvents();

  World& world_;
  IPhysics& physics_;
  struct BodyEntry {
    BodyId id;
    RawRef rb;
  };
  std::vector<BodyEntry> bodies_;  // Rigidbody components with a live body, by body id
  std::vector<AwakeBody> awake_;  // writeBack's room
  uint64_t bodyEpoch_ = 1;
  std::vector<ContactEvent> contactCopy_;  // the step's events, as dispatched
  std::vector<TriggerEvent> triggerCopy_;
  mutable std::vector<RayHit> rayHits_;  // raycastCount's room
};

// The bridge of a component's world; null when the world has no physics.
PhysicsBridge* physicsOf(World& w);

}  // namespace bv
