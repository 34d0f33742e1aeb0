// Rigid bodies: creation, pose, settings, forces, sleep; and how a body's
// object enters and leaves the Bullet world.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv {
using namespace phys;

namespace {

// Ties a btRigidBody to a BodyRec found by id and keeps the two in step. Setters check their
// input, store it in desc and, where Bullet holds its own copy, update the rigid body. Bullet's
// transform is the mass frame, so a pose goes in through massFrame and comes out through
// massFrameInv. Two flags put work off: boundsStale, queued in State until a flush, and massStale,
// cleared by freshenMass. Objects enter and leave the world by a switch on their user index, so
// index and user pointer must be set first.
constexpr btScalar kSleepLinear = 0.1f;   // m/s
constexpr btScalar kSleepAngular = 0.1f;  // rad/s
constexpr float kMinMass = 1e-7f, kMaxMass = 1e9f;

// NaN or infinity becomes 1; finite values are clamped, so 0 or -5 gives 1e-7. The stored mass is
// therefore never zero, which Bullet would take to mean an immovable body.
float cleanMass(float m) { return std::isfinite(m) ? std::clamp(m, kMinMass, kMaxMass) : 1.0f; }
float cleanDrag(float d) { return std::isfinite(d) ? std::max(d, 0.0f) : 0.0f; }

// Turns the freeze bits into a factor of 0 or 1 per axis. The factors hold back later impulses
// only, so velocity the body already has is masked here as well: with FreezePositionY set, (3, 2,
// 0) becomes (3, 0, 0).
void applyConstraints(BodyRec& b) {
  uint32_t f = b.desc.constraints;
  auto axis = [f](uint32_t bit) { return (f & bit) ? btScalar(0) : btScalar(1); };
  btVector3 lf(axis(FreezePositionX), axis(FreezePositionY), axis(FreezePositionZ));
  btVector3 af(axis(FreezeRotationX), axis(FreezeRotationY), axis(FreezeRotationZ));
  b.rb->setLinearFactor(lf);
  b.rb->setAngularFactor(af);
  b.rb->setLinearVelocity(b.rb->getLinearVelocity() * lf);
  b.rb->setAngularVelocity(b.rb->getAngularVelocity() * af);
}

}  // namespace

namespace phys {

// Bullet's transform equals body pose * massFrame, as setBodyPose builds it, so the inverse on the
// right gives back the pose that callers set.
btTransform bodyFrame(const BodyRec& b) { return b.rb->getWorldTransform() * b.massFrameInv; }

bool isDynamic(const BodyRec& b) { return !b.desc.isKinematic; }

// Takes p in world space; Bullet wants the offset from the centre of mass and returns v + w x
// offset.
btVector3 pointVelocity(const BodyRec& b, const btVector3& p) {
  return b.rb->getVelocityInLocalPoint(p - b.rb->getCenterOfMassPosition());
}

// The flag keeps a body from being queued twice. The list holds ids, not pointers, so a body
// destroyed before the flush is simply not found.
void markBoundsStale(State& s, BodyRec& b) {
  if (b.boundsStale) return;
  b.boundsStale = true;
  s.staleBounds.push_back(b.id);
}

namespace {
// Works through the queue once and empties it. When keep returns true the flag is still cleared
// but nothing is refreshed, so keep may accept only bodies whose bounds get renewed some other
// way.
template <class Keep>
void refreshStale(State& s, Keep&& keep) {
  for (BodyId id : s.staleBounds) {
    BodyRec* b = s.body(id);
    if (!b || !b->boundsStale) continue;
    b->boundsStale = false;
    if (keep(*b)) continue;
    if (b->inWorld) s.world->updateSingleAabb(b->rb.get());
    // Triggers are not in Bullet's world, so updateSingleAabb does not reach them; they follow
    // their body here.
    syncTriggers(s, *b);
  }
  s.staleBounds.clear();
}
}  // namespace

// For use before a broadphase query, as in setColliderPose, so that moved bodies are found where
// they now are.
void flushStaleBounds(State& s) {
  if (!s.staleBounds.empty()) refreshStale(s, [](const BodyRec&) { return false; });
}

// Bullet's step recomputes the boxes of active objects anyway, so the work is done only for bodies
// that are asleep or outside the world.
void settleStaleBounds(State& s) {
  if (!s.staleBounds.empty()) refreshStale(s, [](const BodyRec& b) { return b.inWorld && b.rb->isActive(); });
}

// activate(true) also restarts the sleep timer. Kinematic bodies are held in a state from which
// Bullet never puts them to sleep.
void wakeBody(BodyRec& b) {
  if (b.desc.isKinematic)
    b.rb->forceActivationState(DISABLE_DEACTIVATION);
  else
    b.rb->activate(true);
}

namespace {

// Keeps the list sorted by id without duplicates: 7 goes into 2, 5, 9 just before the 9, and a
// record already listed is left alone.
void listLive(std::vector<ColliderRec*>& list, ColliderRec* c) {
  auto at = std::lower_bound(list.begin(), list.end(), c,
                             [](const ColliderRec* x, const ColliderRec* y) { return x->id < y->id; });
  if (at == list.end() || *at != c) list.insert(at, c);
}

void unlistLive(std::vector<ColliderRec*>& list, ColliderRec* c) {
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

}  // namespace

void addToWorld(State& s, btCollisionObject* obj) {
  switch (obj->getUserIndex()) {
    // Group and mask are given outright because addRigidBody would otherwise pick a static group
    // for kinematic bodies, with a mask that shuts out static objects.
    case kBodyObject: s.world->addRigidBody(static_cast<btRigidBody*>(obj), 1, -1); break;
    case kStaticObject:
      s.world->addCollisionObject(obj, 1, -1);
      obj->forceActivationState(ISLAND_SLEEPING);  // never keeps sleeping bodies in the narrowphase
      listLive(s.liveStatics, static_cast<ColliderRec*>(obj->getUserPointer()));
      // Rises when a static object enters, leaves or has its bounds refreshed, so a changed number
      // means that earlier results about statics are out of date.
      ++s.staticsVersion;
      break;
    default: {  // triggers stay out of Bullet: listed for rays and overlap tests
      auto* c = static_cast<ColliderRec*>(obj->getUserPointer());
      listLive(s.liveTriggers, c);
      refreshObjectBounds(s, *c);
      break;
    }
  }
}

// Undoes addToWorld by the same switch, so the user index must still be the one the object was
// added with.
void removeFromWorld(State& s, btCollisionObject* obj) {
  switch (obj->getUserIndex()) {
    case kBodyObject: s.world->removeRigidBody(static_cast<btRigidBody*>(obj)); break;
    case kStaticObject:
      s.world->removeCollisionObject(obj);
      unlistLive(s.liveStatics, static_cast<ColliderRec*>(obj->getUserPointer()));
      ++s.staticsVersion;
      break;
    default: unlistLive(s.liveTriggers, static_cast<ColliderRec*>(obj->getUserPointer())); break;
  }
}

// Bullet filters a pair when it is formed. Taking the object out drops its pairs, and adding it
// again puts each one through the filter anew.
void reinsert(State& s, btCollisionObject* obj) {
  removeFromWorld(s, obj);
  addToWorld(s, obj);
}

void applyContactOffset(State& s, btCollisionObject* obj) { obj->setContactProcessingThreshold(2 * s.contactOffset); }

// Pays for the work setColliderPose puts off: ten child moves before the next read cost one
// recomputation.
void freshenMass(State& s, BodyRec& b) {
  if (!b.massStale) return;
  refreshMass(s, b);
  updateCcd(b);
  b.massStale = false;
}

void refreshStaleMass(State& s) {
  for (auto& [id, b] : s.bodies) freshenMass(s, *b);
}

// Call after a solid child is added, removed, reshaped or moved to another layer. The mask is
// rebuilt from the children, so a layer shared by two colliders survives the loss of one. Layers 0
// and 3 give 1 | 8 = 9; an empty compound gives 0.
void bodyShapeChanged(State& s, BodyRec& b, bool filterChanged) {
  uint32_t layers = 0;
  for (int i = 0; i < b.compound->getNumChildShapes(); ++i)
    layers |= 1u << static_cast<ColliderRec*>(b.compound->getChildShape(i)->getUserPointer())->desc.layer;
  // The mask alone can miss a change: with colliders on layers 1, 1 and 2, moving one from 1 to 2
  // leaves the same bits. setColliderLayer therefore passes true.
  bool changed = filterChanged || layers != b.layers;
  b.layers = layers;
  refreshMass(s, b);
  updateCcd(b);
  b.massStale = false;
  if (b.inWorld) {
    if (changed)
      reinsert(s, b.rb.get());
    else
      s.world->updateSingleAabb(b.rb.get());
  }
  wakeBody(b);
}

}  // namespace phys

// The body enters the world at once with an empty compound; colliders join later and bring it up
// to date through bodyShapeChanged.
BodyId BulletPhysics::createBody(const BodyDesc& d) {
  State& s = *s_;
  auto rec = std::make_unique<BodyRec>();
  BodyRec& b = *rec;
  b.id = s.nextBody++;
  b.desc = d;
  b.desc.mass = cleanMass(d.mass);
  b.desc.drag = cleanDrag(d.drag);
  b.desc.angularDrag = cleanDrag(d.angularDrag);
  b.compound = std::make_unique<btCompoundShape>(true);
  b.compound->setMargin(s.contactOffset);
  btTransform B(toBt(d.rotation), d.position.isFinite() ? toBt(d.position) : btVector3(0, 0, 0));
  btRigidBody::btRigidBodyConstructionInfo ci(b.desc.mass, nullptr, b.compound.get(), b.moments);
  ci.m_startWorldTransform = B;
  // Drag is kept in desc and not handed to Bullet, which is why setDrag leaves the rigid body
  // alone.
  ci.m_linearDamping = 0;
  ci.m_angularDamping = 0;
  ci.m_linearSleepingThreshold = kSleepLinear;
  ci.m_angularSleepingThreshold = kSleepAngular;
  b.rb = std::make_unique<btRigidBody>(ci);
  btRigidBody& rb = *b.rb;
  rb.setUserPointer(&b);
  rb.setUserIndex(kBodyObject);
  // Without this flag addRigidBody would replace the zero gravity below with the world's whenever
  // a dynamic body is added, reinsert included.
  rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rb.setGravity(btVector3(0, 0, 0));
  // Bullet calls its contact-added callback only for pairs in which an object carries this flag.
  rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  applyContactOffset(s, &rb);
  refreshMass(s, b);
  applyConstraints(b);
  updateCcd(b);
  if (b.desc.isKinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
  addToWorld(s, &rb);
  b.inWorld = true;
  // The record lives on the heap, so the reference b and the user pointer set above stay valid
  // when the map takes ownership.
  s.bodies.emplace(b.id, std::move(rec));
  return b.id;
}

void BulletPhysics::destroyBody(BodyId id) {
  State& s = *s_;
  BodyRec* b = s.body(id);
  if (!b) return;
  // Constraints hold references to this rigid body, so they must go before it does. The joint
  // records stay under their ids without a constraint.
  dropJointsOf(s, *b);
  for (uint32_t wid : b->wheels)
    if (WheelRec* w = s.wheel(wid)) w->desc.body = 0;
  btTransform B = bodyFrame(*b);
  // Its colliders stay, as static colliders where they are now.
  std::vector<ColliderRec*> orphans;
  for (ColliderId cid : b->colliders)
    if (ColliderRec* c = s.collider(cid)) {
      // Needs the body still in the map, because unplaceCollider looks it up to reach the
      // compound.
      unplaceCollider(s, *c);
      orphans.push_back(c);
    }
  if (b->inWorld) removeFromWorld(s, b->rb.get());
  // Frees the record, so b must not be used after this; the loop below works from the saved B and
  // orphans.
  s.bodies.erase(id);
  for (ColliderRec* c : orphans) {
    // Body pose times local pose: a collider at (0, 2, 0) on an unrotated body at (10, 0, 0) ends
    // up at (10, 2, 0). The shape offset is not part of this pose and is added to c->local further
    // down.
    btTransform pose = B * btTransform(toBt(c->desc.rotation), toBt(c->desc.position));
    c->desc.body = 0;
    c->desc.position = toBv(pose.getOrigin());
    c->desc.rotation = toBv(pose.getRotation());
    c->local = pose * btTransform(btQuaternion::getIdentity(), shapeOffset(c->desc));
    placeCollider(s, *c);
  }
}

void BulletPhysics::setBodyEnabled(BodyId id, bool on) {
  State& s = *s_;
  BodyRec* b = s.body(id);
  if (!b || b->enabled == on) return;
  b->enabled = on;
  if (on) {
    addToWorld(s, b->rb.get());
    b->inWorld = true;
  } else {
    removeFromWorld(s, b->rb.get());
    b->inWorld = false;
  }
  // Solid colliders come and go with the compound, but triggers have objects of their own. Placing
  // them again makes placeCollider read b->inWorld, so that must already hold its new value.
  for (ColliderId cid : b->colliders)
    if (ColliderRec* c = s.collider(cid); c && c->desc.isTrigger) {
      unplaceCollider(s, *c);
      placeCollider(s, *c);
    }
  // syncJoint keeps a constraint in the world only while the bodies it joins are there, so this
  // too comes after the change to inWorld.
  for (uint32_t jid : b->joints)
    if (JointRec* j = s.joint(jid)) syncJoint(s, *j);
}

void BulletPhysics::setBodyPose(BodyId id, Vec3 pos, Quat rot) {
  State& s = *s_;
  BodyRec* b = s.body(id);
  if (!b || !pos.isFinite() || !rot.isFinite()) return;
  // Converts to Bullet's frame: with a massFrame offset of (0, 1, 0), an unrotated body at (0, 5,
  // 0) gets its transform at (0, 6, 0).
  btTransform W = btTransform(toBt(rot), toBt(pos)) * b->massFrame;
  // A kinematic body keeps its last pose as the interpolation start, so
  // Bullet gives it the velocity of the move; a dynamic body just jumps.
  b->rb->setCenterOfMassTransform(W);
  // The box is renewed at the next flush, so several moves in a row cost one refresh.
  markBoundsStale(s, *b);
  wakeBody(*b);
}

Vec3 BulletPhysics::bodyPosition(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(bodyFrame(*b).getOrigin()) : Vec3{};
}

Quat BulletPhysics::bodyRotation(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(bodyFrame(*b).getRotation()) : Quat{};
}

bool BulletPhysics::bodyPose(BodyId id, Vec3& pos, Quat& rot) const {
  BodyRec* b = s_->body(id);
  if (!b) return false;
  const btTransform B = bodyFrame(*b);
  pos = toBv(B.getOrigin());
  rot = toBv(B.getRotation());
  return true;
}

void BulletPhysics::setMass(BodyId id, float m) {
  BodyRec* b = s_->body(id);
  // A non-finite value is refused and the old mass kept; cleanMass would have turned it into 1.
  if (!b || !std::isfinite(m)) return;
  b->desc.mass = cleanMass(m);
  refreshMass(*s_, *b);
  wakeBody(*b);
}

float BulletPhysics::mass(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? b->desc.mass : 0.0f;
}

void BulletPhysics::setDrag(BodyId id, float drag) {
  if (BodyRec* b = s_->body(id); b && std::isfinite(drag)) b->desc.drag = cleanDrag(drag);
}

void BulletPhysics::setAngularDrag(BodyId id, float drag) {
  if (BodyRec* b = s_->body(id); b && std::isfinite(drag)) b->desc.angularDrag = cleanDrag(drag);
}

void BulletPhysics::setUseGravity(BodyId id, bool on) {
  BodyRec* b = s_->body(id);
  if (!b || b->desc.useGravity == on) return;
  b->desc.useGravity = on;
  // A sleeping body would not notice the change and would hang where it is.
  wakeBody(*b);
}

void BulletPhysics::setKinematic(BodyId id, bool on) {
  State& s = *s_;
  BodyRec* b = s.body(id);
  if (!b || b->desc.isKinematic == on) return;
  b->desc.isKinematic = on;
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  // Bullet works out a kinematic body's velocity from the gap between these two transforms. Making
  // them equal keeps an old gap from showing up as motion.
  b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
  applyMassProps(*b);
  // activate cannot leave DISABLE_DEACTIVATION, so the state is forced. With wakeBody alone, a
  // body turned dynamic could never sleep again.
  b->rb->forceActivationState(on ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  wakeBody(*b);
  // Kinematic pairs differ (none with static colliders): find pairs anew.
  if (b->inWorld) reinsert(s, b->rb.get());
}

void BulletPhysics::setContinuousCollision(BodyId id, bool on) {
  if (BodyRec* b = s_->body(id)) {
    b->desc.continuousCollision = on;
    updateCcd(*b);
  }
}

void BulletPhysics::setConstraints(BodyId id, uint32_t flags) {
  if (BodyRec* b = s_->body(id)) {
    // Lifting a freeze sets the axis factor back to 1 but does not bring back the velocity that
    // was zeroed.
    b->desc.constraints = flags & FreezeAll;
    applyConstraints(*b);
    wakeBody(*b);
  }
}

void BulletPhysics::setVelocity(BodyId id, Vec3 v) {
  BodyRec* b = s_->body(id);
  if (!b || !v.isFinite()) return;
  // The factor keeps a frozen axis at zero, since Bullet stores whatever velocity it is given.
  b->rb->setLinearVelocity(toBt(v) * b->rb->getLinearFactor());
  wakeBody(*b);
}

Vec3 BulletPhysics::velocity(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(b->rb->getLinearVelocity()) : Vec3{};
}

void BulletPhysics::setAngularVelocity(BodyId id, Vec3 w) {
  BodyRec* b = s_->body(id);
  if (!b || !w.isFinite()) return;
  b->rb->setAngularVelocity(toBt(w) * b->rb->getAngularFactor());
  wakeBody(*b);
}

Vec3 BulletPhysics::angularVelocity(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(b->rb->getAngularVelocity()) : Vec3{};
}

void BulletPhysics::setCenterOfMass(BodyId id, Vec3 local) {
  BodyRec* b = s_->body(id);
  if (!b || !local.isFinite()) return;
  b->com = toBt(local);
  refreshMass(*s_, *b);
  wakeBody(*b);
}

Vec3 BulletPhysics::centerOfMass(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(b->com) : Vec3{};
}

Vec3 BulletPhysics::worldCenterOfMass(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b ? toBv(b->rb->getCenterOfMassPosition()) : Vec3{};
}

void BulletPhysics::addForce(BodyId id, Vec3 f, ForceMode mode) {
  BodyRec* b = s_->body(id);
  if (!b || !b->inWorld || !isDynamic(*b) || !f.isFinite()) return;
  btRigidBody& rb = *b->rb;
  btVector3 F = toBt(f);
  // Force and Acceleration add up in b->force, while the other two change the velocity at once.
  // For mass 2, an Acceleration of 10 adds a force of 20, and an Impulse of 6 adds a velocity of
  // 3.
  switch (mode) {
    case ForceMode::Force: b->force += F; break;
    case ForceMode::Acceleration: b->force += F * b->desc.mass; break;
    case ForceMode::Impulse: rb.setLinearVelocity(rb.getLinearVelocity() + F * rb.getInvMass() * rb.getLinearFactor()); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + F * rb.getLinearFactor()); break;
  }
  wakeBody(*b);
}

void BulletPhysics::addForceAtPosition(BodyId id, Vec3 f, Vec3 worldPoint, ForceMode mode) {
  BodyRec* b = s_->body(id);
  if (!b || !b->inWorld || !isDynamic(*b) || !f.isFinite() || !worldPoint.isFinite()) return;
  freshenMass(*s_, *b);  // an impulse reads the inertia now
  btRigidBody& rb = *b->rb;
  btVector3 F = toBt(f);
  // Taken after freshenMass, because new mass properties can shift the centre. A force (0, 0, 5)
  // at r = (2, 0, 0) gives the torque (0, -10, 0).
  btVector3 r = toBt(worldPoint) - rb.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      b->force += F;
      b->torque += r.cross(F);
      break;
    case ForceMode::Acceleration:
      b->force += F * b->desc.mass;
      b->torque += r.cross(F * b->desc.mass);
      break;
    // applyImpulse applies the axis factors itself and multiplies by the inverse mass. In the next
    // case the mass therefore cancels, and the centre's velocity changes by F.
    case ForceMode::Impulse: rb.applyImpulse(F, r); break;
    case ForceMode::VelocityChange: rb.applyImpulse(F * b->desc.mass, r); break;
  }
  wakeBody(*b);
}

void BulletPhysics::addTorque(BodyId id, Vec3 t, ForceMode mode) {
  BodyRec* b = s_->body(id);
  if (!b || !b->inWorld || !isDynamic(*b) || !t.isFinite()) return;
  freshenMass(*s_, *b);  // the inertia is read now
  btRigidBody& rb = *b->rb;
  btVector3 T = toBt(t);
  const btVector3& af = rb.getAngularFactor();
  switch (mode) {
    case ForceMode::Force: b->torque += T; break;
    // Inertia times angular acceleration is a torque, so this can join the sum that Force uses.
    case ForceMode::Acceleration: b->torque += worldInertia(*b) * T; break;
    case ForceMode::Impulse: rb.setAngularVelocity(rb.getAngularVelocity() + (rb.getInvInertiaTensorWorld() * T) * af); break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + T * af); break;
  }
  wakeBody(*b);
}

void BulletPhysics::sleep(BodyId id) {
  BodyRec* b = s_->body(id);
  if (!b) return;
  // Forced, because the plain setter is ignored for a body held in DISABLE_DEACTIVATION.
  b->rb->forceActivationState(ISLAND_SLEEPING);
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  // Force gathered before the sleep would otherwise push the body when it next wakes.
  b->force.setZero();
  b->torque.setZero();
}

void BulletPhysics::wake(BodyId id) {
  if (BodyRec* b = s_->body(id)) wakeBody(*b);
}

bool BulletPhysics::isSleeping(BodyId id) const {
  BodyRec* b = s_->body(id);
  return b && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void BulletPhysics::awakeBodies(std::vector<AwakeBody>& out) const {
  out.clear();
  // isSleeping's test and bodyPose's pose, in one walk instead of a lookup
  // per body.
  const auto first = s_->bodies.begin();
  const size_t n = s_->bodies.size();
  // Adding an offset to `first` needs random-access iterators, which a node-based map does not
  // have.
  auto record = [&](size_t k) -> const BodyRec& { return *(first + static_cast<std::ptrdiff_t>(k))->second; };
  for (size_t k = 0; k < n; ++k) {
    // Records and Bullet's bodies lie all over the heap: ask for the record
    // four places on, and for the Bullet body two places on: the lines of
    // its pose and of its activation state (hints only).
    if (k + 4 < n) __builtin_prefetch(&record(k + 4));
    // Reads the record itself to find the rigid body; that record was asked for two rounds
    // earlier.
    if (k + 2 < n) {
      const char* rb = reinterpret_cast<const char*>(record(k + 2).rb.get());
      for (int line : {0, 64, 192}) __builtin_prefetch(rb + line);
    }
    const auto& [id, b] = *(first + static_cast<std::ptrdiff_t>(k));
    // Disabled and kinematic bodies are left out as well as sleeping ones.
    if (!b->inWorld || !isDynamic(*b) || b->rb->getActivationState() == ISLAND_SLEEPING) continue;
    const btTransform B = bodyFrame(*b);
    out.push_back({id, toBv(B.getOrigin()), toBv(B.getRotation())});
  }
}

}  // namespace bv
