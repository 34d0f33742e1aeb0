// Mass properties of bodies: the inertia from the colliders, the mass frame
// (centre of mass and principal axes) and what Bullet is told of them.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsState.h"
#include "engine/physics/ShapeGeometry.h"

namespace bv::phys {
namespace {

btMatrix3x3 outer(const btVector3& a, const btVector3& b) {
  return {a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(),
          a.y() * b.z(), a.z() * b.x(), a.z() * b.y(), a.z() * b.z()};
}

btMatrix3x3 diag(const btVector3& d) { return {d.x(), 0, 0, 0, d.y(), 0, 0, 0, d.z()}; }

// Moves the mass frame to M (in the body frame) keeping the body frame, the
// colliders and the motion of the body's material points where they are.
void setMassFrame(State& s, BodyRec& b, const btTransform& M) {
  btRigidBody& rb = *b.rb;
  btTransform B = bodyFrame(b);
  btVector3 oldCom = rb.getCenterOfMassPosition();
  b.massFrame = M;
  b.massFrameInv = M.inverse();
  const btTransform& inv = b.massFrameInv;
  btCompoundShape& cs = *b.compound;
  for (int i = 0; i < cs.getNumChildShapes(); ++i) {
    auto* c = static_cast<ColliderRec*>(cs.getChildShape(i)->getUserPointer());
    cs.updateChildTransform(i, inv * c->local, false);
  }
  cs.recalculateLocalAabb();
  btTransform W = B * M;
  btVector3 v = rb.getLinearVelocity() + rb.getAngularVelocity().cross(W.getOrigin() - oldCom);
  rb.setCenterOfMassTransform(W);
  rb.setInterpolationWorldTransform(W);
  if (isDynamic(b)) {
    rb.setLinearVelocity(v);
    rb.setInterpolationLinearVelocity(v);
  }
  for (uint32_t jid : b.joints)
    if (JointRec* j = s.joint(jid)) refreshJointFrames(s, *j);
  if (b.inWorld) s.world->updateSingleAabb(&rb);
}

}  // namespace

// Bullet's mass properties: a kinematic body has no inverse mass or inertia,
// but is not a static object (it stays in the simulated list).
void applyMassProps(BodyRec& b) {
  btRigidBody& rb = *b.rb;
  int flags = rb.getCollisionFlags();
  if (b.desc.isKinematic) {
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setCollisionFlags((flags | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT);
  } else {
    rb.setMassProps(b.desc.mass, b.moments);
    rb.setCollisionFlags(flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
  }
  rb.updateInertiaTensor();
}

// Inertia of the solid colliders (uniform density) about the centre of mass,
// in principal axes; sets the mass frame and Bullet's mass properties.
void refreshMass(State& s, BodyRec& b) {
  const btScalar m = b.desc.mass;
  btScalar volume = 0;
  for (ColliderId cid : b.colliders)
    if (ColliderRec* c = s.collider(cid); c && c->slot == Slot::Compound) volume += shapeVolume(c->desc);
  btMatrix3x3 I = diag(btVector3(0, 0, 0));
  if (volume > 0) {
    for (ColliderId cid : b.colliders) {
      ColliderRec* c = s.collider(cid);
      if (!c || c->slot != Slot::Compound) continue;
      btScalar mc = m * shapeVolume(c->desc) / volume;
      const btMatrix3x3& R = c->local.getBasis();
      btMatrix3x3 Ic = R * diag(shapeInertia(c->desc, mc)) * R.transpose();
      btVector3 d = c->local.getOrigin() - b.com;
      btMatrix3x3 shift = diag(btVector3(1, 1, 1) * d.length2()) - outer(d, d);
      for (int r = 0; r < 3; ++r) I[r] += Ic[r] + shift[r] * mc;
    }
  } else {
    // No solid collider: a sphere of radius 0.5, so the body still turns sanely.
    I = diag(btVector3(1, 1, 1) * (btScalar(0.1) * m));
  }
  btMatrix3x3 rot = btMatrix3x3::getIdentity();
  btVector3 moments(I[0][0], I[1][1], I[2][2]);
  btScalar off = std::max({std::fabs(I[0][1]), std::fabs(I[0][2]), std::fabs(I[1][2])});
  btScalar trace = I[0][0] + I[1][1] + I[2][2];
  if (off > btScalar(1e-6) * trace) {
    btMatrix3x3 D = I;
    D.diagonalize(rot, btScalar(1e-5), 32);
    moments = btVector3(D[0][0], D[1][1], D[2][2]);
  }
  btScalar floor = btScalar(1e-6) * m;
  for (int i = 0; i < 3; ++i)
    if (!(moments[i] > floor)) moments[i] = floor;
  b.moments = moments;
  setMassFrame(s, b, btTransform(rot, b.com));
  applyMassProps(b);
}

// Sweeps for fast bodies use a sphere a little smaller than the body's
// thinnest side.
void updateCcd(BodyRec& b) {
  btRigidBody& rb = *b.rb;
  if (!b.desc.continuousCollision || b.compound->getNumChildShapes() == 0) {
    rb.setCcdMotionThreshold(0);
    rb.setCcdSweptSphereRadius(0);
    return;
  }
  btVector3 lo, hi;
  b.compound->getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 h = (hi - lo) * btScalar(0.5);
  btScalar r = std::max(btScalar(kMinExtent), btScalar(0.4) * std::min({h.x(), h.y(), h.z()}));
  rb.setCcdMotionThreshold(r);
  rb.setCcdSweptSphereRadius(r);
}

// World inertia tensor (the inverse of Bullet's world inverse inertia).
btMatrix3x3 worldInertia(const BodyRec& b) {
  const btMatrix3x3& R = b.rb->getWorldTransform().getBasis();
  return R * diag(b.moments) * R.transpose();
}

}  // namespace bv::phys
