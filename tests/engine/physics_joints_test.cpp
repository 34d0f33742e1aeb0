// Joints: fixed, and the sprung character joint.
#include "physics_fixtures.h"

namespace bv::test {
namespace {

TEST(PhysicsJoints, FixedJointHoldsTheRelativePose) {
  auto p = newWorld();
  addGround(*p);
  Made a = addBox(*p, {0, 2, 0}, {1, 1, 1}, 5);
  Made b = addSphere(*p, {1.5f, 2.5f, 0}, 0.3f, 1);
  JointId j = p->createFixedJoint({b.body, a.body});
  ASSERT_NE(j, 0u);
  p->setAngularVelocity(a.body, {0, 2, 0});
  Vec3 offset = p->bodyRotation(a.body).inverse() * (p->bodyPosition(b.body) - p->bodyPosition(a.body));
  bool touched = false;
  for (int i = 0; i < 150; ++i) {
    p->step(kDt);
    for (const ContactEvent& e : p->contacts())
      touched |= (e.a == a.collider && e.b == b.collider) || (e.a == b.collider && e.b == a.collider);
  }
  Vec3 now = p->bodyRotation(a.body).inverse() * (p->bodyPosition(b.body) - p->bodyPosition(a.body));
  EXPECT_VEC_NEAR(now, offset, 2e-3f);
  EXPECT_LT(angleDeg(p->bodyRotation(a.body), p->bodyRotation(b.body)), 0.5f);
  EXPECT_FALSE(touched);
  // Fixed to the world, a body hangs in the air.
  Made c = addBox(*p, {10, 5, 0});
  p->createFixedJoint({c.body, 0});
  run(*p, 100);
  EXPECT_VEC_NEAR(p->bodyPosition(c.body), Vec3(10, 5, 0), 2e-3f);
}

// A 10 kg box on a 1 m arm, held by a character joint to the world with
// twist and swing axes both (1, 0, 0) as the car rig passes them. Zero
// limits with a stiff spring keep it near its rest pose under gravity; a
// weak spring lets it sag; hard zero limits lock it.
float sagDegrees(float spring, float damper) {
  auto p = newWorld();
  Made m = addBox(*p, {1, 5, 0}, {0.4f, 0.4f, 0.4f}, 10);
  p->setAngularDrag(m.body, 2);
  CharacterJointDesc d;
  d.body = m.body;
  d.anchor = {-1, 0, 0};
  d.connectedAnchor = {0, 5, 0};
  d.axis = {1, 0, 0};
  d.swingAxis = {1, 0, 0};
  d.lowTwistLimit = d.highTwistLimit = 0;
  d.swing1Limit = d.swing2Limit = 0;
  d.limitBounciness = 1;
  d.twistSpring = d.swingSpring = spring;
  d.twistDamper = d.swingDamper = damper;
  EXPECT_NE(p->createCharacterJoint(d), 0u);
  run(*p, 250);
  Vec3 pos = p->bodyPosition(m.body);
  EXPECT_TRUE(pos.isFinite());
  // The anchor stays where it was.
  Vec3 anchor = pos + p->bodyRotation(m.body) * Vec3(-1, 0, 0);
  EXPECT_VEC_NEAR(anchor, Vec3(0, 5, 0), 0.02f);
  return angleDeg(p->bodyRotation(m.body), Quat());
}

TEST(PhysicsJoints, SprungCharacterJointHoldsNearRest) {
  float stiff = sagDegrees(6000, 40);
  float weak = sagDegrees(20, 2);
  float locked = sagDegrees(0, 0);
  EXPECT_LT(stiff, 3.0f);
  EXPECT_GT(weak, 30.0f);
  EXPECT_LT(locked, 1.0f);
}

TEST(PhysicsJoints, CharacterJointSwingsFreelyWithinItsLimits) {
  auto p = newWorld();
  Made m = addBox(*p, {1, 5, 0}, {0.4f, 0.4f, 0.4f}, 10);
  CharacterJointDesc d;
  d.body = m.body;
  d.anchor = {-1, 0, 0};
  d.connectedAnchor = {0, 5, 0};
  d.axis = {0, 0, 1};  // twist about z: the arm swings down in the x-y plane
  d.swingAxis = {0, 1, 0};
  d.lowTwistLimit = -30;
  d.highTwistLimit = 30;
  d.swing1Limit = 0;
  d.swing2Limit = 0;
  p->createCharacterJoint(d);
  float most = 0;
  for (int i = 0; i < 200; ++i) {
    p->step(kDt);
    most = std::max(most, angleDeg(p->bodyRotation(m.body), Quat()));
  }
  EXPECT_GT(most, 20.0f);
  EXPECT_LT(most, 34.0f);  // a hard limit, barely overshot
}

TEST(PhysicsJoints, JointsFollowTheirBodies) {
  auto p = newWorld();
  Made a = addBox(*p, {0, 5, 0});
  Made b = addBox(*p, {2, 5, 0});
  JointId j = p->createFixedJoint({b.body, a.body});
  p->createFixedJoint({a.body, 0});
  // A disabled body takes its joints out; back, they hold again.
  p->setBodyEnabled(a.body, false);
  run(*p, 20);
  EXPECT_LT(p->bodyPosition(b.body).y, 4.5f);
  p->setBodyEnabled(a.body, true);
  p->setBodyPose(b.body, {2, 5, 0}, {});
  p->setVelocity(b.body, {});
  run(*p, 50);
  EXPECT_VEC_NEAR(p->bodyPosition(b.body), Vec3(2, 5, 0), 0.01f);
  // A body's centre of mass may move under its joints.
  p->setCenterOfMass(a.body, {0, -0.4f, 0});
  run(*p, 50);
  EXPECT_VEC_NEAR(p->bodyPosition(b.body), Vec3(2, 5, 0), 0.01f);
  EXPECT_VEC_NEAR(p->bodyPosition(a.body), Vec3(0, 5, 0), 0.01f);
  // Destroying the body first leaves the joint inert; destroying it is harmless.
  p->destroyBody(a.body);
  run(*p, 20);
  EXPECT_LT(p->bodyPosition(b.body).y, 4.5f);
  p->destroyJoint(j);
  p->destroyJoint(j);
  run(*p, 2);
}

}  // namespace
}  // namespace bv::test
