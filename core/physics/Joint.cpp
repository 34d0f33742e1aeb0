/*
 * Keeps an engine joint in step with its component by destroying and recreating it, not by editing
 * it. rebuild() releases the old joint, checks the bodies, then passes their ids to the subclass's
 * build() and keeps the id returned. An id of 0 means no joint, so release() can run twice, as on
 * disable and then destroy.
 */
#include "core/physics/Joint.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"

namespace bv {

void Joint::onCreate() {
  if (!gameObject()->getComponent<Rigidbody>()) gameObject()->addComponent<Rigidbody>();
}

void Joint::setConnectedBody(Rigidbody* rb) {
  connected_ = rb;
  rebuild();
}

void Joint::release() {
  PhysicsBridge* b = physicsOf(world());
  if (b && id_) b->engine().destroyJoint(id_);
  id_ = 0;
}

void Joint::rebuild() {
  release();
  PhysicsBridge* b = physicsOf(world());
  if (!b || !isActiveAndEnabled()) return;
  Rigidbody* own = gameObject()->getComponent<Rigidbody>();
  if (!own || !own->bodyId()) return;
  Rigidbody* other = connected_.get();
  BodyId otherId = other ? other->bodyId() : 0;
  // A connected body without an engine id must stop here: passing its 0 on would tie the joint to
  // the world.
  if (other && !otherId) return;
  id_ = build(b->engine(), own->bodyId(), otherId);
}

JointId FixedJoint::build(IPhysics& e, BodyId own, BodyId other) {
  FixedJointDesc d;
  d.body = own;
  d.connected = other;
  return e.createFixedJoint(d);
}

JointId CharacterJoint::build(IPhysics& e, BodyId own, BodyId other) {
  CharacterJointDesc d;
  d.body = own;
  d.connected = other;
  d.anchor = anchor;
  // The connected anchor sits where this body's anchor is now.
  if (Rigidbody* rb = connectedBody()) {
    // Without rotation or scale, this object at x = 2 with anchor x = 1 gives world x = 3; a
    // connected body at x = 5 then gets -2.
    Vec3 worldAnchor = transform().transformPoint(anchor);
    d.connectedAnchor = rb->transform().inverseTransformPoint(worldAnchor);
  } else {
    d.connectedAnchor = transform().transformPoint(anchor);
  }
  d.axis = axis;
  d.swingAxis = swingAxis;
  d.lowTwistLimit = lowTwistLimit;
  d.highTwistLimit = highTwistLimit;
  d.swing1Limit = swing1Limit;
  d.swing2Limit = swing2Limit;
  d.limitBounciness = limitBounciness;
  d.twistSpring = twistSpring;
  d.twistDamper = twistDamper;
  d.swingSpring = swingSpring;
  d.swingDamper = swingDamper;
  return e.createCharacterJoint(d);
}

}  // namespace bv
