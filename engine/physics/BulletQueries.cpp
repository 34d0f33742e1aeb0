// Ray casts: candidates from Bullet's broadphase leaves, tested with Bullet's
// own volume test (the same candidates its ray test would report, with less
// work), then exact box and sphere tests.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/MirroredBroadphase.h"
#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv {
using namespace phys;

namespace {

// The ray as Bullet's broadphase sees it: the inverse direction and signs
// that btDbvtBroadphase::rayTest takes from its callback, worked out the same way.
struct NodeRay {
  btVector3 from;
  btVector3 inverse;
  unsigned int signs[3];
  btScalar lambdaMax;
  NodeRay(const btVector3& a, const btVector3& b) : from(a) {
    btVector3 dir = (b - a).normalized();
    for (int i = 0; i < 3; ++i) {
      inverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      signs[i] = inverse[i] < 0;
    }
    lambdaMax = dir.dot(b - a);
  }
};

// Bullet's test of a broadphase volume against the ray (btRayAabb2 with no
// margin, as its tree walk calls it), given the volume's near and far bounds
// per axis (bounds[signs[i]] and bounds[1 - signs[i]] of btRayAabb2): the same
// arithmetic and comparisons, with its early exits folded into one flag so
// it compiles without branches and a loop of it vectorizes.
inline bool meetsVolume(const NodeRay& r, btScalar nx, btScalar fx, btScalar ny, btScalar fy, btScalar nz,
                        btScalar fz) {
  btScalar tmin = (nx - r.from.x()) * r.inverse.x();
  btScalar tmax = (fx - r.from.x()) * r.inverse.x();
  const btScalar tymin = (ny - r.from.y()) * r.inverse.y();
  const btScalar tymax = (fy - r.from.y()) * r.inverse.y();
  bool ok = !(tmin > tymax) & !(tymin > tmax);
  tmin = tymin > tmin ? tymin : tmin;
  tmax = tymax < tmax ? tymax : tmax;
  const btScalar tzmin = (nz - r.from.z()) * r.inverse.z();
  const btScalar tzmax = (fz - r.from.z()) * r.inverse.z();
  ok &= !(tmin > tzmax) & !(tzmin > tmax);
  tmin = tzmin > tmin ? tzmin : tmin;
  tmax = tzmax < tmax ? tzmax : tmax;
  return ok & (tmin < r.lambdaMax) & (tmax > btScalar(0));
}

// Calls fn(object) for every broadphase leaf the ray from a to b meets: the
// leaves btDbvtBroadphase::rayTest would report (every tree node holds its
// leaves' volumes, so the test passes on the way down to each), tested
// straight from the broadphase's flat copy. First every flag in one pass,
// then the calls.
template <class Fn>
void rayCandidates(const MirroredBroadphase& bp, const btVector3& a, const btVector3& b, std::vector<uint32_t>& met,
                   Fn&& fn) {
  const NodeRay r(a, b);
  const MirroredBroadphase::Leaves& l = bp.leaves();
  const size_t n = l.size();
  const btScalar* nx = (r.signs[0] ? l.hi : l.lo)[0].data();
  const btScalar* fx = (r.signs[0] ? l.lo : l.hi)[0].data();
  const btScalar* ny = (r.signs[1] ? l.hi : l.lo)[1].data();
  const btScalar* fy = (r.signs[1] ? l.lo : l.hi)[1].data();
  const btScalar* nz = (r.signs[2] ? l.hi : l.lo)[2].data();
  const btScalar* fz = (r.signs[2] ? l.lo : l.hi)[2].data();
  if (met.size() < n) met.resize(n);
  uint32_t* m = met.data();
  for (size_t i = 0; i < n; ++i) m[i] = meetsVolume(r, nx[i], fx[i], ny[i], fy[i], nz[i], fz[i]);
  for (size_t i = 0; i < n; ++i)
    if (m[i]) fn(l.objects[i]);
}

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

void castRay(State& s, const RayQuery& q, std::vector<RayHit>& out) {
  flushStaleBounds(s);
  // The broadphase needs a segment of some length; the exact test keeps q.length.
  btVector3 to = q.origin + q.dir * std::max(q.length, 1e-3f);
  // frame: the body's frame for a collider on a body, null for a static one
  // (its pose is in the world): the shape's pose as shapeWorld gives it.
  auto test = [&](const ColliderRec& c, const btTransform* frame) {
    if (!((q.layerMask >> c.desc.layer) & 1u)) return;
    if (q.excludeBody && c.desc.body == q.excludeBody) return;
    btScalar t;
    btVector3 n;
    bool hit;
    if (c.desc.shape == ShapeType::Sphere) {
      // Of a sphere's pose only the centre counts.
      const btVector3 centre = frame ? (*frame)(c.local.getOrigin()) : c.local.getOrigin();
      hit = raySphereEnter(centre, sphereRadius(c.desc), q.origin, q.dir, q.length, t, n);
    } else {
      hit = rayBoxEnter(frame ? *frame * c.local : c.local, boxHalfExtents(c.desc), q.origin, q.dir, q.length, t, n);
    }
    if (hit) out.push_back({t, toBv(q.origin + q.dir * t), toBv(n), c.id, c.desc.userData});
  };
  rayCandidates(*s.broadphase, q.origin, to, s.rayMet, [&](const btCollisionObject* o) {
    switch (o->getUserIndex()) {
      case kBodyObject: {
        const auto* b = static_cast<const BodyRec*>(o->getUserPointer());
        if (b->id == q.excludeBody) break;
        // Its solid colliders are the compound's children.
        const btTransform frame = bodyFrame(*b);
        const btCompoundShape& cs = *b->compound;
        for (int i = 0; i < cs.getNumChildShapes(); ++i)
          if (const auto* c = static_cast<const ColliderRec*>(cs.getChildShape(i)->getUserPointer())) test(*c, &frame);
        break;
      }
      case kStaticObject: test(*static_cast<const ColliderRec*>(o->getUserPointer()), nullptr); break;
      default: break;
    }
  });
  // Triggers are not in Bullet's broadphase: their own bounds first.
  if (!q.triggers) return;
  for (const ColliderRec* c : s.liveTriggers) {
    if (!segmentMeetsBox(q.origin, to, c->boundsLo, c->boundsHi)) continue;
    const BodyRec* b = c->desc.body ? s.body(c->desc.body) : nullptr;
    if (!b) {
      test(*c, nullptr);
      continue;
    }
    const btTransform frame = bodyFrame(*b);
    test(*c, &frame);
  }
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
  std::vector<RayHit> hits;
  raycastAllInto(origin, dir, maxDistance, hits, layerMask, hitTriggers);
  return hits;
}

void BulletPhysics::raycastAllInto(Vec3 origin, Vec3 dir, float maxDistance, std::vector<RayHit>& out,
                                   uint32_t layerMask, bool hitTriggers) const {
  out.clear();
  RayQuery q;
  if (!makeQuery(origin, dir, maxDistance, layerMask, hitTriggers, q)) return;
  castRay(*s_, q, out);
  std::sort(out.begin(), out.end(), lessHit);
}

}  // namespace bv
