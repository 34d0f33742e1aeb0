#include "core/physics/Collider.h"

#include <cstring>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"

namespace bv {

Collider::Collider(const Collider& o) : Component(o), trigger_(o.trigger_), material_(o.material_), center_(o.center_) {}

IPhysics* Collider::engine() const {
  PhysicsBridge* b = physicsOf(world());
  return b ? &b->engine() : nullptr;
}

Rigidbody* Collider::findBody() const {
  auto live = [](const Rigidbody& rb) { return rb.isActiveAndEnabled() && rb.bodyId() != 0; };
  for (Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* rb = t->gameObject()->findComponent<Rigidbody>(live)) return rb;
  return nullptr;
}

Rigidbody* Collider::attachedRigidbody() const { return static_cast<Rigidbody*>(ObjectTable::get(body_)); }

namespace {

// T's pose in the frame of its ancestor B, from the local values between
// them only.
void poseBelow(const Transform& t, const Transform& b, Vec3& pos, Quat& rot) {
  const Transform* p = t.parent();
  if (p == &b) {
    pos = scale(b.lossyScale(), t.localPosition());
    rot = t.localRotation();
    return;
  }
  poseBelow(*p, b, pos, rot);
  pos = pos + rot * scale(p->lossyScale(), t.localPosition());
  rot = (rot * t.localRotation()).normalized();
}

}  // namespace

void Collider::poseFor(Rigidbody* rb, Vec3& pos, Quat& rot) const {
  const Transform& t = transform();
  if (!rb) {
    pos = t.position();
    rot = t.rotation();
    return;
  }
  // Composed from local values: through world space the pose in the body
  // would change by rounding at every move of the body, and each change
  // rebuilds the body's shape.
  const Transform& bt = rb->transform();
  if (&t == &bt) {
    pos = Vec3::zero();
    rot = Quat::identity();
  } else if (t.isChildOf(&bt)) {
    poseBelow(t, bt, pos, rot);
  } else {
    const Quat inv = bt.rotation().inverse();
    pos = inv * (t.position() - bt.position());
    rot = (inv * t.rotation()).normalized();
  }
}

void Collider::create() {
  IPhysics* e = engine();
  if (!e || id_) return;
  Rigidbody* rb = findBody();
  ColliderDesc d;
  d.shape = shapeType();
  d.radius = shapeRadius();
  d.size = shapeSize();
  d.center = center_;
  d.scale = transform().lossyScale();
  lastScale_ = d.scale;
  d.isTrigger = trigger_;
  d.enabled = true;
  d.layer = gameObject()->layer();
  d.material = material_;
  d.body = rb ? rb->bodyId() : 0;
  poseFor(rb, d.position, d.rotation);
  lastPos_ = d.position;
  lastRot_ = d.rotation;
  d.userData = PhysicsBridge::cookie(rawRef());
  id_ = e->createCollider(d);
  body_ = rb ? rb->rawRef() : RawRef{};
  stampSeat(rb);
}

void Collider::release() {
  if (IPhysics* e = engine(); e && id_) e->destroyCollider(id_);
  id_ = 0;
  body_ = {};
  seatEpoch_ = 0;
}

void Collider::stampSeat(Rigidbody* rb) {
  PhysicsBridge* b = physicsOf(world());
  seatEpoch_ = b ? b->bodyEpoch() : 0;
  if (rb && transform().parent() == &rb->transform()) seatScale_ = rb->transform().lossyScale();
}

bool Collider::seatHolds(int mode) const {
  // findBody can only answer differently if its body stopped being live or
  // a Rigidbody somewhere became live (the epoch), or the path up to the
  // body changed (the tests below look at it).
  PhysicsBridge* b = physicsOf(world());
  if (!b || seatEpoch_ == 0 || seatEpoch_ != b->bodyEpoch()) return false;
  Rigidbody* rb = attachedRigidbody();
  if (!rb || rb->bodyId() == 0 || !rb->isActiveAndEnabled()) return false;
  const Transform& t = transform();
  const Transform& bt = rb->transform();
  // On the body's own object its pose in the body is zero, whatever moved.
  if (&t == &bt) return true;
  // On a child of it, the pose is its own local values scaled by the
  // body's world scale: mode 1 says only an ancestor was written, not it.
  if (mode != 1 || t.parent() != &bt) return false;
  const Vec3 s = bt.lossyScale();
  return std::memcmp(&s, &seatScale_, sizeof s) == 0;
}

void Collider::onEnable() {
  gameObject()->addPoseListener(this);
  create();
}

void Collider::onDisable() {
  gameObject()->removePoseListener(this);
  release();
}

void Collider::onDestroy() { release(); }

void Collider::reseat() {
  IPhysics* e = engine();
  if (!e || !id_) return;
  Rigidbody* rb = findBody();
  Vec3 p;
  Quat q;
  poseFor(rb, p, q);
  RawRef now = rb ? rb->rawRef() : RawRef{};
  stampSeat(rb);
  if (now == body_) {
    // Its body's own moves leave the pose in the body unchanged: nothing to tell.
    if (p == lastPos_ && q == lastRot_) return;
    e->setColliderPose(id_, p, q);
  } else {
    e->attachCollider(id_, rb ? rb->bodyId() : 0, p, q);
    body_ = now;
  }
  lastPos_ = p;
  lastRot_ = q;
}

void Collider::onPoseChanged(int mode) {
  if (mode <= 0 || !id_) return;
  // The hierarchy may have changed too: find the body again, then re-seat,
  // unless nothing the seat depends on can have changed (re-seating would
  // then find the same body and pose and tell the engine nothing).
  if (!seatHolds(mode)) reseat();
  Vec3 s = transform().lossyScale();
  if (!(s == lastScale_)) {
    lastScale_ = s;
    shapeChanged();
  }
}

void Collider::onLayerChanged() {
  if (IPhysics* e = engine(); e && id_) e->setColliderLayer(id_, gameObject()->layer());
}

void Collider::shapeChanged() {
  if (IPhysics* e = engine(); e && id_)
    e->setColliderShape(id_, shapeType(), shapeRadius(), shapeSize(), center_, transform().lossyScale());
}

void Collider::setTrigger(bool on) {
  trigger_ = on;
  if (IPhysics* e = engine(); e && id_) e->setColliderTrigger(id_, on);
}

void Collider::setMaterial(const PhysicsMaterial& m) {
  material_ = m;
  if (IPhysics* e = engine(); e && id_) e->setColliderMaterial(id_, m);
}

void Collider::setCenter(Vec3 c) {
  center_ = c;
  shapeChanged();
}

Bounds Collider::bounds() const {
  if (IPhysics* e = engine(); e && id_) return e->colliderBounds(id_);
  return {transform().position(), Vec3::zero()};
}

}  // namespace bv
