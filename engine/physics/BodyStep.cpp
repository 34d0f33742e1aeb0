// What bodies do in a step around Bullet's: gravity, forces and drag before
// it, the sweep of fast bodies after it, and the velocities events need.
#include <algorithm>

#include "engine/physics/PhysicsState.h"

namespace bv::phys {
namespace {

// Sweep of a fast body's centre: solids it may collide with, approached
// from the front.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  const State& s;
  const BodyRec& b;
  SweepCallback(const State& st, const BodyRec& body, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), s(st), b(body) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!o || o == b.rb.get() || o->getUserIndex() == kTriggerObject) return false;
    return s.pairFilter.needBroadphaseCollision(proxy, b.rb->getBroadphaseHandle()) &&
           s.dispatcher->needsCollision(b.rb.get(), o);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    const ColliderRec* c = colliderAt(r.m_hitCollisionObject, child);
    if (!c || !((s.rowUnion(b.layers) >> c->desc.layer) & 1u)) return 1;
    btVector3 n = r.m_hitNormalLocal;
    if (!normalInWorld) n = r.m_hitCollisionObject->getWorldTransform().getBasis() * n;
    if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0) return 1;  // leaving or grazing it
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
  }
};

}  // namespace

namespace {
constexpr btScalar kMaxAngularSpeed = 7;  // radians per second
}  // namespace

void integrateBodies(State& s, float dt) {
  for (auto& [id, bp] : s.bodies) {
    BodyRec& b = *bp;
    btRigidBody& rb = *b.rb;
    if (b.inWorld && isDynamic(b) && rb.isActive()) {
      const btVector3& lf = rb.getLinearFactor();
      const btVector3& af = rb.getAngularFactor();
      btVector3 acc = b.force * rb.getInvMass();
      if (b.desc.useGravity) acc += s.gravity;
      btVector3 v = rb.getLinearVelocity() + acc * lf * dt;
      btVector3 w = rb.getAngularVelocity() + (rb.getInvInertiaTensorWorld() * b.torque * dt) * af;
      v /= 1 + b.desc.drag * dt;
      w /= 1 + b.desc.angularDrag * dt;
      // Spin is capped as game engines usually do, so a hard knock (or the
      // game multiplying the spin) cannot whirl a body without limit.
      if (btScalar len = w.length(); len > kMaxAngularSpeed) w *= kMaxAngularSpeed / len;
      rb.setLinearVelocity(v);
      rb.setAngularVelocity(w);
    }
    b.force.setZero();
    b.torque.setZero();
  }
}

void sweepFastBodies(State& s) {
  for (auto& [id, bp] : s.bodies) {
    BodyRec& b = *bp;
    btRigidBody& rb = *b.rb;
    btScalar r = rb.getCcdSweptSphereRadius();
    if (!b.inWorld || !isDynamic(b) || r <= 0 || !rb.isActive()) continue;
    btVector3 from = b.preCom, to = rb.getCenterOfMassPosition();
    if ((to - from).length2() <= r * r) continue;
    // Bullet's own continuous collision skips compound shapes; ours are all compounds.
    btSphereShape probe(r);
    SweepCallback cb(s, b, from, to);
    btTransform start(rb.getWorldTransform().getBasis(), from), end(rb.getWorldTransform().getBasis(), to);
    s.world->convexSweepTest(&probe, start, end, cb);
    if (!cb.hasHit()) continue;
    btTransform at = rb.getWorldTransform();
    at.setOrigin(from.lerp(to, cb.m_closestHitFraction));
    rb.setWorldTransform(at);
    rb.setInterpolationWorldTransform(at);
  }
}

void snapshotVelocities(State& s) {
  for (auto& [id, b] : s.bodies) {
    b->preV = b->rb->getLinearVelocity();
    b->preW = b->rb->getAngularVelocity();
    b->preCom = b->rb->getCenterOfMassPosition();
  }
}

}  // namespace bv::phys
