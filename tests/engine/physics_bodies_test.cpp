// Bodies: centre of mass, inertia, enable/disable, sleep, kinematic, freezes.
#include "physics_fixtures.h"

#include <cstring>
#include <vector>

namespace bv::test {
namespace {

TEST(PhysicsBodies, CentreOfMassMovesNoCollider) {
  auto p = newWorld();
  Quat rot = Quat::euler(0, 30, 20);
  Made m = addBox(*p, {1, 5, 2}, {1, 2, 1}, 3, rot);
  p->setUseGravity(m.body, false);
  Bounds before = p->colliderBounds(m.collider);
  p->setCenterOfMass(m.body, {0, -0.8f, 0.2f});
  EXPECT_VEC_NEAR(p->centerOfMass(m.body), Vec3(0, -0.8f, 0.2f), 1e-6f);
  EXPECT_VEC_NEAR(p->bodyPosition(m.body), Vec3(1, 5, 2), 1e-5f);
  EXPECT_LT(angleDeg(p->bodyRotation(m.body), rot), 0.1f);  // float acos near 1
  EXPECT_VEC_NEAR(p->worldCenterOfMass(m.body), Vec3(1, 5, 2) + rot * Vec3(0, -0.8f, 0.2f), 1e-5f);
  Bounds after = p->colliderBounds(m.collider);
  EXPECT_VEC_NEAR(after.center, before.center, 1e-5f);
  EXPECT_VEC_NEAR(after.extents, before.extents, 1e-5f);
  // A ray still finds the box where it was.
  auto hit = p->raycast({1, 20, 2}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, m.collider);

  // The body turns about its new centre: that point stays put.
  p->setAngularVelocity(m.body, {0, 0, 2});
  Vec3 com = p->worldCenterOfMass(m.body);
  run(*p, 20);
  EXPECT_VEC_NEAR(p->worldCenterOfMass(m.body), com, 1e-4f);
  EXPECT_GT(distance(p->bodyPosition(m.body), Vec3(1, 5, 2)), 0.1f);
}

// A cube standing on an edge, tilted 60 degrees: with its centre of mass in
// the middle it falls onto its side; lowered near its base it rights itself.
TEST(PhysicsBodies, LoweredCentreOfMassRightsATiltedBox) {
  for (bool lowered : {false, true}) {
    SCOPED_TRACE(lowered ? "lowered" : "centred");
    auto p = newWorld();
    addGround(*p);
    Made m = addBox(*p, {0, 0.69f, 0}, {1, 1, 1}, 1, Quat::angleAxis(60, {0, 0, 1}));
    if (lowered) p->setCenterOfMass(m.body, {0, -0.45f, 0});
    run(*p, 400);
    Vec3 up = p->bodyRotation(m.body) * Vec3::up();
    if (lowered) {
      EXPECT_GT(up.y, 0.99f);
    } else {
      EXPECT_LT(std::fabs(up.y), 0.05f);
    }
  }
}

TEST(PhysicsBodies, MassIsExplicitAndInertiaFollowsColliders) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({0, 50, 0}, 12));
  p->setUseGravity(b, false);
  // A 1 x 2 x 3 box of 12 kg: I = m/12 (b^2 + c^2) = 13, 10, 5.
  p->createCollider(boxDesc(b, {1, 2, 3}));
  EXPECT_EQ(p->mass(b), 12.0f);
  EXPECT_EQ(p->centerOfMass(b), Vec3());
  p->addTorque(b, {13, 10, 5});
  p->step(kDt);
  EXPECT_VEC_NEAR(p->angularVelocity(b), Vec3(kDt, kDt, kDt), 1e-5f);

  // A second collider changes the inertia but neither mass nor centre.
  p->createCollider(sphereDesc(b, 0.5f, {0, 3, 0}));
  EXPECT_EQ(p->mass(b), 12.0f);
  EXPECT_EQ(p->centerOfMass(b), Vec3());
}

TEST(PhysicsBodies, BodyWithoutCollidersStillSimulates) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({0, 10, 0}, 2));
  p->setAngularVelocity(b, {1, 2, 3});
  p->addTorque(b, {0, 1, 0});
  run(*p, 50);
  EXPECT_NEAR(p->velocity(b).y, -9.81f * kDt * 50, 1e-3f);
  EXPECT_TRUE(p->bodyRotation(b).isFinite());
  EXPECT_TRUE(p->angularVelocity(b).isFinite());
  EXPECT_GT(angleDeg(p->bodyRotation(b), Quat()), 1.0f);
}

TEST(PhysicsBodies, SpinIsCappedAtSevenRadiansPerSecond) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({0, 10, 0}, 2));
  p->setUseGravity(b, false);
  p->setAngularVelocity(b, {0, 30, 40});  // 50 rad/s
  run(*p, 1);
  EXPECT_NEAR(p->angularVelocity(b).length(), 7.0f, 1e-3f);
  // Direction kept.
  EXPECT_NEAR(p->angularVelocity(b).z / p->angularVelocity(b).y, 40.0f / 30.0f, 1e-3f);
  p->setAngularVelocity(b, {0, 3, 0});
  run(*p, 1);
  EXPECT_NEAR(p->angularVelocity(b).y, 3.0f, 1e-4f);  // below the cap: untouched (no angular drag here)
}

TEST(PhysicsBodies, DisabledBodyLeavesTheWorldAndComesBackAsItWas) {
  auto p = newWorld();
  ColliderId ground = addGround(*p);
  Made m = addSphere(*p, {0, 3, 0});
  ColliderDesc trig = boxDesc(0, {4, 4, 4}, {0, 3, 0});
  trig.isTrigger = true;
  p->createCollider(trig);
  p->setUseGravity(m.body, false);
  p->setVelocity(m.body, {1, 0, 0});
  p->step(kDt);
  ASSERT_EQ(p->triggers().size(), 1u);
  p->setBodyEnabled(m.body, false);
  Vec3 at = p->bodyPosition(m.body);
  p->step(kDt);
  ASSERT_EQ(p->triggers().size(), 1u);  // left the trigger with the body
  EXPECT_FALSE(p->triggers()[0].enter);
  run(*p, 10);
  EXPECT_EQ(p->bodyPosition(m.body), at);
  EXPECT_EQ(p->awakeBodyCount(), 0);
  auto hit = p->raycast({0, 10, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, ground);
  // Dropped through the ground while away: no contact either.
  p->setBodyPose(m.body, {0, 0, 0}, {});
  run(*p, 3);
  EXPECT_TRUE(p->contacts().empty());
  p->setBodyPose(m.body, at, {});

  p->setBodyEnabled(m.body, true);
  EXPECT_VEC_NEAR(p->velocity(m.body), Vec3(1, 0, 0), 1e-6f);
  p->step(kDt);
  EXPECT_EQ(p->triggers().size(), 1u);
  EXPECT_GT(p->bodyPosition(m.body).x, at.x);
  hit = p->raycast({at.x + 0.02f, 10, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, m.collider);
}

TEST(PhysicsBodies, SleepAndWhatWakesIt) {
  auto p = newWorld();
  addGround(*p);
  Made a = addBox(*p, {0, 0.5f, 0});
  Made b = addBox(*p, {3, 0.5f, 0});
  EXPECT_EQ(p->awakeBodyCount(), 2);
  p->sleep(a.body);
  EXPECT_TRUE(p->isSleeping(a.body));
  EXPECT_EQ(p->awakeBodyCount(), 1);
  run(*p, 10);
  EXPECT_TRUE(p->isSleeping(a.body));

  using Poke = void (*)(IPhysics&, BodyId);
  const Poke pokes[] = {
      [](IPhysics& w, BodyId id) { w.addForce(id, {0, 1, 0}); },
      [](IPhysics& w, BodyId id) { w.setVelocity(id, {0, 0, 0}); },
      [](IPhysics& w, BodyId id) { w.setBodyPose(id, w.bodyPosition(id), {}); },
      [](IPhysics& w, BodyId id) { w.wake(id); },
  };
  for (Poke poke : pokes) {
    p->sleep(a.body);
    poke(*p, a.body);
    EXPECT_FALSE(p->isSleeping(a.body));
  }

  // Left alone, a resting body falls asleep by itself.
  run(*p, 300);
  EXPECT_TRUE(p->isSleeping(a.body));
  EXPECT_TRUE(p->isSleeping(b.body));
  EXPECT_EQ(p->awakeBodyCount(), 0);

  // A new contact wakes it.
  addSphere(*p, {0, 2, 0});
  run(*p, 30);
  EXPECT_FALSE(p->isSleeping(a.body));
  EXPECT_TRUE(p->isSleeping(b.body));
}

// What a step moved: the bodies in the world that are awake and not
// kinematic, in id order, each with bodyPose's pose bit for bit.
TEST(PhysicsBodies, AwakeBodiesAreTheMovingOnesInIdOrder) {
  auto p = newWorld();
  addGround(*p);
  std::vector<BodyId> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(addBox(*p, {i * 3.0f, 2, 0}, {1, 1, 1}, 1, Quat::euler(0, i * 10.0f, 5)).body);
    p->setCenterOfMass(ids.back(), {0.1f, -0.2f, 0.05f});
  }
  std::vector<AwakeBody> out(3);  // stale entries: the list is cleared first
  auto expectAwake = [&](const std::vector<BodyId>& want, const char* when) {
    SCOPED_TRACE(when);
    p->awakeBodies(out);
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(out[i].id, want[i]);
      Vec3 pos;
      Quat rot;
      ASSERT_TRUE(p->bodyPose(out[i].id, pos, rot));
      EXPECT_EQ(std::memcmp(&pos, &out[i].position, sizeof pos), 0);
      EXPECT_EQ(std::memcmp(&rot, &out[i].rotation, sizeof rot), 0);
    }
  };
  run(*p, 5);
  expectAwake(ids, "falling");
  p->sleep(ids[1]);
  p->setKinematic(ids[2], true);
  p->setBodyEnabled(ids[3], false);  // awake, but out of the world
  p->destroyBody(ids[4]);
  expectAwake({ids[0], ids[5]}, "asleep, kinematic, disabled, destroyed");
  run(*p, 3);
  expectAwake({ids[0], ids[5]}, "a few steps on");
  p->wake(ids[1]);
  p->setKinematic(ids[2], false);
  p->setBodyEnabled(ids[3], true);
  expectAwake({ids[0], ids[1], ids[2], ids[3], ids[5]}, "back");
  run(*p, 300);
  expectAwake({}, "at rest");
}

TEST(PhysicsBodies, KinematicBodyFollowsItsPoseAndPushes) {
  auto p = newWorld();
  addGround(*p);
  Made k = addBox(*p, {-3, 0.5f, 0});
  p->setKinematic(k.body, true);
  Made s = addSphere(*p, {0, 0.5f, 0});
  run(*p, 20);
  EXPECT_NEAR(p->bodyPosition(k.body).y, 0.5f, 1e-6f);  // no gravity
  for (int i = 0; i < 60; ++i) {
    Vec3 at = p->bodyPosition(k.body);
    p->setBodyPose(k.body, at + Vec3(0.1f, 0, 0), {});
    p->step(kDt);
  }
  EXPECT_NEAR(p->bodyPosition(k.body).x, 3, 1e-4f);
  EXPECT_GT(p->bodyPosition(s.body).x, 3.4f);  // shoved ahead of it
  p->setKinematic(k.body, false);
  p->setBodyPose(k.body, {3, 3, 0}, {});
  run(*p, 10);
  EXPECT_LT(p->bodyPosition(k.body).y, 2.9f);  // dynamic again: it falls
}

TEST(PhysicsBodies, AxisFreezes) {
  auto p = newWorld();
  Made m = addSphere(*p, {0, 10, 0});
  p->setConstraints(m.body, FreezePositionY | FreezeRotation);
  p->addForce(m.body, {1, 1, 1}, ForceMode::VelocityChange);
  p->addTorque(m.body, {1, 1, 1}, ForceMode::VelocityChange);
  run(*p, 10);
  EXPECT_EQ(p->bodyPosition(m.body).y, 10.0f);  // gravity frozen out too
  EXPECT_GT(p->bodyPosition(m.body).x, 0.1f);
  EXPECT_EQ(p->angularVelocity(m.body), Vec3());
  p->setConstraints(m.body, FreezeNone);
  p->addTorque(m.body, {0, 1, 0}, ForceMode::VelocityChange);
  run(*p, 10);
  EXPECT_LT(p->bodyPosition(m.body).y, 9.9f);
  EXPECT_NEAR(p->angularVelocity(m.body).y, 1, 1e-5f);
}

TEST(PhysicsBodies, DestroyingABodyLeavesItsCollidersStatic) {
  auto p = newWorld();
  addGround(*p);
  Made m = addBox(*p, {0, 3, 0});
  ColliderDesc t = sphereDesc(m.body, 0.5f, {0, 1, 0});
  t.isTrigger = true;
  ColliderId trig = p->createCollider(t);
  JointId j = p->createFixedJoint({m.body, 0});
  WheelDesc wd;
  wd.body = m.body;
  WheelId w = p->createWheel(wd);
  Bounds bounds = p->colliderBounds(m.collider);
  p->destroyBody(m.body);
  EXPECT_EQ(p->bodyCount(), 0);
  EXPECT_EQ(p->colliderCount(), 3);
  EXPECT_EQ(p->colliderBody(m.collider), 0u);
  EXPECT_VEC_NEAR(p->colliderBounds(m.collider).center, bounds.center, 1e-5f);
  EXPECT_VEC_NEAR(p->colliderBounds(trig).center, Vec3(0, 4, 0), 1e-5f);
  run(*p, 5);
  EXPECT_FALSE(p->wheelState(w).grounded);
  // Everything that hung on the body can still be destroyed, in any order.
  p->destroyJoint(j);
  p->destroyWheel(w);
  p->destroyCollider(m.collider);
  p->destroyCollider(trig);
  p->destroyBody(m.body);
  run(*p, 2);
  EXPECT_EQ(p->colliderCount(), 1);
}

}  // namespace
}  // namespace bv::test
