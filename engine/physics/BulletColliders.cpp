// Colliders: shapes, where each one lives in the Bullet world, and their
// settings.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv {
using namespace phys;

namespace {

// Owns the collision shapes and moves each collider between the places it can live: a child of its
// body's compound, a static object of its own, or a trigger object kept outside Bullet's world. A
// change of kind, body or shape follows one order: unplaceCollider while the description is still
// the old one, then the new description, then placeCollider, and bodyShapeChanged if a body
// gained, lost or changed a solid child. The stored local pose includes the shape offset and is
// relative to the body, or to the world when there is none.
btTransform colliderLocal(const ColliderDesc& d) {
  return btTransform(toBt(d.rotation), toBt(d.position)) * btTransform(btQuaternion::getIdentity(), shapeOffset(d));
}

// Destroys the previous shape. Compounds and holders keep raw pointers to it, so a placed collider
// must be unplaced first.
void makeShape(State& s, ColliderRec& c) {
  if (c.desc.shape == ShapeType::Sphere)
    c.shape = std::make_unique<btSphereShape>(sphereRadius(c.desc));
  else
    c.shape = std::make_unique<btBoxShape>(boxHalfExtents(c.desc));
  c.shape->setUserPointer(&c);
  applyShapeMargin(s, c);
}

// The layer becomes a shift count in bodyShapeChanged, so it has to be in range before it is
// stored.
bool validLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

ColliderDesc cleanDesc(const ColliderDesc& d) {
  ColliderDesc c = d;
  if (!validLayer(c.layer)) c.layer = 0;
  if (!c.position.isFinite()) c.position = {};
  c.rotation = toBv(toBt(c.rotation));
  if (!c.scale.isFinite()) c.scale = {1, 1, 1};
  if (!c.center.isFinite()) c.center = {};
  return c;
}

// Attaching can bring in an older id after newer ones: 5 joining 3, 8 goes between them.
void addSorted(std::vector<ColliderId>& v, ColliderId id) { v.insert(std::upper_bound(v.begin(), v.end(), id), id); }

void eraseId(std::vector<ColliderId>& v, ColliderId id) { v.erase(std::remove(v.begin(), v.end(), id), v.end()); }

// Sleeping bodies do not notice a static collider moved into them.
struct WakeCallback : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* p) override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    // The index is tested before the cast because a static object's user pointer leads to a
    // ColliderRec.
    if (o && o->getUserIndex() == kBodyObject) wakeBody(*static_cast<BodyRec*>(o->getUserPointer()));
    return true;
  }
};

}  // namespace

namespace phys {

// Built from the body pose and not from the compound's child, so it also serves triggers and
// disabled colliders.
btTransform shapeWorld(const State& s, const ColliderRec& c) {
  if (c.desc.body)
    if (const BodyRec* b = s.body(c.desc.body)) return bodyFrame(*b) * c.local;
  return c.local;
}

void applyShapeMargin(State& s, ColliderRec& c) {
  if (c.desc.shape != ShapeType::Box) return;  // a sphere's margin is its radius
  btVector3 h = boxHalfExtents(c.desc);
  // A box keeps its outer size and its core shrinks by the margin, so a thin box needs a small
  // one. Half extents (1, 0.05, 1) cap it at 0.01.
  btScalar m = std::min(s.contactOffset, btScalar(0.2) * std::min({h.x(), h.y(), h.z()}));
  c.shape->setMargin(m);
}

// c.desc.body must still name the old body, since that is how the compound is found. A collider in
// no slot passes through unchanged. Updating the body's mass and layers is left to the caller.
void unplaceCollider(State& s, ColliderRec& c) {
  switch (c.slot) {
    case Slot::Compound:
      if (BodyRec* b = s.body(c.desc.body)) b->compound->removeChildShape(c.shape.get());
      break;
    case Slot::Static:
    case Slot::Trigger:
      // The object leaves the world before its holder is destroyed, because it still points at
      // that shape. The object itself is kept for placeCollider to use again.
      if (c.inWorld) removeFromWorld(s, c.object.get());
      c.inWorld = false;
      c.holder.reset();
      break;
    case Slot::None: break;
  }
  c.slot = Slot::None;
}

// Expects a collider in no slot; a disabled one stays there.
void placeCollider(State& s, ColliderRec& c) {
  if (!c.desc.enabled) return;
  BodyRec* b = c.desc.body ? s.body(c.desc.body) : nullptr;
  if (b && !c.desc.isTrigger) {
    // The compound sits at Bullet's mass frame, so a pose relative to the body has to be brought
    // into that frame.
    b->compound->addChildShape(b->massFrameInv * c.local, c.shape.get());
    c.slot = Slot::Compound;
    return;
  }
  if (!c.object) c.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.object;
  o.setUserPointer(&c);
  if (c.desc.isTrigger) {
    o.setCollisionShape(c.shape.get());
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o.setUserIndex(kTriggerObject);
    c.slot = Slot::Trigger;
  } else {
    c.holder = std::make_unique<btCompoundShape>(true);
    c.holder->addChildShape(btTransform::getIdentity(), c.shape.get());
    c.holder->setMargin(s.contactOffset);
    o.setCollisionShape(c.holder.get());
    o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    o.setUserIndex(kStaticObject);
    c.slot = Slot::Static;
  }
  o.setWorldTransform(shapeWorld(s, c));
  o.setInterpolationWorldTransform(o.getWorldTransform());
  applyContactOffset(s, &o);
  // A trigger on a disabled body is set up but not listed; setBodyEnabled places it again when the
  // body returns.
  if (!b || b->inWorld) {
    addToWorld(s, &o);
    c.inWorld = true;
  }
}

void syncTriggers(State& s, BodyRec& b) {
  bool haveFrame = false;
  btTransform B;
  for (ColliderId cid : b.colliders) {
    ColliderRec* c = s.collider(cid);
    if (!c || c->slot != Slot::Trigger || !c->inWorld) continue;
    // The body pose is worked out at the first trigger found, so a body without triggers does not
    // pay for it.
    if (!haveFrame) {
      B = bodyFrame(b);
      haveFrame = true;
    }
    c->object->setWorldTransform(B * c->local);
    refreshObjectBounds(s, *c);
  }
}

// Reads the object's world transform, which must be set beforehand. A trigger's box is computed
// here and stored in the record; for other objects Bullet updates its own.
void refreshObjectBounds(State& s, ColliderRec& c) {
  if (c.slot != Slot::Trigger) {
    if (c.object && c.inWorld) {
      s.world->updateSingleAabb(c.object.get());
      if (c.slot == Slot::Static) ++s.staticsVersion;
    }
    return;
  }
  worldAabb(makeWorldShape(c.desc, c.object->getWorldTransform()), c.boundsLo, c.boundsHi);
}

}  // namespace phys

ColliderId BulletPhysics::createCollider(const ColliderDesc& d) {
  State& s = *s_;
  BodyRec* b = nullptr;
  // Body 0 means none, but an unknown body is refused before an id is used up.
  if (d.body && !(b = s.body(d.body))) return 0;
  auto rec = std::make_unique<ColliderRec>();
  ColliderRec& c = *rec;
  c.id = s.nextCollider++;
  c.desc = cleanDesc(d);
  c.state = &s;
  makeShape(s, c);
  c.local = colliderLocal(c.desc);
  s.colliders.emplace(c.id, std::move(rec));
  if (b) addSorted(b->colliders, c.id);
  placeCollider(s, c);
  if (b && c.slot == Slot::Compound) bodyShapeChanged(s, *b);
  return c.id;
}

void BulletPhysics::destroyCollider(ColliderId id) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c) return;
  // Read now because unplaceCollider clears the slot; it decides whether the body has to be
  // updated at the end.
  bool solid = c->slot == Slot::Compound;
  unplaceCollider(s, *c);
  // Looked up before the erase below, which frees c.
  BodyRec* b = s.body(c->desc.body);
  if (b) eraseId(b->colliders, id);
  s.colliders.erase(id);
  if (b && solid) bodyShapeChanged(s, *b);
}

void BulletPhysics::setColliderEnabled(ColliderId id, bool on) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c || c->desc.enabled == on) return;
  unplaceCollider(s, *c);
  c->desc.enabled = on;
  placeCollider(s, *c);
  BodyRec* b = s.body(c->desc.body);
  if (b && !c->desc.isTrigger) bodyShapeChanged(s, *b);
}

void BulletPhysics::setColliderPose(ColliderId id, Vec3 pos, Quat rot) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c || !pos.isFinite() || !rot.isFinite()) return;
  c->desc.position = pos;
  c->desc.rotation = toBv(toBt(rot));
  c->local = colliderLocal(c->desc);
  BodyRec* b = s.body(c->desc.body);
  if (c->slot == Slot::Compound && b) {
    // The child moves now, in the current mass frame (so the body's bounds
    // and rays see it at once); inertia and frame follow before the step.
    btCompoundShape& cs = *b->compound;
    // The child is found by its shape pointer. The final true makes the compound recompute its own
    // box, which the later bounds refresh depends on.
    for (int i = 0; i < cs.getNumChildShapes(); ++i)
      if (cs.getChildShape(i) == c->shape.get()) cs.updateChildTransform(i, b->massFrameInv * c->local, true);
    markBoundsStale(s, *b);
    b->massStale = true;
    wakeBody(*b);
    return;
  }
  // With no object in the world, only the description and local pose change; placeCollider reads
  // them when the collider is next placed.
  if (!c->object || !c->inWorld) return;
  // Bodies resting on it where it was, and those it now reaches, wake up.
  auto wakeAround = [&] {
    if (c->slot != Slot::Static) return;
    btVector3 lo, hi;
    worldAabb(makeWorldShape(c->desc, c->object->getWorldTransform()), lo, hi);
    btVector3 pad(s.contactOffset * 2, s.contactOffset * 2, s.contactOffset * 2);
    WakeCallback wake;
    // Bodies moved since the last refresh still have old boxes in the broadphase and would be
    // missed.
    flushStaleBounds(s);
    s.broadphase->aabbTest(lo - pad, hi + pad, wake);
  };
  // The lambda reads the object's transform, not desc, so this call still covers the old place
  // although desc has already changed.
  wakeAround();
  c->object->setWorldTransform(shapeWorld(s, *c));
  refreshObjectBounds(s, *c);
  wakeAround();
}

void BulletPhysics::attachCollider(ColliderId id, BodyId body, Vec3 pos, Quat rot) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  BodyRec* nb = body ? s.body(body) : nullptr;
  if (!c || (body && !nb) || !pos.isFinite() || !rot.isFinite()) return;
  bool wasSolid = c->slot == Slot::Compound;
  unplaceCollider(s, *c);
  BodyRec* ob = s.body(c->desc.body);
  if (ob) eraseId(ob->colliders, id);
  c->desc.body = body;
  c->desc.position = pos;
  c->desc.rotation = toBv(toBt(rot));
  c->local = colliderLocal(c->desc);
  if (nb) addSorted(nb->colliders, id);
  placeCollider(s, *c);
  // When the collider stays on the same body, the next line does the update, so it is not done
  // twice.
  if (ob && wasSolid && ob != nb) bodyShapeChanged(s, *ob);
  if (nb && c->slot == Slot::Compound) bodyShapeChanged(s, *nb);
}

void BulletPhysics::setColliderShape(ColliderId id, ShapeType type, float radius, Vec3 size, Vec3 center, Vec3 scale) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c || !std::isfinite(radius) || !size.isFinite() || !center.isFinite() || !scale.isFinite()) return;
  bool wasSolid = c->slot == Slot::Compound;
  unplaceCollider(s, *c);
  c->desc.shape = type;
  c->desc.radius = radius;
  c->desc.size = size;
  c->desc.center = center;
  c->desc.scale = scale;
  makeShape(s, *c);
  c->local = colliderLocal(c->desc);
  placeCollider(s, *c);
  if (BodyRec* b = s.body(c->desc.body); b && (wasSolid || c->slot == Slot::Compound)) bodyShapeChanged(s, *b);
}

void BulletPhysics::setColliderMaterial(ColliderId id, const PhysicsMaterial& m) {
  // Read by the contact callback each time a point is refreshed.
  if (ColliderRec* c = s_->collider(id)) c->desc.material = m;
}

void BulletPhysics::setColliderLayer(ColliderId id, int layer) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c || !validLayer(layer) || c->desc.layer == layer) return;
  c->desc.layer = layer;
  if (c->slot == Slot::Compound) {
    if (BodyRec* b = s.body(c->desc.body)) bodyShapeChanged(s, *b, true);
  } else if (c->slot == Slot::Static && c->inWorld) {
    // Static objects need their pairs filtered again. Triggers are not in the broadphase, so for
    // them storing the layer is enough.
    reinsert(s, c->object.get());
  }
}

void BulletPhysics::setColliderTrigger(ColliderId id, bool isTrigger) {
  State& s = *s_;
  ColliderRec* c = s.collider(id);
  if (!c || c->desc.isTrigger == isTrigger) return;
  bool wasSolid = c->slot == Slot::Compound;
  unplaceCollider(s, *c);
  c->desc.isTrigger = isTrigger;
  placeCollider(s, *c);
  // Either direction changes the compound: a solid turned trigger takes a child away, and a
  // trigger turned solid adds one.
  if (BodyRec* b = s.body(c->desc.body); b && (wasSolid || c->slot == Slot::Compound)) bodyShapeChanged(s, *b);
}

BodyId BulletPhysics::colliderBody(ColliderId id) const {
  ColliderRec* c = s_->collider(id);
  return c ? c->desc.body : 0;
}

Bounds BulletPhysics::colliderBounds(ColliderId id) const {
  ColliderRec* c = s_->collider(id);
  if (!c) return {};
  btVector3 lo, hi;
  // Computed from the description and current pose, so it needs no flush and also works for a
  // disabled collider.
  worldAabb(makeWorldShape(c->desc, shapeWorld(*s_, *c)), lo, hi);
  return Bounds::fromMinMax(toBv(lo), toBv(hi));
}

}  // namespace bv
