// Ray casts through the broadphase's trees: every collider a ray passes
// through is found, nearest first, whatever the shape of the trees (a long
// row of statics built in order makes a deep one) and whichever tree holds
// it (statics settle into the fixed tree, what moves stays in the other),
// checked against hits worked out here in double precision.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

// An axis-aligned box or a sphere and where it is in the world.
struct Solid {
  ColliderId id = 0;
  bool sphere = false;
  Vec3 centre;
  Vec3 half;  // box half size
  float radius = 0;
};

// Where a ray from o along unit d enters the solid, or -1 when it misses or
// starts inside. `clear` turns false when the answer is too close to call in
// float (a grazing ray, an origin on the surface, an entry at the far end).
double entry(const Solid& s, Vec3 o, Vec3 d, double length, bool& clear) {
  constexpr double kEps = 1e-3;
  const double oc[3] = {double(o.x) - s.centre.x, double(o.y) - s.centre.y, double(o.z) - s.centre.z};
  const double dd[3] = {d.x, d.y, d.z};
  double t0 = -1e30, t1 = 1e30;
  if (s.sphere) {
    const double r = s.radius;
    const double along = -(oc[0] * dd[0] + oc[1] * dd[1] + oc[2] * dd[2]);
    const double o2 = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2];
    const double h2 = r * r - (o2 - along * along);
    if (std::fabs(std::sqrt(o2) - r) < kEps || std::fabs(h2) < kEps) clear = false;
    if (o2 < r * r || h2 < 0) return -1;
    t0 = along - std::sqrt(h2);
    t1 = along + std::sqrt(h2);
  } else {
    const double h[3] = {s.half.x, s.half.y, s.half.z};
    for (int i = 0; i < 3; ++i) {
      if (dd[i] == 0) {
        if (std::fabs(std::fabs(oc[i]) - h[i]) < kEps) clear = false;
        if (std::fabs(oc[i]) > h[i]) return -1;
        continue;
      }
      double a = (-h[i] - oc[i]) / dd[i], b = (h[i] - oc[i]) / dd[i];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    if (std::fabs(t0 - t1) < kEps || std::fabs(t0) < kEps) clear = false;
    if (t0 > t1 || t0 < 0) return -1;  // misses, or starts inside or past it
  }
  if (std::fabs(t0 - length) < kEps) clear = false;
  return t0 >= 0 && t0 <= length ? t0 : -1;
}

struct Expected {
  double t;
  ColliderId id;
};

class RaySearch : public ::testing::Test {
 protected:
  std::unique_ptr<IPhysics> p = newWorld();
  std::vector<Solid> solids;

  void SetUp() override { p->setGravity({0, 0, 0}); }

  ColliderId addBox(BodyId body, Vec3 bodyAt, Vec3 local, Vec3 size) {
    ColliderId id = p->createCollider(boxDesc(body, size, local));
    solids.push_back({id, false, bodyAt + local, size * 0.5f, 0});
    return id;
  }
  ColliderId addBall(BodyId body, Vec3 bodyAt, Vec3 local, float radius) {
    ColliderId id = p->createCollider(sphereDesc(body, radius, local));
    solids.push_back({id, true, bodyAt + local, {}, radius});
    return id;
  }
  // A kinematic body that stays where it is: it keeps its broadphase entry
  // in the moving tree.
  BodyId addStill(Vec3 at) {
    BodyDesc d = bodyAt(at);
    d.isKinematic = true;
    return p->createBody(d);
  }

  // Compares raycastAll and raycast with the hits worked out here; false
  // when the ray is too close to call.
  bool check(Vec3 o, Vec3 dir, float length) {
    const Vec3 d = dir.normalized();
    bool clear = true;
    std::vector<Expected> want;
    for (const Solid& s : solids) {
      const double t = entry(s, o, d, std::min(double(length), 1e6), clear);
      if (t >= 0) want.push_back({t, s.id});
    }
    if (!clear) return false;
    std::sort(want.begin(), want.end(), [](const Expected& a, const Expected& b) { return a.t < b.t; });
    for (size_t i = 1; i < want.size(); ++i)
      if (want[i].t - want[i - 1].t < 1e-3) return false;  // the order would be a rounding's call
    std::vector<RayHit> got = p->raycastAll(o, dir, length);
    EXPECT_EQ(got.size(), want.size());
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      EXPECT_EQ(got[i].collider, want[i].id) << "hit " << i;
      EXPECT_NEAR(got[i].distance, want[i].t, 2e-3 + 1e-5 * want[i].t) << "hit " << i;
    }
    std::optional<RayHit> nearest = p->raycast(o, dir, length);
    EXPECT_EQ(nearest.has_value(), !want.empty());
    if (nearest && !want.empty()) {
      EXPECT_EQ(nearest->collider, want[0].id);
    }
    return true;
  }
};

TEST_F(RaySearch, ALongRowBuiltInOrderIsFoundWhole) {
  // 600 road pieces one after another, with posts beside them, and cars
  // (a box and two balls on a body) standing on some of them.
  constexpr int kPieces = 600;
  for (int i = 0; i < kPieces; ++i) {
    const float z = float(i) * 4;
    addBox(0, {}, {0, -0.5f, z}, {8, 1, 4});
    addBox(0, {}, {i % 2 ? 5.0f : -5.0f, 1, z}, {0.3f, 2, 0.3f});
  }
  for (int i = 0; i < 20; ++i) {
    const Vec3 at{i % 2 ? 2.0f : -2.0f, 0.5f, 30 + float(i) * 111};
    BodyId b = addStill(at);
    addBox(b, at, {0, 0.3f, 0}, {1.6f, 0.5f, 3.6f});
    addBall(b, at, {0, 0, 1.3f}, 0.3f);
    addBall(b, at, {0, 0, -1.3f}, 0.3f);
  }
  run(*p, 5);  // the statics move to the fixed tree

  // Along the row inside the road: every piece, in order.
  const auto along = p->raycastAll({0, -0.5f, -10}, {0, 0, 1}, INFINITY);
  ASSERT_EQ(along.size(), size_t(kPieces));
  for (int i = 0; i < kPieces; ++i) {
    EXPECT_EQ(along[i].collider, solids[2 * i].id) << i;
    EXPECT_NEAR(along[i].distance, 10 + float(i) * 4 - 2, 1e-3f) << i;
  }
  // Straight down, and slanted, all along it.
  int checked = 0;
  for (int i = 0; i < 500; ++i) {
    const float z = float(i) * 4.8f + 0.7f;
    const float x = float(i % 9) - 4.1f;
    checked += check({x, 3, z}, {0, -1, 0}, INFINITY);
    checked += check({x, 3, z}, {0.3f, -1, 0.2f * float(i % 5 - 2)}, 50);
  }
  EXPECT_GT(checked, 900);
}

TEST_F(RaySearch, ScatteredSolidsAnyDirection) {
  std::mt19937 rng(11);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int i = 0; i < 250; ++i) {
    const Vec3 at{uni(-40, 40), uni(-5, 5), uni(-40, 40)};
    if (i % 3 == 0) {
      BodyId b = addStill(at);
      addBox(b, at, {uni(-1, 1), 0, 0}, {uni(0.2f, 3), uni(0.2f, 3), uni(0.2f, 3)});
      addBall(b, at, {0, uni(1, 2), 0}, uni(0.2f, 1));
    } else if (i % 3 == 1) {
      addBall(0, {}, at, uni(0.2f, 2));
    } else {
      addBox(0, {}, at, {uni(0.2f, 6), uni(0.2f, 2), uni(0.2f, 6)});
    }
  }
  run(*p, 5);
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    const Vec3 o{uni(-45, 45), uni(-6, 6), uni(-45, 45)};
    Vec3 d{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    switch (i % 4) {  // axis-aligned rays take Bullet's zero-direction path
      case 0: d = {0, -1, 0}; break;
      case 1: d = {d.x, 0, 0}; break;
      case 2: d.z = 0; break;
      default: break;
    }
    if (d.length() < 0.1f) d = {1, 0, 0};
    checked += check(o, d, i % 2 ? INFINITY : uni(0.5f, 60));
  }
  EXPECT_GT(checked, 2500);
}

}  // namespace
}  // namespace bv::test
