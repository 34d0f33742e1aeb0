// Internal state of the Bullet physics world, shared by the files that
// implement BulletPhysics (bodies, colliders, joints, wheels, queries, events).
//
// Ownership: State owns the Bullet world and every record; a record owns its
// native objects. Records are kept in id order (IdMap), so every loop over
// them runs in id order and a run is repeatable. Ids are never reused.
//
// Frames: a body's own frame B is what the game sees. Bullet simulates the
// mass frame M (origin at the centre of mass, axes along the principal axes
// of inertia), with M given in B: Bullet's transform is W = B * M. Colliders
// keep their pose in B; a solid collider of a body is a child of the body's
// compound at M^-1 * local.
//
// Placement of a collider:
//   solid on a body   -> child of the body's btCompoundShape;
//   solid static      -> its own static btCollisionObject (a one-child compound);
//   trigger           -> its own btCollisionObject (pose holder) that is kept
//                        out of Bullet's world: triggers push nothing and make
//                        no pairs, so the broadphase never sees them. They are
//                        moved with their body after each step, their bounds
//                        kept in the record; overlaps are tested exactly after
//                        the step (ContactEvents.cpp), rays test them directly.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/physics/IPhysics.h"
#include "engine/physics/MirroredBroadphase.h"

namespace bv::phys {

// What a btCollisionObject stands for (its user index).
enum ObjectKind : int { kBodyObject = 1, kStaticObject = 2, kTriggerObject = 3 };

// Where a collider's shape currently lives.
enum class Slot : uint8_t { None, Compound, Static, Trigger };

constexpr int kLayerCount = 32;
// Rays of unlimited length are cast this far.
constexpr float kLongRay = 1.0e6f;

struct State;

// Records by id, in id order: a sorted vector of (id, record), so a loop
// walks them in id order. Ids only grow, so a new record goes at the back.
// Lookups go through a small open-addressing index (linear probing, erased
// slots closed up by shifting back): the engine's calls look a record up
// hundreds of times a step. Records stay where they are on the heap when
// others come and go.
template <class Rec>
class IdMap {
 public:
  using value_type = std::pair<uint32_t, std::unique_ptr<Rec>>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return v_.begin(); }
  iterator end() { return v_.end(); }
  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  void clear() {
    v_.clear();
    index_.clear();
  }

  Rec* get(uint32_t id) const {
    if (index_.empty() || id == 0) return nullptr;
    for (size_t i = home(id);; i = (i + 1) & mask()) {
      const Entry& e = index_[i];
      if (e.id == id) return e.rec;
      if (e.id == 0) return nullptr;
    }
  }
  // Id 0 is no record's id (the engine's ids start at 1).
  void emplace(uint32_t id, std::unique_ptr<Rec> rec) {
    if (id == 0 || get(id)) return;  // taken: keep the first, as a map would
    Rec* raw = rec.get();
    if (v_.empty() || v_.back().first < id) {
      v_.emplace_back(id, std::move(rec));
    } else {
      auto it = std::lower_bound(v_.begin(), v_.end(), id, [](const value_type& e, uint32_t k) { return e.first < k; });
      v_.emplace(it, id, std::move(rec));
    }
    if (2 * v_.size() > index_.size()) grow();
    else place(id, raw);
  }
  void erase(uint32_t id) {
    auto it = std::lower_bound(v_.begin(), v_.end(), id, [](const value_type& e, uint32_t k) { return e.first < k; });
    if (it == v_.end() || it->first != id) return;
    unindex(id);
    std::unique_ptr<Rec> gone = std::move(it->second);  // freed once the list is whole again
    v_.erase(it);
  }

 private:
  struct Entry {
    uint32_t id = 0;
    Rec* rec = nullptr;
  };
  size_t mask() const { return index_.size() - 1; }
  size_t home(uint32_t id) const { return (id * 0x9E3779B1u) & mask(); }
  void place(uint32_t id, Rec* rec) {
    size_t i = home(id);
    while (index_[i].id != 0) i = (i + 1) & mask();
    index_[i] = {id, rec};
  }
  void grow() {
    size_t n = index_.empty() ? 16 : index_.size();
    while (n < 2 * v_.size()) n *= 2;
    index_.assign(n, Entry{});
    for (auto& [id, rec] : v_) place(id, rec.get());
  }
  // Backward-shift deletion: every entry stays reachable from its home slot
  // without markers for erased ones.
  void unindex(uint32_t id) {
    size_t i = home(id);
    while (index_[i].id != id) i = (i + 1) & mask();
    for (size_t j = (i + 1) & mask(); index_[j].id != 0; j = (j + 1) & mask()) {
      const size_t h = home(index_[j].id);
      // Entry j may fill the hole at i if its home is not in (i, j].
      const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (between) continue;
      index_[i] = index_[j];
      i = j;
    }
    index_[i] = Entry{};
  }

  std::vector<value_type> v_;
  std::vector<Entry> index_;  // capacity a power of two, at most half full
};

struct ColliderRec {
  ColliderId id = 0;
  ColliderDesc desc;
  State* state = nullptr;
  // The world-scaled box or sphere; its user pointer is this record.
  std::unique_ptr<btConvexInternalShape> shape;
  // Pose of the shape (collider pose with its centre offset): in the body's
  // frame when attached, in the world when static.
  btTransform local = btTransform::getIdentity();
  Slot slot = Slot::None;
  bool inWorld = false;                        // its own object is live (a trigger: out of Bullet)
  std::unique_ptr<btCompoundShape> holder;     // one-child compound of a static solid
  std::unique_ptr<btCollisionObject> object;   // static solid or trigger object
  btVector3 boundsLo{0, 0, 0}, boundsHi{0, 0, 0};  // a trigger's world bounds
};

struct BodyRec {
  BodyId id = 0;
  BodyDesc desc;  // current settings (mass, drags, flags, user data)
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> rb;
  btVector3 com{0, 0, 0};                                 // centre of mass, body frame
  btTransform massFrame = btTransform::getIdentity();     // M in B
  // M^-1, worked out once whenever M is set (only setMassFrame sets them):
  // every pose read and compound child needs it.
  btTransform massFrameInv = btTransform::getIdentity().inverse();
  btVector3 moments{1, 1, 1};                             // principal moments of inertia
  bool enabled = true;
  bool inWorld = false;
  btVector3 force{0, 0, 0}, torque{0, 0, 0};              // continuous, world, this step
  uint32_t layers = 0;                                    // layer bits of its solid colliders
  // A solid collider moved within the body: inertia, principal frame and
  // sweep size are refreshed once, before the next step (a car's wheel
  // colliders move every step; each move used to redo them all).
  bool massStale = false;
  // Game code moved it: its broadphase bounds and trigger poses are brought
  // up to date before the next query or step (see flushStaleBounds).
  bool boundsStale = false;
  std::vector<ColliderId> colliders;                      // attached, in id order
  std::vector<uint32_t> joints;                           // joints that use this body
  std::vector<uint32_t> wheels;
  // Velocities and centre of mass just before the step's solve, for the
  // relative velocity of contact events.
  btVector3 preV{0, 0, 0}, preW{0, 0, 0}, preCom{0, 0, 0};
};

struct JointRec {
  JointId id = 0;
  bool character = false;
  BodyId a = 0, b = 0;  // b = 0: the world
  // Joint frames: in A's body frame, and in B's body frame (or the world).
  btTransform frameA = btTransform::getIdentity(), frameB = btTransform::getIdentity();
  CharacterJointDesc desc;
  std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;  // null once a body is gone
  bool inWorld = false;
  // Character joint: per angular axis (twist, swing 1, swing 2) limits in
  // radians, and the limit spring (N m / rad) and damper (N m s / rad); a
  // limit with a spring is soft.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  float spring[3] = {0, 0, 0}, damper[3] = {0, 0, 0};
  bool soft[3] = {false, false, false};
};

struct WheelRec {
  WheelId id = 0;
  WheelDesc desc;
  float steerDeg = 0, motorTorque = 0, brakeTorque = 0;
  float omega = 0;      // spin, rad/s, positive rolls toward the body's +z
  float spinAngle = 0;  // rad
  bool grounded = false;
  float extension = 0;  // mount point to wheel centre along the body's down axis, m
  ColliderId ground = 0;
};

// A pair of colliders touching after a step. The record pointers are valid
// only while the step's events are collected; ids stay for the next step.
struct ContactPair {
  ColliderId a = 0, b = 0;  // a < b
  const ColliderRec* ca = nullptr;
  const ColliderRec* cb = nullptr;
  btVector3 point{0, 0, 0}, normal{0, 0, 0};
  float depth = 0;
};
// A trigger overlapping another collider after a step, with the user data
// its exit will carry.
struct TriggerPair {
  ColliderId trigger = 0, other = 0;
  uint64_t userTrigger = 0, userOther = 0;
};
// A collision object in the world and bounds that hold it, for the trigger
// tests of a step.
struct WorldBounds {
  btVector3 lo, hi;
  const btCollisionObject* object = nullptr;
};

// Bounds looked up by their near end along z (the road); the few objects
// longer than a limit are kept apart and always checked.
struct BoundsSet {
  std::vector<WorldBounds> all;
  std::vector<uint32_t> longOnes;                     // into all
  std::vector<std::pair<btScalar, uint32_t>> keys;    // near z, index into all; sorted
  btScalar span = 0;                                  // longest z extent among the keyed ones
};

// btDiscreteDynamicsWorld that lets us tell its predictive (CCD) manifolds
// from the real ones.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void predictiveManifolds(std::vector<const btPersistentManifold*>& out) const;
};

// Broadphase pair filter: bodies against bodies and static colliders, never
// triggers, never static against static or kinematic against kinematic, and
// only when some pair of their layers collides.
struct PairFilter : public btOverlapFilterCallback {
  State* state = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct State {
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<MirroredBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<DynamicsWorld> world;
  PairFilter pairFilter;
  // The other end of joints connected to the world.
  std::unique_ptr<btRigidBody> anchor;

  btVector3 gravity{0, -9.81f, 0};
  float contactOffset = 0.01f;
  uint32_t layerRows[kLayerCount];  // bit j of row i: layer i collides with j

  IdMap<BodyRec> bodies;
  IdMap<ColliderRec> colliders;
  IdMap<JointRec> joints;
  IdMap<WheelRec> wheels;
  uint32_t nextBody = 1, nextCollider = 1, nextJoint = 1, nextWheel = 1;

  std::vector<ContactEvent> contactEvents;
  std::vector<TriggerEvent> triggerEvents;
  std::vector<ContactPair> touching;     // last step's touching pairs, sorted
  std::vector<ContactPair> touchScratch;  // the next step's list is built here
  std::vector<const btPersistentManifold*> predictiveScratch;
  std::vector<TriggerPair> overlapping;  // last step's trigger overlaps, sorted
  // Buffers the step's trigger tests reuse, so a step allocates nothing.
  std::vector<TriggerPair> triggerScratch;
  BoundsSet staticBounds;  // static colliders: kept from step to step while staticsVersion stays
  BoundsSet fixedBounds;   // triggers without a body
  BoundsSet movingBounds;  // bodies and the triggers they carry
  // Moves on whenever a static collider enters or leaves the world or its
  // bounds change; staticBounds is rebuilt when it no longer matches.
  uint64_t staticsVersion = 1;
  uint64_t staticBoundsVersion = 0;
  // Live triggers, in id order (rays walk them; Bullet does not know them),
  // and static solids in the world, in id order (the trigger tests walk
  // them without touching every collider record).
  std::vector<ColliderRec*> liveTriggers;
  std::vector<ColliderRec*> liveStatics;
  // Bodies whose boundsStale is set, in the order they were moved.
  std::vector<BodyId> staleBounds;
  // Buffers of the ray queries (which are const: nothing else changes):
  // which broadphase leaves the ray meets, and hits.
  mutable std::vector<uint32_t> rayMet;
  mutable std::vector<RayHit> hitScratch;

  BodyRec* body(BodyId id) const { return bodies.get(id); }
  ColliderRec* collider(ColliderId id) const { return colliders.get(id); }
  JointRec* joint(JointId id) const { return joints.get(id); }
  WheelRec* wheel(WheelId id) const { return wheels.get(id); }
  bool layersCollide(int a, int b) const;
  // Layers that collide with any layer in `bits`.
  uint32_t rowUnion(uint32_t bits) const;
};

// --- Conversions --------------------------------------------------------
inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 toBv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Unit quaternion; a zero or non-finite one gives the identity.
btQuaternion toBt(Quat q);
inline Quat toBv(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
bool finite(const btVector3& v);
inline bool finite(Vec3 v) { return v.isFinite(); }

// The solid collider behind a compound child of a body's object, or behind
// a static collider's object; null for anything else.
const ColliderRec* colliderAt(const btCollisionObject* o, int childIndex);

// --- Mass properties (BodyMass.cpp) ----------------------------------------
// Inertia of the solid colliders (uniform density) about the centre of mass,
// in principal axes; moves the mass frame there and tells Bullet.
void refreshMass(State& s, BodyRec& b);
// Mass and inertia as Bullet wants them (none for a kinematic body).
void applyMassProps(BodyRec& b);
// Sizes for continuous collision from the body's solid colliders.
void updateCcd(BodyRec& b);
// World inertia tensor.
btMatrix3x3 worldInertia(const BodyRec& b);

// --- Bodies (BulletBodies.cpp, BodyStep.cpp) --------------------------------
// The body's own frame in the world.
btTransform bodyFrame(const BodyRec& b);
// Gravity, the step's continuous forces and drag, into the velocities of
// awake dynamic bodies; clears the forces.
void integrateBodies(State& s, float dt);
// Records velocities and centres of mass for contact events and sweeps.
void snapshotVelocities(State& s);
// Continuous collision, after the step: a fast body is swept from where it
// was to where it went and stopped at the first solid in the way.
void sweepFastBodies(State& s);
void wakeBody(BodyRec& b);
// Re-derives layers, inertia, principal frame and CCD sizes after its
// colliders changed, refreshes its broadphase entry and wakes it.
// filterChanged: a collider's layer changed, so cached pairs must go.
void bodyShapeChanged(State& s, BodyRec& b, bool filterChanged = false);
// Game code moved the body: its bounds wait for the next query or step, so a
// body moved many times (or moved and then stepped) works them out once.
void markBoundsStale(State& s, BodyRec& b);
// Before a query: broadphase bounds and trigger poses of moved bodies.
void flushStaleBounds(State& s);
// Before a step: the same for moved bodies the step will not touch. An awake
// body in the world has its bounds redone by Bullet's step and its triggers
// moved after it, so it needs nothing here.
void settleStaleBounds(State& s);
// Refreshes what massStale put off: for one body (before its inertia is
// read), for every body (before a step).
void freshenMass(State& s, BodyRec& b);
void refreshStaleMass(State& s);
// Removes the object from the world and adds it back, so its broadphase
// pairs are found again under new filter settings.
void reinsert(State& s, btCollisionObject* obj);
// Collision filter group/mask pairs: all pass the broadphase default test,
// PairFilter decides; triggers stay out of sweeps and pairs.
void addToWorld(State& s, btCollisionObject* obj);
void removeFromWorld(State& s, btCollisionObject* obj);
// Sets the contact processing threshold and margins from the contact offset.
void applyContactOffset(State& s, btCollisionObject* obj);
// Velocity of a world point fixed to the body.
btVector3 pointVelocity(const BodyRec& b, const btVector3& p);
bool isDynamic(const BodyRec& b);

// --- Colliders (BulletColliders.cpp) -------------------------------------
// Takes the collider out of wherever it is / puts it where its state says.
void unplaceCollider(State& s, ColliderRec& c);
void placeCollider(State& s, ColliderRec& c);
// Moves trigger objects of the body to its current pose.
void syncTriggers(State& s, BodyRec& b);
// After a move of a collider's own object: a trigger's bounds, or Bullet's.
void refreshObjectBounds(State& s, ColliderRec& c);
// World pose of the collider's shape.
btTransform shapeWorld(const State& s, const ColliderRec& c);
void applyShapeMargin(State& s, ColliderRec& c);

// --- Joints (BulletJoints.cpp) -------------------------------------------
// Puts the joint in the world when both its bodies are, takes it out otherwise.
void syncJoint(State& s, JointRec& j);
// Re-expresses the joint's frames after a body's mass frame moved.
void refreshJointFrames(State& s, JointRec& j);
// Softness of sprung character-joint limits for a step of dt, before it.
void updateSoftLimits(State& s, float dt);
// Called when a body goes away: its joints lose their constraint.
void dropJointsOf(State& s, BodyRec& b);

// --- Wheels (BulletWheels.cpp) -------------------------------------------
void stepWheels(State& s, float dt);

// --- Queries (BulletQueries.cpp) ------------------------------------------
struct RayQuery {
  btVector3 origin{0, 0, 0}, dir{0, 0, 1};  // dir unit length
  float length = 0;
  uint32_t layerMask = ~0u;
  bool triggers = false;
  BodyId excludeBody = 0;  // colliders of this body are skipped
};
// Every collider hit along the ray, unsorted.
// Brings moved bodies' bounds up to date first.
void castRay(State& s, const RayQuery& q, std::vector<RayHit>& out);

// --- Events (ContactEvents.cpp) --------------------------------------------
void collectContacts(State& s);
void collectTriggers(State& s);

}  // namespace bv::phys
