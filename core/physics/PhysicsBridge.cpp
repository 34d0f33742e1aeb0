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
  if (std::find(bodies_.begin(), bodies_.end(), rb->rawRef()) == bodies_.end()) bodies_.push_back(rb->rawRef());
}

void PhysicsBridge::removeBody(Rigidbody* rb) {
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), rb->rawRef()), bodies_.end());
}

void PhysicsBridge::step(float dt) {
  world_.flushPoseChanges();
  physics_.step(dt);
  writeBack();
  dispatchEvents();
}

void PhysicsBridge::writeBack() {
  size_t live = 0;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    auto* rb = static_cast<Rigidbody*>(ObjectTable::get(bodies_[i]));
    if (!rb) continue;
    bodies_[live++] = bodies_[i];
    if (rb->isDestroyed() || !rb->isActiveAndEnabled() || rb->isKinematic()) continue;
    if (physics_.isSleeping(rb->bodyId())) continue;
    rb->pullPose(physics_);
  }
  bodies_.resize(live);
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
  for (const ContactEvent& ev : contacts) {
    for (int side = 0; side < 2; ++side) {
      Collider* me = colliderFromCookie(side == 0 ? ev.userA : ev.userB);
      Collider* other = colliderFromCookie(side == 0 ? ev.userB : ev.userA);
      if (!me || !other) continue;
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
    for (int side = 0; side < 2; ++side) {
      Collider* me = colliderFromCookie(side == 0 ? ev.userTrigger : ev.userOther);
      Collider* other = colliderFromCookie(side == 0 ? ev.userOther : ev.userTrigger);
      if (!me || !other) continue;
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
