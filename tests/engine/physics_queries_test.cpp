// Ray casts: nearest hit, all hits, origins inside colliders, filters.
#include <limits>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

struct RayScene {
  std::unique_ptr<IPhysics> p = newWorld();
  ColliderId ground, low, high, trigger;
  BodyId body;
  RayScene() {
    ground = addGround(*p);  // top at 0
    ColliderDesc d = boxDesc(0, {2, 2, 2}, {0, 1, 0});
    d.userData = 11;
    low = p->createCollider(d);  // 0 .. 2
    body = p->createBody(bodyAt({0, 5, 0}));
    p->setUseGravity(body, false);
    ColliderDesc s = sphereDesc(body, 1);  // 4 .. 6
    s.layer = 3;
    high = p->createCollider(s);
    ColliderDesc t = boxDesc(0, {2, 1, 2}, {0, 8, 0});  // 7.5 .. 8.5
    t.isTrigger = true;
    trigger = p->createCollider(t);
  }
};

TEST(PhysicsRays, NearestHitWithPointNormalAndUserData) {
  RayScene s;
  auto hit = s.p->raycast({0, 3, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.low);
  EXPECT_EQ(hit->userData, 11u);
  EXPECT_NEAR(hit->distance, 1, 1e-5f);
  EXPECT_VEC_NEAR(hit->point, Vec3(0, 2, 0), 1e-5f);
  EXPECT_VEC_NEAR(hit->normal, Vec3(0, 1, 0), 1e-6f);
  // Too short.
  EXPECT_FALSE(s.p->raycast({0, 3, 0}, {0, -1, 0}, 0.9f));
  // The sphere, from the side: exact distance and radial normal.
  hit = s.p->raycast({-5, 5, 0}, {1, 0, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.high);
  EXPECT_NEAR(hit->distance, 4, 1e-5f);
  EXPECT_VEC_NEAR(hit->normal, Vec3(-1, 0, 0), 1e-5f);
}

TEST(PhysicsRays, ColliderContainingTheOriginIsSkipped) {
  RayScene s;
  // From inside the low box: it is not hit, the ground below it is.
  auto hit = s.p->raycast({0, 1, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.ground);
  EXPECT_NEAR(hit->distance, 1, 1e-5f);
  // From inside the sphere, upward: nothing but the trigger, which is left out.
  EXPECT_FALSE(s.p->raycast({0, 5, 0}, {0, 1, 0}, 100));
  // A ray that starts on a surface and heads in hits it at distance 0.
  hit = s.p->raycast({0, 2, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.low);
  EXPECT_NEAR(hit->distance, 0, 1e-6f);
}

TEST(PhysicsRays, AllHitsNearestFirstWithinTheLength) {
  RayScene s;
  auto all = s.p->raycastAll({0, 20, 0}, {0, -1, 0}, 100, ~0u, true);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].collider, s.trigger);
  EXPECT_EQ(all[1].collider, s.high);
  EXPECT_EQ(all[2].collider, s.low);
  EXPECT_EQ(all[3].collider, s.ground);
  EXPECT_NEAR(all[1].distance, 14, 1e-4f);
  EXPECT_NEAR(all[3].distance, 20, 1e-4f);
  // Triggers only when asked; length limits; a layer mask filters.
  all = s.p->raycastAll({0, 20, 0}, {0, -1, 0}, 17);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].collider, s.high);
  all = s.p->raycastAll({0, 20, 0}, {0, -1, 0}, 100, ~(1u << 3));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider, s.low);
  auto hit = s.p->raycast({0, 20, 0}, {0, -1, 0}, 100, ~0u, true);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.trigger);
}

TEST(PhysicsRays, UnlimitedLengthAndBadRays) {
  RayScene s;
  const float inf = std::numeric_limits<float>::infinity();
  auto hit = s.p->raycast({0, 5000, 0}, {0, -1, 0}, inf);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, s.high);
  EXPECT_NEAR(hit->distance, 4994, 0.01f);
  EXPECT_FALSE(s.p->raycast({0, 20, 0}, {0, 0, 0}, 100));
  EXPECT_FALSE(s.p->raycast({0, 20, std::nanf("")}, {0, -1, 0}, 100));
  EXPECT_FALSE(s.p->raycast({0, 20, 0}, {0, -1, 0}, std::nanf("")));
  EXPECT_FALSE(s.p->raycast({0, 20, 0}, {0, -1, 0}, -1));
  EXPECT_TRUE(s.p->raycastAll({0, 20, 0}, {0, 0, 0}, 100).empty());
  // An unnormalised direction is fine.
  hit = s.p->raycast({0, 3, 0}, {0, -10, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 1, 1e-5f);
}

TEST(PhysicsRays, RotatedBoxIsHitExactly) {
  auto p = newWorld();
  ColliderDesc d = boxDesc(0, {1, 1, 1});
  d.rotation = Quat::angleAxis(45, {0, 0, 1});
  ColliderId c = p->createCollider(d);
  auto hit = p->raycast({-5, 0, 0}, {1, 0, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, c);
  EXPECT_NEAR(hit->distance, 5 - std::sqrt(0.5f), 1e-5f);
  // Just above the corner it misses.
  EXPECT_FALSE(p->raycast({-5, std::sqrt(0.5f) + 1e-3f, 0}, {1, 0, 0}, 100));
}

TEST(PhysicsRays, BodyCollidersAreHitWhereTheBodyHoldsThem) {
  // A turned body whose centre of mass is off its origin (its mass frame is
  // not its own frame), with a box, a ball and a trigger; checked where it
  // stands and again after it has turned and moved.
  auto p = newWorld();
  p->setGravity({0, 0, 0});
  BodyId b = p->createBody(bodyAt({3, 2, -1}, 2, Quat::euler(0, 35, 0)));
  ColliderId box = p->createCollider(boxDesc(b, {2, 1, 1}, {1.5f, 0, 0}));
  ColliderId ball = p->createCollider(sphereDesc(b, 0.5f, {0, 0, 2}));
  ColliderDesc t = boxDesc(b, {1, 1, 1}, {0, 0, -2});
  t.isTrigger = true;
  ColliderId trigger = p->createCollider(t);
  p->setCenterOfMass(b, {0.7f, -0.3f, 0.4f});
  struct Case {
    ColliderId id;
    Vec3 local;
    float top;  // centre to the top, along the body's up
  };
  const Case cases[] = {{box, {1.5f, 0, 0}, 0.5f}, {ball, {0, 0, 2}, 0.5f}, {trigger, {0, 0, -2}, 0.5f}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Vec3 at;
    Quat rot;
    ASSERT_TRUE(p->bodyPose(b, at, rot));
    const Vec3 up = rot * Vec3::up();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      const Vec3 centre = at + rot * c.local;
      const bool isTrigger = c.id == trigger;
      auto hit = p->raycast(centre + up * 10, Vec3{} - up, 100, ~0u, isTrigger);
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->collider, c.id);
      EXPECT_NEAR(hit->distance, 10 - c.top, 1e-4f);
      EXPECT_VEC_NEAR(hit->normal, up, 1e-4f);
      // From its centre it is left out.
      auto inside = p->raycastAll(centre, Vec3{} - up, 100, ~0u, true);
      for (const RayHit& h : inside) EXPECT_NE(h.collider, c.id);
    }
    EXPECT_FALSE(p->raycast(at + rot * Vec3{0, 0, -2} + up * 10, Vec3{} - up, 100));  // the trigger, unasked
    p->setAngularVelocity(b, {0.5f, 1, -0.3f});
    p->setVelocity(b, {1, 0.5f, 2});
    run(*p, 7);
  }
}

TEST(PhysicsRays, MovedBodiesAreFoundWhereTheyAreNow) {
  // A body moved by hand is met by rays at once, its solid and its trigger,
  // and still where it went after a step, also when it was put to sleep
  // before that step.
  auto p = newWorld();
  p->setGravity({0, 0, 0});
  BodyId b = p->createBody(bodyAt({0, 0, 0}));
  ColliderId solid = p->createCollider(boxDesc(b, {1, 1, 1}));
  ColliderDesc t = boxDesc(b, {1, 1, 1}, {0, 0, 3});
  t.isTrigger = true;
  ColliderId trigger = p->createCollider(t);
  run(*p, 2);
  auto topAt = [&](Vec3 at, bool triggers) -> ColliderId {
    auto hit = p->raycast(at + Vec3{0, 10, 0}, {0, -1, 0}, 20, ~0u, triggers);
    return hit ? hit->collider : 0;
  };
  struct Case {
    const char* name;
    bool sleepThenStep;
  };
  const Case cases[] = {{"moved", false}, {"moved, slept, stepped", true}};
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float from = x;
    x += 40;
    // Several moves before anything looks: only the last one counts.
    p->setBodyPose(b, {x - 20, 0, 0}, {});
    p->setBodyPose(b, {x, 0, 0}, {});
    if (c.sleepThenStep) {
      p->sleep(b);
      run(*p, 1);
    }
    EXPECT_EQ(topAt({x, 0, 0}, false), solid);
    EXPECT_EQ(topAt({x, 0, 3}, true), trigger);
    EXPECT_EQ(topAt({from, 0, 0}, true), 0u);
    EXPECT_EQ(topAt({from, 0, 3}, true), 0u);
    EXPECT_EQ(topAt({x - 20, 0, 3}, true), 0u);
  }
}

TEST(PhysicsRays, TiesGoToTheLowerColliderId) {
  // Three like boxes of one body with their tops at 1, and two like static
  // ones below them with their tops at 0.5. The body's boxes are re-seated
  // so the body holds them in another order than their ids.
  auto p = newWorld();
  ColliderId s0 = p->createCollider(boxDesc(0, {1, 1, 1}));
  ColliderId s1 = p->createCollider(boxDesc(0, {1, 1, 1}));
  BodyId b = p->createBody(bodyAt({0, 0.5f, 0}));
  p->setUseGravity(b, false);
  ColliderId c[3];
  for (ColliderId& id : c) id = p->createCollider(boxDesc(b, {1, 1, 1}));
  for (int i : {0, 1}) {
    p->setColliderEnabled(c[i], false);
    p->setColliderEnabled(c[i], true);
  }
  const Vec3 from{0.1f, 5, 0.2f}, down{0, -1, 0};
  auto hit = p->raycast(from, down, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, c[0]);
  auto all = p->raycastAll(from, down, 100);
  const ColliderId order[5] = {c[0], c[1], c[2], s0, s1};
  ASSERT_EQ(all.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i].collider, order[i]) << i;
  EXPECT_EQ(all[1].distance, all[0].distance);
  EXPECT_EQ(all[2].distance, all[0].distance);
  EXPECT_EQ(all[4].distance, all[3].distance);
  EXPECT_NEAR(all[0].distance, 4, 1e-5f);
  EXPECT_NEAR(all[3].distance, 4.5f, 1e-5f);
  // A layer left out of the mask passes the tie on.
  p->setColliderLayer(c[0], 2);
  hit = p->raycast(from, down, 100, ~(1u << 2));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, c[1]);
  p->setColliderLayer(s0, 2);
  all = p->raycastAll(from, down, 100, ~(1u << 2));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider, c[1]);
  EXPECT_EQ(all[2].collider, s1);
}

}  // namespace
}  // namespace bv::test
