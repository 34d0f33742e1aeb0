/*
 * Creates an engine wheel on enable and destroys it on disable or destroy. Steering, motor and
 * brake values are kept in the component and sent together by push() after each change, while
 * grounded state, rpm and pose are read live from the engine.
 */
#include "core/physics/WheelCollider.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"

namespace bv {

// The wheel id is not copied, so a clone creates its own wheel, and releasing one leaves the
// other's alone.
WheelCollider::WheelCollider(const WheelCollider& o)
    : Comp(o),
      radius(o.radius),
      suspensionDistance(o.suspensionDistance),
      spring(o.spring),
      damper(o.damper),
      targetPosition(o.targetPosition),
      wheelMass(o.wheelMass),
      forwardFriction(o.forwardFriction),
      sidewaysFriction(o.sidewaysFriction),
      steer_(o.steer_),
      motor_(o.motor_),
      brake_(o.brake_) {}

IPhysics* WheelCollider::engine() const {
  PhysicsBridge* b = physicsOf(world());
  return b ? &b->engine() : nullptr;
}

void WheelCollider::onEnable() {
  IPhysics* e = engine();
  if (!e || id_) return;
  Rigidbody* rb = nullptr;
  // Starts at the wheel's own object and climbs. A Rigidbody without a live body is passed over
  // and the search goes on above it.
  for (Transform* t = &transform(); t && !rb; t = t->parent()) {
    Rigidbody* c = t->gameObject()->getComponent<Rigidbody>();
    if (c && c->bodyId()) rb = c;
  }
  if (!rb) return;
  WheelDesc d;
  d.body = rb->bodyId();
  // The engine wants the centre in the body's frame: with an unrotated, unscaled body at (10, 0,
  // 0), a wheel at (11, 0, 2) gives (1, 0, 2).
  d.position = rb->transform().inverseTransformPoint(transform().position());
  d.radius = radius;
  d.suspensionDistance = suspensionDistance;
  d.spring = spring;
  d.damper = damper;
  d.targetPosition = targetPosition;
  d.mass = wheelMass;
  d.forwardFriction = forwardFriction;
  d.sidewaysFriction = sidewaysFriction;
  d.layer = gameObject()->layer();
  d.userData = PhysicsBridge::cookie(rawRef());
  id_ = e->createWheel(d);
  // Delivers inputs set while there was no wheel, which push() could not send then.
  push();
}

void WheelCollider::release() {
  if (IPhysics* e = engine(); e && id_) e->destroyWheel(id_);
  // Clearing the id makes a second release, on destroy after disable, do nothing.
  id_ = 0;
}

void WheelCollider::push() {
  if (IPhysics* e = engine(); e && id_) e->setWheelInput(id_, steer_, motor_, brake_);
}

void WheelCollider::setSteerAngle(float d) {
  steer_ = d;
  push();
}
void WheelCollider::setMotorTorque(float t) {
  motor_ = t;
  push();
}
void WheelCollider::setBrakeTorque(float t) {
  brake_ = t;
  push();
}

bool WheelCollider::isGrounded() const {
  if (IPhysics* e = engine(); e && id_) return e->wheelState(id_).grounded;
  return false;
}

float WheelCollider::rpm() const {
  if (IPhysics* e = engine(); e && id_) return e->wheelState(id_).rpm;
  return 0;
}

void WheelCollider::getWorldPose(Vec3& pos, Quat& rot) const {
  if (IPhysics* e = engine(); e && id_) {
    WheelState s = e->wheelState(id_);
    pos = s.position;
    rot = s.rotation;
    return;
  }
  pos = transform().position();
  rot = transform().rotation();
}

}  // namespace bv
