// Ray casts: broadphase candidates from Bullet, exact box and sphere tests.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv {
using namespace phys;

namespace {

struct Candidates : btBroadphaseRayCallback {
  std::vector<const btCollisionObject*>& objects;
  Candidates(const btVector3& from, const btVector3& to, std::vector<const btCollisionObject*>& buffer)
      : objects(buffer) {
    objects.clear();
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }
  bool process(const btBroadphaseProxy* p) override {
    objects.push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
    return true;
  }
};

// The segment from a to b meets the box [lo, hi] (slab test).
bool segmentMeetsBox(const btVector3& a, const btVector3& b, const btVector3& lo, const btVector3& hi) {
  btScalar t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    const btScalar d = b[i] - a[i];
    if (d == 0) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    btScalar u = (lo[i] - a[i]) / d, v = (hi[i] - a[i]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

bool lessHit(const RayHit& a, const RayHit& b) {
  return a.distance != b.distance ? a.distance < b.distance : a.collider < b.collider;
}

// A checked ray: unit direction and a finite length, or false.
bool makeQuery(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask, bool triggers, RayQuery& q) {
  if (!origin.isFinite() || !dir.isFinite() || std::isnan(maxDistance) || maxDistance < 0) return false;
  btVector3 d = toBt(dir);
  if (d.length2() < 1e-12f) return false;
  q.origin = toBt(origin);
  q.dir = d.normalized();
  q.length = std::min(maxDistance, kLongRay);
  q.layerMask = mask;
  q.triggers = triggers;
  return true;
}

}  // namespace

namespace phys {

void castRay(const State& s, const RayQuery& q, std::vector<RayHit>& out) {
  // The broadphase needs a segment of some length; the exact test keeps q.length.
  btVector3 to = q.origin + q.dir * std::max(q.length, 1e-3f);
  Candidates cand(q.origin, to, s.rayScratch);
  s.broadphase->rayTest(q.origin, to, cand);
  auto test = [&](const ColliderRec& c) {
    if (!((q.layerMask >> c.desc.layer) & 1u)) return;
    if (q.excludeBody && c.desc.body == q.excludeBody) return;
    btScalar t;
    btVector3 n;
    if (!rayEnter(makeWorldShape(c.desc, shapeWorld(s, c)), q.origin, q.dir, q.length, t, n)) return;
    out.push_back({t, toBv(q.origin + q.dir * t), toBv(n), c.id, c.desc.userData});
  };
  for (const btCollisionObject* o : cand.objects) {
    switch (o->getUserIndex()) {
      case kBodyObject: {
        const auto* b = static_cast<const BodyRec*>(o->getUserPointer());
        if (b->id == q.excludeBody) break;
        for (ColliderId cid : b->colliders)
          if (const ColliderRec* c = s.collider(cid); c && c->slot == Slot::Compound) test(*c);
        break;
      }
      case kStaticObject: test(*static_cast<const ColliderRec*>(o->getUserPointer())); break;
      default: break;
    }
  }
  // Triggers are not in Bullet's broadphase: their own bounds first.
  if (!q.triggers) return;
  for (const ColliderRec* c : s.liveTriggers)
    if (segmentMeetsBox(q.origin, to, c->boundsLo, c->boundsHi)) test(*c);
}

}  // namespace phys

std::optional<RayHit> BulletPhysics::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask,
                                             bool hitTriggers) const {
  RayQuery q;
  if (!makeQuery(origin, dir, maxDistance, layerMask, hitTriggers, q)) return std::nullopt;
  std::vector<RayHit>& hits = s_->hitScratch;
  hits.clear();
  castRay(*s_, q, hits);
  if (hits.empty()) return std::nullopt;
  return *std::min_element(hits.begin(), hits.end(), lessHit);
}

std::vector<RayHit> BulletPhysics::raycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask,
                                              bool hitTriggers) const {
  RayQuery q;
  std::vector<RayHit> hits;
  if (!makeQuery(origin, dir, maxDistance, layerMask, hitTriggers, q)) return hits;
  castRay(*s_, q, hits);
  std::sort(hits.begin(), hits.end(), lessHit);
  return hits;
}

}  // namespace bv
