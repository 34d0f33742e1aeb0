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

}  // namespace
}  // namespace bv::test
