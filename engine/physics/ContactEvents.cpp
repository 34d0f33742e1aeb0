// Events of a step: contact begins from Bullet's manifolds, trigger enters
// and exits from exact overlap tests, each diffed with the previous step.
#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv::phys {
namespace {

// Velocity of the collider's material point at p, before the step's solve.
btVector3 preVelocity(const State& s, const ColliderRec& c, const btVector3& p) {
  const BodyRec* b = c.desc.body ? s.body(c.desc.body) : nullptr;
  return b ? b->preV + b->preW.cross(p - b->preCom) : btVector3(0, 0, 0);
}

bool pairLess(const ContactPair& x, const ContactPair& y) {
  if (x.a != y.a) return x.a < y.a;
  if (x.b != y.b) return x.b < y.b;
  return x.depth > y.depth;  // deepest first
}

bool sameContact(const ContactPair& x, const ContactPair& y) { return x.a == y.a && x.b == y.b; }

bool triggerLess(const TriggerPair& x, const TriggerPair& y) {
  return std::tie(x.trigger, x.other) < std::tie(y.trigger, y.other);
}

bool sameTrigger(const TriggerPair& x, const TriggerPair& y) { return x.trigger == y.trigger && x.other == y.other; }

// Bounds are widened this much, so a shape that reaches its bounds' edge by
// a rounding still finds its partner, m.
constexpr btScalar kBoundsPad = 0.01f;

// Objects longer than this along z are kept apart from the sorted ones, m.
constexpr btScalar kLongSpan = 40.0f;

bool boundsMeet(const WorldBounds& b, const btVector3& lo, const btVector3& hi) {
  return b.lo.x() <= hi.x() && b.hi.x() >= lo.x() && b.lo.y() <= hi.y() && b.hi.y() >= lo.y() && b.lo.z() <= hi.z() &&
         b.hi.z() >= lo.z();
}

void clearSet(BoundsSet& set) {
  set.all.clear();
  set.longOnes.clear();
  set.keys.clear();
  set.span = 0;
}

void addBounds(BoundsSet& set, const btCollisionObject* o, const btVector3& lo, const btVector3& hi) {
  const btVector3 pad(kBoundsPad, kBoundsPad, kBoundsPad);
  WorldBounds b{lo - pad, hi + pad, o};
  const btScalar span = b.hi.z() - b.lo.z();
  const auto index = static_cast<uint32_t>(set.all.size());
  if (!(span <= kLongSpan)) {
    set.longOnes.push_back(index);
  } else {
    set.span = std::max(set.span, span);
    set.keys.push_back({b.lo.z(), index});
  }
  set.all.push_back(b);
}

// Calls fn(object) for every object of the set whose bounds meet [lo, hi].
template <class Fn>
void meeting(const BoundsSet& set, const btVector3& lo, const btVector3& hi, Fn&& fn) {
  for (uint32_t i : set.longOnes)
    if (boundsMeet(set.all[i], lo, hi)) fn(set.all[i].object);
  // Anything that reaches lo.z starts at most span before it.
  auto it = std::lower_bound(set.keys.begin(), set.keys.end(), std::pair<btScalar, uint32_t>(lo.z() - set.span, 0));
  for (; it != set.keys.end() && it->first <= hi.z(); ++it)
    if (boundsMeet(set.all[it->second], lo, hi)) fn(set.all[it->second].object);
}

// Every collision object in the world with the bounds its broadphase entry
// holds (every move updates them: the step, teleports, re-seats), and every
// trigger with the bounds its record holds, widened; in three sets: static
// solids (kept while none of them changes: a few hundred road pieces), the
// triggers without a body (a trigger without a body only needs the moving
// set) and what moves with a body.
void buildBounds(State& s) {
  clearSet(s.fixedBounds);
  clearSet(s.movingBounds);
  if (s.liveTriggers.empty()) return;  // nothing will be looked up
  for (const ColliderRec* c : s.liveTriggers)
    addBounds(c->desc.body ? s.movingBounds : s.fixedBounds, c->object.get(), c->boundsLo, c->boundsHi);
  if (s.staticBoundsVersion != s.staticsVersion) {
    clearSet(s.staticBounds);
    for (const ColliderRec* c : s.liveStatics)
      if (const btBroadphaseProxy* p = c->object->getBroadphaseHandle())
        addBounds(s.staticBounds, c->object.get(), p->m_aabbMin, p->m_aabbMax);
    std::sort(s.staticBounds.keys.begin(), s.staticBounds.keys.end());
    s.staticBoundsVersion = s.staticsVersion;
  }
  for (auto& [id, b] : s.bodies)
    if (b->inWorld)
      if (const btBroadphaseProxy* p = b->rb->getBroadphaseHandle())
        addBounds(s.movingBounds, b->rb.get(), p->m_aabbMin, p->m_aabbMax);
  std::sort(s.fixedBounds.keys.begin(), s.fixedBounds.keys.end());
  std::sort(s.movingBounds.keys.begin(), s.movingBounds.keys.end());
}

}  // namespace

void collectContacts(State& s) {
  std::vector<const btPersistentManifold*>& predictive = s.predictiveScratch;
  s.world->predictiveManifolds(predictive);
  std::vector<ContactPair>& now = s.touchScratch;
  now.clear();
  btDispatcher& d = *s.dispatcher;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (std::binary_search(predictive.begin(), predictive.end(), m)) continue;
    // A manifold belongs to one pair of compound children; its deepest
    // touching point stands for it. Points of another child pair (not seen
    // from Bullet, but cheap to allow) get entries of their own.
    size_t first = now.size();
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > 0) continue;
      const ColliderRec* c0 = colliderAt(m->getBody0(), pt.m_index0);
      const ColliderRec* c1 = colliderAt(m->getBody1(), pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool swap = c1->id < c0->id;
      ContactPair p;
      p.ca = swap ? c1 : c0;
      p.cb = swap ? c0 : c1;
      p.a = p.ca->id;
      p.b = p.cb->id;
      p.depth = -pt.getDistance();
      auto same = std::find_if(now.begin() + first, now.end(),
                               [&](const ContactPair& q) { return q.a == p.a && q.b == p.b; });
      if (same != now.end() && same->depth >= p.depth) continue;
      p.point = (pt.m_positionWorldOnA + pt.m_positionWorldOnB) * btScalar(0.5);
      // Bullet's normal points from body 1 toward body 0; ours from b toward a.
      p.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
      if (same != now.end())
        *same = p;
      else
        now.push_back(p);
    }
  }
  std::sort(now.begin(), now.end(), pairLess);
  now.erase(std::unique(now.begin(), now.end(), sameContact), now.end());
  // A pair touching now and not after the last step begins.
  auto key = [](const ContactPair& p) { return std::pair(p.a, p.b); };
  size_t i = 0;
  for (const ContactPair& p : now) {
    while (i < s.touching.size() && key(s.touching[i]) < key(p)) ++i;
    if (i < s.touching.size() && key(s.touching[i]) == key(p)) continue;
    btVector3 rel = preVelocity(s, *p.ca, p.point) - preVelocity(s, *p.cb, p.point);
    s.contactEvents.push_back(
        {p.a, p.b, p.ca->desc.userData, p.cb->desc.userData, toBv(p.point), toBv(p.normal), toBv(rel)});
  }
  std::swap(s.touching, now);  // the old list is the next step's scratch
}

void collectTriggers(State& s) {
  std::vector<TriggerPair>& now = s.triggerScratch;
  now.clear();
  // Candidates by bounds (a few dozen triggers against a few hundred
  // objects); the exact test decides, and the result is sorted, so the order
  // candidates come in does not matter.
  buildBounds(s);
  for (const ColliderRec* tp : s.liveTriggers) {
    const ColliderRec& t = *tp;
    WorldShape ts = makeWorldShape(t.desc, t.object->getWorldTransform());
    auto consider = [&](const ColliderRec& o) {
      if (&o == &t) return;
      if (o.desc.body == t.desc.body && t.desc.body != 0) return;  // one body
      if (o.desc.body == 0 && t.desc.body == 0) return;            // needs a body
      if (!s.layersCollide(t.desc.layer, o.desc.layer)) return;
      if (!overlaps(ts, makeWorldShape(o.desc, shapeWorld(s, o)))) return;
      bool bothTriggers = o.slot == Slot::Trigger;
      const ColliderRec& first = bothTriggers && o.id < t.id ? o : t;
      const ColliderRec& second = &first == &t ? o : t;
      now.push_back({first.id, second.id, first.desc.userData, second.desc.userData});
    };
    btVector3 lo, hi;
    worldAabb(ts, lo, hi);
    auto visit = [&](const btCollisionObject* o) {
      switch (o->getUserIndex()) {
        case kBodyObject: {
          const auto* b = static_cast<const BodyRec*>(o->getUserPointer());
          if (b->id == t.desc.body) break;
          for (ColliderId cid : b->colliders)
            if (const ColliderRec* c = s.collider(cid); c && c->slot == Slot::Compound) consider(*c);
          break;
        }
        case kStaticObject:
        case kTriggerObject: consider(*static_cast<const ColliderRec*>(o->getUserPointer())); break;
        default: break;
      }
    };
    // A pair needs a body: a trigger without one looks at what moves only.
    if (t.desc.body) {
      meeting(s.staticBounds, lo, hi, visit);
      meeting(s.fixedBounds, lo, hi, visit);
    }
    meeting(s.movingBounds, lo, hi, visit);
  }
  std::sort(now.begin(), now.end(), triggerLess);
  now.erase(std::unique(now.begin(), now.end(), sameTrigger), now.end());
  // Merge the two sorted lists: pairs only in the old one exit, only in the new one enter.
  size_t i = 0, j = 0;
  const std::vector<TriggerPair>& old = s.overlapping;
  while (i < old.size() || j < now.size()) {
    if (j == now.size() || (i < old.size() && triggerLess(old[i], now[j]))) {
      s.triggerEvents.push_back({old[i].trigger, old[i].other, old[i].userTrigger, old[i].userOther, false});
      ++i;
    } else if (i == old.size() || triggerLess(now[j], old[i])) {
      s.triggerEvents.push_back({now[j].trigger, now[j].other, now[j].userTrigger, now[j].userOther, true});
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  std::swap(s.overlapping, now);  // the old list is the next step's scratch
}

}  // namespace bv::phys
