#include "engine/physics/PhysicsState.h"

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>

namespace bv::phys {
namespace {

const ColliderRec* recOf(const btCollisionShape* s) {
  return s ? static_cast<const ColliderRec*>(s->getUserPointer()) : nullptr;
}

// Child pairs of two compounds: only colliders whose layers collide touch.
// Bullet calls this for every child pair of every compound-compound test;
// all our solid shapes are compound children, so it sees every solid pair.
bool childPairFilter(const btCollisionShape* s0, const btCollisionShape* s1) {
  const ColliderRec* a = recOf(s0);
  const ColliderRec* b = recOf(s1);
  if (!a || !b || !a->state) return true;
  return a->state->layersCollide(a->desc.layer, b->desc.layer);
}

btScalar combine(btScalar a, btScalar b, Combine mode) {
  switch (mode) {
    case Combine::Minimum: return std::min(a, b);
    case Combine::Multiply: return a * b;
    case Combine::Maximum: return std::max(a, b);
    case Combine::Average: break;
  }
  return (a + b) * btScalar(0.5);
}

// Per-collider materials: friction and bounce of each contact point from the
// two colliders' materials. The stronger combine mode of the two wins
// (Average < Minimum < Multiply < Maximum). Bullet has one friction
// coefficient; the dynamic friction is used.
bool materialCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
  const ColliderRec* a = recOf(w0->getCollisionShape());
  const ColliderRec* b = recOf(w1->getCollisionShape());
  if (!a || !b) return false;
  const PhysicsMaterial& ma = a->desc.material;
  const PhysicsMaterial& mb = b->desc.material;
  Combine fm = std::max(ma.frictionCombine, mb.frictionCombine);
  Combine bm = std::max(ma.bounceCombine, mb.bounceCombine);
  cp.m_combinedFriction = std::max(btScalar(0), combine(ma.dynamicFriction, mb.dynamicFriction, fm));
  cp.m_combinedRestitution = std::clamp(combine(ma.bounciness, mb.bounciness, bm), btScalar(0), btScalar(1));
  return false;
}

}  // namespace

btQuaternion toBt(Quat q) {
  if (!q.isFinite()) return btQuaternion::getIdentity();
  btScalar n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (n2 < btScalar(1e-12)) return btQuaternion::getIdentity();
  btScalar inv = btScalar(1) / std::sqrt(n2);
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

const ColliderRec* colliderAt(const btCollisionObject* o, int childIndex) {
  switch (o->getUserIndex()) {
    case kBodyObject: {
      const btCompoundShape& cs = *static_cast<const BodyRec*>(o->getUserPointer())->compound;
      if (childIndex < 0 || childIndex >= cs.getNumChildShapes()) return nullptr;
      return static_cast<const ColliderRec*>(cs.getChildShape(childIndex)->getUserPointer());
    }
    case kStaticObject: return static_cast<const ColliderRec*>(o->getUserPointer());
    default: return nullptr;
  }
}

bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

void DynamicsWorld::predictiveManifolds(std::vector<const btPersistentManifold*>& out) const {
  out.clear();
  for (int i = 0; i < m_predictiveManifolds.size(); ++i) out.push_back(m_predictiveManifolds[i]);
  std::sort(out.begin(), out.end());
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  if (!o0 || !o1) return false;
  int k0 = o0->getUserIndex(), k1 = o1->getUserIndex();
  if (k0 == kTriggerObject || k1 == kTriggerObject) return false;
  if (k0 != kBodyObject && k1 != kBodyObject) return false;
  if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
  auto layersOf = [](const btCollisionObject* o, int kind) -> uint32_t {
    if (kind == kBodyObject) return static_cast<const BodyRec*>(o->getUserPointer())->layers;
    const auto* c = static_cast<const ColliderRec*>(o->getUserPointer());
    return 1u << c->desc.layer;
  };
  uint32_t l0 = layersOf(o0, k0), l1 = layersOf(o1, k1);
  return (state->rowUnion(l0) & l1) != 0;
}

State::State() {
  for (uint32_t& r : layerRows) r = ~0u;
  // Bullet's default pools hold 4096 manifolds and 4096 pair algorithms, and
  // touching them all costs a few milliseconds at every start; the densest
  // traffic peaks near 50 and 110. Past a pool, Bullet takes from the heap.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = 512;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  config = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  broadphase = std::make_unique<MirroredBroadphase>();
  // Leaves fattened by half their size along the move: a body at driving
  // speed re-sorts its leaf every few steps instead of every step.
  broadphase->m_prediction = 1;
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  // We integrate gravity ourselves (per body, with drag), so Bullet's is zero.
  world->setGravity(btVector3(0, 0, 0));
  // Static objects are moved by us, and we refresh their bounds when we do.
  world->setForceUpdateAllAabbs(false);
  // Bounces start at 2 m/s of approach speed, as is usual for game physics.
  world->getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
  pairFilter.state = this;
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
  gCompoundCompoundChildShapePairCallback = &childPairFilter;
  gContactAddedCallback = &materialCallback;
  anchor = std::make_unique<btRigidBody>(btScalar(0), nullptr, nullptr);
}

State::~State() {
  // Constraints first (they point at bodies), then every object, then the world.
  for (auto& [id, j] : joints)
    if (j->constraint && j->inWorld) world->removeConstraint(j->constraint.get());
  joints.clear();
  wheels.clear();
  for (auto& [id, c] : colliders)
    if (c->slot == Slot::Static && c->inWorld) world->removeCollisionObject(c->object.get());
  for (auto& [id, b] : bodies)
    if (b->inWorld) world->removeRigidBody(b->rb.get());
  bodies.clear();
  colliders.clear();
  world.reset();
}

bool State::layersCollide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (layerRows[a] >> b) & 1u;
}

uint32_t State::rowUnion(uint32_t bits) const {
  uint32_t r = 0;
  for (int i = 0; i < kLayerCount && bits; ++i, bits >>= 1)
    if (bits & 1u) r |= layerRows[i];
  return r;
}

}  // namespace bv::phys
