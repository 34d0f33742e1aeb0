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

// Every collision object in the world with the bounds its broadphase entry
// holds (every move updates them: the step, teleports, re-seats), and every
// trigger with the bounds its record holds, widened;
// looked up by their near end along z (the road), the few long ones apart.
// The pass over the colliders also lists the triggers to test.
class BoundsIndex {
 public:
  explicit BoundsIndex(State& s) : s_(s) {}

  void build() {
    std::vector<WorldBounds>& all = s_.boundsScratch;
    all.clear();
    s_.longBounds.clear();
    s_.boundsKeys.clear();
    s_.triggerList.clear();
    span_ = 0;
    const btVector3 pad(kBoundsPad, kBoundsPad, kBoundsPad);
    auto add = [&](const btCollisionObject* o, const btVector3& lo, const btVector3& hi) {
      WorldBounds b{lo - pad, hi + pad, o};
      const btScalar span = b.hi.z() - b.lo.z();
      if (!(span <= kLongSpan)) {
        s_.longBounds.push_back(static_cast<uint32_t>(all.size()));
      } else {
        span_ = std::max(span_, span);
        s_.boundsKeys.push_back({b.lo.z(), static_cast<uint32_t>(all.size())});
      }
      all.push_back(b);
    };
    auto addObject = [&](const btCollisionObject* o) {
      if (const btBroadphaseProxy* p = o->getBroadphaseHandle()) add(o, p->m_aabbMin, p->m_aabbMax);
    };
    for (auto& [id, c] : s_.colliders) {
      if (!c->inWorld) continue;
      if (c->slot == Slot::Static) {
        addObject(c->object.get());
      } else if (c->slot == Slot::Trigger) {
        add(c->object.get(), c->boundsLo, c->boundsHi);
        s_.triggerList.push_back(c.get());
      }
    }
    if (s_.triggerList.empty()) return;  // nothing will be looked up
    for (auto& [id, b] : s_.bodies)
      if (b->inWorld) addObject(b->rb.get());
    std::sort(s_.boundsKeys.begin(), s_.boundsKeys.end());
  }

  // Calls fn(object) for every object whose bounds meet [lo, hi].
  template <class Fn>
  void meeting(const btVector3& lo, const btVector3& hi, Fn&& fn) const {
    const std::vector<WorldBounds>& all = s_.boundsScratch;
    for (uint32_t i : s_.longBounds)
      if (boundsMeet(all[i], lo, hi)) fn(all[i].object);
    // Anything that reaches lo.z starts at most span_ before it.
    const auto& keys = s_.boundsKeys;
    auto it = std::lower_bound(keys.begin(), keys.end(), std::pair<btScalar, uint32_t>(lo.z() - span_, 0));
    for (; it != keys.end() && it->first <= hi.z(); ++it)
      if (boundsMeet(all[it->second], lo, hi)) fn(all[it->second].object);
  }

 private:
  State& s_;
  btScalar span_ = 0;
};

}  // namespace

void collectContacts(State& s) {
  std::vector<const btPersistentManifold*> predictive;
  s.world->predictiveManifolds(predictive);
  std::vector<ContactPair> now;
  now.reserve(s.touching.size() + 16);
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
  s.touching = std::move(now);
}

void collectTriggers(State& s) {
  std::vector<TriggerPair>& now = s.triggerScratch;
  now.clear();
  // Candidates by bounds from the index (a few dozen triggers against a few
  // hundred objects); the exact test decides, and the result is sorted, so
  // the order candidates come in does not matter.
  BoundsIndex index(s);
  index.build();
  for (const ColliderRec* tp : s.triggerList) {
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
    index.meeting(lo, hi, [&](const btCollisionObject* o) {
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
    });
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
