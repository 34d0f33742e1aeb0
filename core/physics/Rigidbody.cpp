/*
 * Gives an object a body in the physics engine and keeps the two in step. The body is made on
 * create, or on enable if there is none yet; disabling only hides it, and destroying the component
 * frees it. Setters write the field first and then the engine if a body exists, so createBody can
 * rebuild everything from the fields. Poses go to the engine through onPoseChanged and come back
 * through takePose, while each gain, loss, enable or disable bumps the bridge's epoch before
 * colliders are reseated.
 */
#include "core/physics/Rigidbody.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/PhysicsBridge.h"

namespace bv {

// The body id, the in-world flag and the pending velocities are left out, so a clone starts
// without a body and makes its own instead of sharing the source's.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Comp(o),
      mass_(o.mass_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      useGravity_(o.useGravity_),
      kinematic_(o.kinematic_),
      ccd_(o.ccd_),
      constraints_(o.constraints_),
      com_(o.com_),
      comSet_(o.comSet_) {}

IPhysics* Rigidbody::engine() const {
  PhysicsBridge* b = physicsOf(world());
  return b ? &b->engine() : nullptr;
}

// Returns early when a body exists, so onCreate and onEnable can both ask for one.
void Rigidbody::createBody() {
  IPhysics* e = engine();
  if (!e || id_) return;
  BodyDesc d;
  d.position = transform().position();
  d.rotation = transform().rotation();
  d.mass = mass_;
  d.drag = drag_;
  d.angularDrag = angularDrag_;
  d.useGravity = useGravity_;
  d.isKinematic = kinematic_;
  d.continuousCollision = ccd_;
  d.constraints = constraints_;
  // Slot and generation share 64 bits: slot 3 with generation 7 becomes 0x0000000300000007.
  d.userData = PhysicsBridge::cookie(rawRef());
  id_ = e->createBody(d);
  // Forwarded only when game code has set it; otherwise the body keeps the centre the engine gave
  // it.
  if (comSet_) e->setCenterOfMass(id_, com_);
  if (pendingVel_.sqrLength() > 0) e->setVelocity(id_, pendingVel_);
  if (pendingAngVel_.sqrLength() > 0) e->setAngularVelocity(id_, pendingAngVel_);
  pendingVel_ = pendingAngVel_ = Vec3::zero();
  inWorld_ = true;
  PhysicsBridge* bridge = physicsOf(world());
  bridge->addBody(this);
  bridge->bodiesChanged();
}

void Rigidbody::onCreate() { createBody(); }

void Rigidbody::onEnable() {
  gameObject()->addPoseListener(this);
  if (PhysicsBridge* b = physicsOf(world())) b->bodiesChanged();
  if (!id_) createBody();
  IPhysics* e = engine();
  // A body fresh from createBody is already in the world, so this branch is for one hidden by
  // onDisable. No pose changes were heard while disabled, hence the pose is sent before the body
  // is shown again.
  if (e && id_ && !inWorld_) {
    e->setBodyPose(id_, transform().position(), transform().rotation());
    e->setBodyEnabled(id_, true);
    inWorld_ = true;
  }
  reseatColliders();
}

void Rigidbody::onDisable() {
  gameObject()->removePoseListener(this);
  if (PhysicsBridge* b = physicsOf(world())) b->bodiesChanged();
  IPhysics* e = engine();
  if (e && id_ && inWorld_) {
    e->setBodyEnabled(id_, false);
    inWorld_ = false;
  }
  // Colliders below go to another body, unless they are being hidden too.
  if (gameObject()->activeInHierarchy() && !gameObject()->isDestroyed()) reseatColliders();
}

void Rigidbody::onDestroy() {
  IPhysics* e = engine();
  if (e && id_) {
    physicsOf(world())->removeBody(this);
    physicsOf(world())->bodiesChanged();
    // Colliders still attached must not keep a dangling body.
    for (Collider* c : gameObject()->getComponentsInChildren<Collider>(true))
      if (c->attachedRigidbody() == this && !c->isDestroyed()) c->reseat();
    // Comes last, so the colliders are moved off while the body still exists.
    e->destroyBody(id_);
  }
  id_ = 0;
}

void Rigidbody::reseatColliders() {
  for (Collider* c : gameObject()->getComponentsInChildren<Collider>(false)) c->reseat();
}

void Rigidbody::onPoseChanged(int mode) {
  // Game code moved the object (or an ancestor): a teleport.
  if (mode <= 0) return;
  // The world pose is read afresh from the transform, so a moved ancestor needs no separate
  // handling.
  if (IPhysics* e = engine(); e && id_) e->setBodyPose(id_, transform().position(), transform().rotation());
}

void Rigidbody::pullPose() {
  if (IPhysics* e = engine()) pullPose(*e);
}

void Rigidbody::pullPose(IPhysics& e) {
  if (!id_ || !inWorld_) return;
  Vec3 p;
  Quat q;
  // If the engine has no pose to give, the object stays where it is.
  if (e.bodyPose(id_, p, q)) takePose(p, q);
}

void Rigidbody::takePose(Vec3 p, Quat q) {
  // Tested again because the bridge's write-back comes straight here without passing through
  // pullPose.
  if (id_ && inWorld_) transform().setWorldPoseFromPhysics(p, q);
}

// Stores the value, then pastes the call after "e->": setMass(2) sets mass_ to 2 and runs
// e->setMass(id_, m). It expands to two statements, so it must not be the body of an unbraced if.
#define BV_FORWARD(field, value, call) \
  field = value;                       \
  if (IPhysics* e = engine(); e && id_) e->call

void Rigidbody::setMass(float m) { BV_FORWARD(mass_, m, setMass(id_, m)); }
void Rigidbody::setDrag(float d) { BV_FORWARD(drag_, d, setDrag(id_, d)); }
void Rigidbody::setAngularDrag(float d) { BV_FORWARD(angularDrag_, d, setAngularDrag(id_, d)); }
void Rigidbody::setUseGravity(bool on) { BV_FORWARD(useGravity_, on, setUseGravity(id_, on)); }
void Rigidbody::setKinematic(bool on) { BV_FORWARD(kinematic_, on, setKinematic(id_, on)); }
void Rigidbody::setContinuousCollision(bool on) { BV_FORWARD(ccd_, on, setContinuousCollision(id_, on)); }
void Rigidbody::setConstraints(uint32_t f) { BV_FORWARD(constraints_, f, setConstraints(id_, f)); }
#undef BV_FORWARD

void Rigidbody::setCenterOfMass(Vec3 local) {
  com_ = local;
  // A flag rather than a test of the value, so an explicit centre of zero still reaches the
  // engine.
  comSet_ = true;
  if (IPhysics* e = engine(); e && id_) e->setCenterOfMass(id_, local);
}

Vec3 Rigidbody::worldCenterOfMass() const {
  if (IPhysics* e = engine(); e && id_) return e->worldCenterOfMass(id_);
  return transform().transformPoint(com_);
}

Vec3 Rigidbody::velocity() const {
  if (IPhysics* e = engine(); e && id_) return e->velocity(id_);
  return pendingVel_;
}
// The value goes either to the body or to the pending field, never both. createBody hands the
// pending one over and clears it.
void Rigidbody::setVelocity(Vec3 v) {
  if (IPhysics* e = engine(); e && id_)
    e->setVelocity(id_, v);
  else
    pendingVel_ = v;
}
Vec3 Rigidbody::angularVelocity() const {
  if (IPhysics* e = engine(); e && id_) return e->angularVelocity(id_);
  return pendingAngVel_;
}
void Rigidbody::setAngularVelocity(Vec3 w) {
  if (IPhysics* e = engine(); e && id_)
    e->setAngularVelocity(id_, w);
  else
    pendingAngVel_ = w;
}
Vec3 Rigidbody::position() const {
  if (IPhysics* e = engine(); e && id_) return e->bodyPosition(id_);
  return transform().position();
}
Quat Rigidbody::rotation() const {
  if (IPhysics* e = engine(); e && id_) return e->bodyRotation(id_);
  return transform().rotation();
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  // Unlike a velocity, a force given before the body exists is dropped, not kept for later.
  if (IPhysics* e = engine(); e && id_) e->addForce(id_, f, mode);
}
// Turns the force from the body's frame to world axes: with the body turned 180 degrees about y,
// (0, 0, 5) is applied as (0, 0, -5).
void Rigidbody::addRelativeForce(Vec3 f, ForceMode mode) { addForce(rotation() * f, mode); }
void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
  if (IPhysics* e = engine(); e && id_) e->addForceAtPosition(id_, f, p, mode);
}
void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  if (IPhysics* e = engine(); e && id_) e->addTorque(id_, t, mode);
}
void Rigidbody::addRelativeTorque(Vec3 t, ForceMode mode) { addTorque(rotation() * t, mode); }
void Rigidbody::sleep() {
  if (IPhysics* e = engine(); e && id_) e->sleep(id_);
}
void Rigidbody::wakeUp() {
  if (IPhysics* e = engine(); e && id_) e->wake(id_);
}
bool Rigidbody::isSleeping() const {
  if (IPhysics* e = engine(); e && id_) return e->isSleeping(id_);
  return false;
}

}  // namespace bv
