#include "core/physics/PhysicsBridge.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "core/physics/Rigidbody.h"

namespace bv {

PhysicsBridge* physicsOf(World& w) { return w.physicsBridge(); }

Collider* PhysicsBridge::colliderFromCookie(uint64_t c) {
  Object* o = ObjectTable::get(fromCookie(c));
  Collider* col = o ? componentCast<Collider>(o->asComponent()) : nullptr;
  return col && !col->isDestroyed() ? col : nullptr;
}

void PhysicsBridge::addBody(Rigidbody* rb) {
  const BodyId id = rb->bodyId();
  auto at = std::lower_bound(bodies_.begin(), bodies_.end(), id, [](const BodyEntry& e, BodyId k) { return e.id < k; });
  if (at != bodies_.end() && at->id == id) return;
  bodies_.insert(at, {id, rb->rawRef()});
}

void PhysicsBridge::removeBody(Rigidbody* rb) {
  const RawRef r = rb->rawRef();
  bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), [r](const BodyEntry& e) { return e.rb == r; }),
                bodies_.end());
}

void PhysicsBridge::step(float dt) {
  world_.flushPoseChanges();
  physics_.step(dt);
  writeBack();
  dispatchEvents();
}

void PhysicsBridge::writeBack() {
  // Both lists are in body id order (ids only grow), so the awake bodies are
  // met in the order of the bridge's own list, and pulled in that order.
  physics_.awakeBodies(awake_);
  size_t k = 0;
  for (const AwakeBody& a : awake_) {
    while (k < bodies_.size() && bodies_[k].id < a.id) ++k;
    if (k == bodies_.size()) break;
    if (bodies_[k].id != a.id) continue;  // not one of ours
    auto* rb = static_cast<Rigidbody*>(ObjectTable::get(bodies_[k].rb));
    if (!rb) {
      bodies_.erase(bodies_.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    if (rb->isDestroyed() || !rb->isActiveAndEnabled() || rb->isKinematic()) continue;
    rb->takePose(a.position, a.rotation);
  }
}

namespace {
// Calls `fn(component)` on every live component with `hook` on the
// collider's object and, if different, on its body's object.
template <class Fn>
void forReceivers(Collider* col, uint32_t hook, Fn&& fn) {
  GameObject* own = col->gameObject();
  GameObject* bodyObj = nullptr;
  if (Rigidbody* rb = col->attachedRigidbody()) bodyObj = rb->gameObject();
  if (bodyObj == own) bodyObj = nullptr;
  for (GameObject* g : {own, bodyObj}) {
    if (!g || g->isDestroyed() || !g->activeInHierarchy()) continue;
    const auto& cs = g->components();
    const size_t n = cs.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = cs[i].get();
      if ((c->hookMask() & hook) && c->isActiveAndEnabled()) fn(c);
    }
  }
}
}  // namespace

void PhysicsBridge::dispatchEvents() {
  // Copy: handlers may create or destroy colliders, which touches the engine.
  // The copies live in the bridge and keep their room from step to step.
  std::vector<ContactEvent>& contacts = contactCopy_;
  std::vector<TriggerEvent>& triggers = triggerCopy_;
  contacts = physics_.contacts();
  triggers = physics_.triggers();
  // Each event's two colliders are looked up once. A handler of the first
  // side may destroy either of them; that only flags it until the frame
  // ends, so the pointers stay good and the flag is checked again.
  auto gone = [](const Collider* a, const Collider* b) { return !a || !b || a->isDestroyed() || b->isDestroyed(); };
  for (const ContactEvent& ev : contacts) {
    Collider* const a = colliderFromCookie(ev.userA);
    Collider* const b = colliderFromCookie(ev.userB);
    for (int side = 0; side < 2; ++side) {
      if (gone(a, b)) break;
      Collider* me = side == 0 ? a : b;
      Collider* other = side == 0 ? b : a;
      Contact c;
      c.thisCollider = me;
      c.otherCollider = other;
      c.otherObject = other->gameObject();
      c.otherBody = other->attachedRigidbody();
      c.point = ev.point;
      c.normal = side == 0 ? ev.normal : -ev.normal;
      c.relativeVelocity = side == 0 ? ev.relativeVelocity : -ev.relativeVelocity;
      forReceivers(me, kHookContact, [&](Component* comp) { comp->onContactBegin(c); });
    }
  }
  for (const TriggerEvent& ev : triggers) {
    Collider* const t = colliderFromCookie(ev.userTrigger);
    Collider* const o = colliderFromCookie(ev.userOther);
    for (int side = 0; side < 2; ++side) {
      if (gone(t, o)) break;
      Collider* me = side == 0 ? t : o;
      Collider* other = side == 0 ? o : t;
      forReceivers(me, kHookTrigger, [&](Component* comp) {
        if (ev.enter)
          comp->onTriggerEnter(*other);
        else
          comp->onTriggerExit(*other);
      });
    }
  }
}

std::optional<RaycastHit> PhysicsBridge::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask) const {
  auto h = physics_.raycast(origin, dir, maxDistance, mask, false);
  if (!h) return std::nullopt;
  Collider* c = colliderFromCookie(h->userData);
  if (!c) return std::nullopt;
  return RaycastHit{c, h->point, h->normal, h->distance};
}

std::vector<RaycastHit> PhysicsBridge::raycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask) const {
  std::vector<RaycastHit> out;
  for (const RayHit& h : physics_.raycastAll(origin, dir, maxDistance, mask, false))
    if (Collider* c = colliderFromCookie(h.userData)) out.push_back({c, h.point, h.normal, h.distance});
  return out;
}

size_t PhysicsBridge::raycastCount(Vec3 origin, Vec3 dir, float maxDistance, uint32_t mask) const {
  physics_.raycastAllInto(origin, dir, maxDistance, rayHits_, mask, false);
  size_t n = 0;
  for (const RayHit& h : rayHits_)
    if (colliderFromCookie(h.userData)) ++n;
  return n;
}

}  // namespace bv
