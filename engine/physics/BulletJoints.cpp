// Joints: a fixed joint (btFixedConstraint) and a character joint
// (btGeneric6DofSpring2Constraint with twist and swing limits and limit springs).
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/PhysicsState.h"

namespace bv {
using namespace phys;

namespace {

// Joint rows get more solver passes than contacts: a body on a long arm
// sags visibly at Bullet's default of 10.
constexpr int kJointIterations = 30;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Axes of a character joint's frame, columns (twist, swing 1, swing 2), from
// `axis` alone when the swing axis is parallel to it.
btMatrix3x3 jointBasis(Vec3 axis, Vec3 swingAxis) {
  btVector3 x = axis.isFinite() ? toBt(axis) : btVector3(1, 0, 0);
  if (x.length2() < 1e-12f) x = btVector3(1, 0, 0);
  x.normalize();
  btVector3 y = swingAxis.isFinite() ? toBt(swingAxis) : btVector3(0, 0, 0);
  y -= x * x.dot(y);
  if (y.length2() < 1e-8f) {
    // A perpendicular in the plane of the two largest components (for
    // x = (1, 0, 0) this is (0, 1, 0)).
    if (std::fabs(x.z()) > 0.7071f)
      y = btVector3(0, -x.z(), x.y());
    else
      y = btVector3(-x.y(), x.x(), 0);
  }
  y.normalize();
  btVector3 z = x.cross(y);
  return {x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z()};
}

// Joint frames in the two mass frames, as Bullet wants them.
void massFrames(State& s, const JointRec& j, btTransform& fa, btTransform& fb) {
  const BodyRec* a = s.body(j.a);
  const BodyRec* b = j.b ? s.body(j.b) : nullptr;
  fa = a ? a->massFrameInv * j.frameA : j.frameA;
  fb = b ? b->massFrameInv * j.frameB : j.frameB;
}

JointRec* newJoint(State& s, BodyRec& a, BodyRec* b) {
  auto rec = std::make_unique<JointRec>();
  JointRec& j = *rec;
  j.id = s.nextJoint++;
  j.a = a.id;
  j.b = b ? b->id : 0;
  a.joints.push_back(j.id);
  if (b) b->joints.push_back(j.id);
  s.joints.emplace(j.id, std::move(rec));
  return &j;
}

void eraseJointId(std::vector<uint32_t>& v, JointId id) { v.erase(std::remove(v.begin(), v.end(), id), v.end()); }

}  // namespace

namespace phys {

void syncJoint(State& s, JointRec& j) {
  if (!j.constraint) return;
  BodyRec* a = s.body(j.a);
  BodyRec* b = j.b ? s.body(j.b) : nullptr;
  bool want = a && a->inWorld && (j.b == 0 || (b && b->inWorld));
  if (want && !j.inWorld) {
    refreshJointFrames(s, j);
    s.world->addConstraint(j.constraint.get(), true);
    j.inWorld = true;
  } else if (!want && j.inWorld) {
    s.world->removeConstraint(j.constraint.get());
    j.inWorld = false;
  }
}

void refreshJointFrames(State& s, JointRec& j) {
  if (!j.constraint) return;
  btTransform fa, fb;
  massFrames(s, j, fa, fb);
  j.constraint->setFrames(fa, fb);
}

void updateSoftLimits(State& s, float dt) {
  for (auto& [id, jp] : s.joints) {
    JointRec& j = *jp;
    if (!j.character || !j.inWorld || !(j.soft[0] || j.soft[1] || j.soft[2])) continue;
    btGeneric6DofSpring2Constraint& c = *j.constraint;
    btRigidBody& A = c.getRigidBodyA();
    btRigidBody& B = c.getRigidBodyB();
    if (!A.isActive() && !B.isActive()) continue;
    c.calculateTransforms();
    const btTransform& fa = c.getCalculatedTransformA();
    btVector3 pivot = fa.getOrigin();
    // How far A's joint frame is turned from B's, as a rotation vector in
    // the world: defined for any angle, unlike Euler angles, and equal to
    // them while they are small.
    btQuaternion q = fa.getRotation() * c.getCalculatedTransformB().getRotation().inverse();
    if (q.w() < 0) q = -q;
    btVector3 v(q.x(), q.y(), q.z());
    btScalar sinHalf = v.length();  // atan2 keeps small angles exact, acos would not
    btVector3 turn = sinHalf > btScalar(1e-12) ? v * (2 * std::atan2(sinHalf, q.w()) / sinHalf) : v * 2;
    for (int i = 0; i < 3; ++i) {
      if (!j.soft[i]) continue;
      btVector3 a = fa.getBasis().getColumn(i);
      btScalar angle = turn.dot(a);
      btScalar beyond = angle - std::clamp(angle, btScalar(j.lo[i]), btScalar(j.hi[i]));
      if (beyond == 0 && j.lo[i] != j.hi[i]) continue;  // free inside the limits
      // Implicit spring-damper on the relative turn about a, with each body's
      // inertia about the joint's pivot: stable for any stiffness.
      btScalar inv = 0;
      for (btRigidBody* r : {&A, &B}) {
        if (r->getInvMass() == 0) continue;
        btScalar axial = a.dot(r->getInvInertiaTensorWorld() * a);
        if (axial <= 0) continue;
        btVector3 arm = pivot - r->getCenterOfMassPosition();
        inv += 1 / (1 / axial + arm.cross(a).length2() / r->getInvMass());
      }
      if (inv <= 0) continue;
      btScalar inertia = 1 / inv;
      btScalar k = j.spring[i], d = j.damper[i];
      btScalar rate = (A.getAngularVelocity() - B.getAngularVelocity()).dot(a);
      btScalar impulse = -dt * (k * beyond + (dt * k + d) * rate) * inertia / (inertia + dt * dt * k + dt * d);
      A.applyTorqueImpulse(a * impulse);
      B.applyTorqueImpulse(-a * impulse);
    }
  }
}

void dropJointsOf(State& s, BodyRec& b) {
  for (uint32_t jid : b.joints) {
    JointRec* j = s.joint(jid);
    if (!j || !j->constraint) continue;
    if (j->inWorld) s.world->removeConstraint(j->constraint.get());
    j->inWorld = false;
    j->constraint.reset();
    // The other body no longer needs to skip collisions with this one.
    if (BodyRec* other = s.body(j->a == b.id ? j->b : j->a)) wakeBody(*other);
  }
}

}  // namespace phys

JointId BulletPhysics::createFixedJoint(const FixedJointDesc& d) {
  State& s = *s_;
  BodyRec* a = s.body(d.body);
  BodyRec* b = d.connected ? s.body(d.connected) : nullptr;
  if (!a || (d.connected && !b) || a == b) return 0;
  JointRec& j = *newJoint(s, *a, b);
  // Holds the bodies as they are now.
  btTransform A = bodyFrame(*a);
  j.frameA = btTransform::getIdentity();
  j.frameB = b ? bodyFrame(*b).inverse() * A : A;
  btTransform fa, fb;
  massFrames(s, j, fa, fb);
  j.constraint = std::make_unique<btFixedConstraint>(*a->rb, b ? *b->rb : *s.anchor, fa, fb);
  j.constraint->setOverrideNumSolverIterations(kJointIterations);
  syncJoint(s, j);
  wakeBody(*a);
  if (b) wakeBody(*b);
  return j.id;
}

JointId BulletPhysics::createCharacterJoint(const CharacterJointDesc& d) {
  State& s = *s_;
  BodyRec* a = s.body(d.body);
  BodyRec* b = d.connected ? s.body(d.connected) : nullptr;
  if (!a || (d.connected && !b) || a == b) return 0;
  JointRec& j = *newJoint(s, *a, b);
  j.character = true;
  j.desc = d;
  // The rest pose is the relative pose at creation.
  btMatrix3x3 basisA = jointBasis(d.axis, d.swingAxis);
  btVector3 anchor = d.anchor.isFinite() ? toBt(d.anchor) : btVector3(0, 0, 0);
  btVector3 connected = d.connectedAnchor.isFinite() ? toBt(d.connectedAnchor) : btVector3(0, 0, 0);
  j.frameA = btTransform(basisA, anchor);
  btMatrix3x3 worldBasis = bodyFrame(*a).getBasis() * basisA;
  j.frameB = btTransform(b ? bodyFrame(*b).getBasis().transpose() * worldBasis : worldBasis, connected);
  btTransform fa, fb;
  massFrames(s, j, fa, fb);
  j.constraint =
      std::make_unique<btGeneric6DofSpring2Constraint>(*a->rb, b ? *b->rb : *s.anchor, fa, fb, RO_XYZ);
  btGeneric6DofSpring2Constraint& c = *j.constraint;
  c.setOverrideNumSolverIterations(kJointIterations);
  c.setLinearLowerLimit(btVector3(0, 0, 0));
  c.setLinearUpperLimit(btVector3(0, 0, 0));

  float low = finiteOr(d.lowTwistLimit, 0), high = finiteOr(d.highTwistLimit, 0);
  float s1 = std::fabs(finiteOr(d.swing1Limit, 0)), s2 = std::fabs(finiteOr(d.swing2Limit, 0));
  float lo[3] = {std::min(low, high), -s1, -s2};
  float hi[3] = {std::max(low, high), s1, s2};
  float spring[3] = {d.twistSpring, d.swingSpring, d.swingSpring};
  float damper[3] = {d.twistDamper, d.swingDamper, d.swingDamper};
  float bounce = std::clamp(finiteOr(d.limitBounciness, 0), 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) {
    j.lo[i] = std::clamp(lo[i], -179.0f, 179.0f) * kDeg2Rad;
    j.hi[i] = std::clamp(hi[i], -179.0f, 179.0f) * kDeg2Rad;
    j.spring[i] = std::max(0.0f, finiteOr(spring[i], 0));
    j.damper[i] = std::max(0.0f, finiteOr(damper[i], 0));
    j.soft[i] = j.spring[i] > 0;
    // A soft limit is left free to Bullet and sprung by updateSoftLimits.
    if (j.soft[i]) {
      c.setLimit(3 + i, 1, -1);
    } else {
      c.setLimit(3 + i, j.lo[i], j.hi[i]);
      c.setBounce(3 + i, bounce);
    }
  }
  syncJoint(s, j);
  wakeBody(*a);
  if (b) wakeBody(*b);
  return j.id;
}

void BulletPhysics::destroyJoint(JointId id) {
  State& s = *s_;
  JointRec* j = s.joint(id);
  if (!j) return;
  if (j->constraint && j->inWorld) s.world->removeConstraint(j->constraint.get());
  for (BodyId bid : {j->a, j->b})
    if (BodyRec* b = s.body(bid)) {
      eraseJointId(b->joints, id);
      wakeBody(*b);
    }
  s.joints.erase(id);
}

}  // namespace bv
