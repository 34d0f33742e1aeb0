// Trigger overlaps found through the step's own bounds search: every pair
// that overlaps is reported, whatever the objects' lengths or where they lie
// along the road, checked against overlaps worked out by hand.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

// An axis-aligned box collider and where it is.
struct Piece {
  ColliderId id = 0;
  BodyId body = 0;  // 0: static
  bool trigger = false;
  Vec3 half;        // half size
  Vec3 offset;      // from the body's position (bodies), or the world position
};

struct Mover {
  BodyId body = 0;
  Vec3 start;
  float speed = 0;  // along z, units per step
};

using Pair = std::pair<ColliderId, ColliderId>;  // lower id first

Pair ordered(ColliderId a, ColliderId b) { return {std::min(a, b), std::max(a, b)}; }

class TriggerSearch : public ::testing::Test {
 protected:
  std::unique_ptr<IPhysics> p = newWorld();
  std::vector<Piece> pieces;
  std::vector<Mover> movers;
  int step = 0;

  void SetUp() override { p->setGravity({0, 0, 0}); }

  ColliderId addStatic(Vec3 at, Vec3 size, bool trigger) {
    ColliderDesc d = boxDesc(0, size);
    d.position = at;
    d.isTrigger = trigger;
    ColliderId id = p->createCollider(d);
    pieces.push_back({id, 0, trigger, size * 0.5f, at});
    return id;
  }
  BodyId addMover(Vec3 start, float speed) {
    BodyDesc bd = bodyAt(start);
    bd.isKinematic = true;
    BodyId b = p->createBody(bd);
    movers.push_back({b, start, speed});
    return b;
  }
  void addToMover(BodyId b, Vec3 local, Vec3 size, bool trigger) {
    ColliderDesc d = boxDesc(b, size, local);
    d.isTrigger = trigger;
    pieces.push_back({p->createCollider(d), b, trigger, size * 0.5f, local});
  }

  Vec3 moverPos(BodyId b) const {
    for (const Mover& m : movers)
      if (m.body == b) return m.start + Vec3{0, 0, m.speed * static_cast<float>(step)};
    return {};
  }
  Vec3 centre(const Piece& c) const { return c.body ? moverPos(c.body) + c.offset : c.offset; }

  // The pairs that must be in contact now, and those too close to touching
  // to call either way.
  void expected(std::set<Pair>& out, std::set<Pair>& unsure) const {
    out.clear();
    unsure.clear();
    for (size_t i = 0; i < pieces.size(); ++i)
      for (size_t j = i + 1; j < pieces.size(); ++j) {
        const Piece& a = pieces[i];
        const Piece& b = pieces[j];
        if (!a.trigger && !b.trigger) continue;
        if (!a.body && !b.body) continue;
        if (a.body && a.body == b.body) continue;
        Vec3 d = centre(a) - centre(b);
        float gap = std::max({std::fabs(d.x) - (a.half.x + b.half.x), std::fabs(d.y) - (a.half.y + b.half.y),
                              std::fabs(d.z) - (a.half.z + b.half.z)});
        if (std::fabs(gap) < 1e-3f)
          unsure.insert(ordered(a.id, b.id));
        else if (gap < 0)
          out.insert(ordered(a.id, b.id));
      }
  }

  void moveAll() {
    for (const Mover& m : movers) p->setBodyPose(m.body, moverPos(m.body), {});
  }
};

TEST_F(TriggerSearch, EveryOverlapAlongALongRoadIsReported) {
  std::mt19937 rng(7);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  // The road: long solid slabs, one stretch longer than the rest, and a long
  // trigger lying along it.
  addStatic({0, -1, 150}, {12, 1, 300}, false);
  addStatic({0, -1, 500}, {12, 1, 60}, false);
  addStatic({4, 0.5f, 250}, {1, 1, 240}, true);
  // Pickups and zones scattered along it, short and long.
  for (int i = 0; i < 40; ++i) {
    float len = i % 10 == 0 ? uni(45, 90) : uni(0.5f, 4);
    addStatic({uni(-5, 5), uni(0, 1.5f), uni(0, 520)}, {uni(0.5f, 2), uni(0.5f, 2), len}, true);
  }
  // Posts beside the road: solid and static, they only meet moving triggers.
  for (int i = 0; i < 20; ++i) addStatic({uni(-5, 5), 0.7f, uni(0, 520)}, {0.4f, 1.4f, 0.4f}, false);
  // Cars overtaking each other: a solid body with a trigger ahead of it,
  // some with a second trigger that reaches back along the car.
  for (int i = 0; i < 12; ++i) {
    BodyId b = addMover({uni(-5, 5), 0.7f, uni(-40, 200)}, uni(0.1f, 0.9f));
    addToMover(b, {}, {1.8f, 1.2f, 4.2f}, false);
    addToMover(b, {0, 0, 3.5f}, {1.6f, 1, 2.5f}, true);
    if (i % 3 == 0) addToMover(b, {0, 0.8f, -1}, {2.2f, 0.4f, 6}, true);
  }

  std::set<Pair> touching, want, unsure;
  size_t most = 0;
  for (step = 0; step < 700; ++step) {
    moveAll();
    p->step(kDt);
    for (const TriggerEvent& e : p->triggers()) {
      Pair k = ordered(e.trigger, e.other);
      if (e.enter)
        EXPECT_TRUE(touching.insert(k).second) << "second enter at step " << step;
      else
        EXPECT_EQ(touching.erase(k), 1u) << "exit without an enter at step " << step;
    }
    expected(want, unsure);
    std::set<Pair> seen;
    for (const Pair& k : touching)
      if (!unsure.count(k)) seen.insert(k);
    ASSERT_EQ(seen, want) << "at step " << step;
    most = std::max(most, want.size());
  }
  // The scene did what it is for: many pairs at once.
  EXPECT_GE(most, 10u);
}

TEST_F(TriggerSearch, ATriggerLongerThanTheRestMeetsABodyAtItsFarEnd) {
  // Only the far end of the long zone reaches the body; the short pieces
  // around it do not.
  ColliderId zone = addStatic({0, 0, 100}, {2, 2, 150}, true);
  addStatic({0, 0, 170}, {1, 1, 1}, true);
  addStatic({0, 0, 200}, {1, 1, 1}, true);
  BodyId car = addMover({0, 0, 174}, 0);
  addToMover(car, {}, {1, 1, 1}, false);
  moveAll();
  p->step(kDt);
  ASSERT_EQ(p->triggers().size(), 1u);
  EXPECT_EQ(p->triggers()[0].trigger, zone);
  EXPECT_TRUE(p->triggers()[0].enter);
}

TEST_F(TriggerSearch, StaticsThatChangeBetweenStepsAreMetWhereTheyAreNow) {
  // A zone riding on a car that stands still, and road pieces that come,
  // move, hide and go between steps.
  BodyId car = addMover({0, 0, 0}, 0);
  ColliderDesc zd = boxDesc(car, {2, 2, 2});
  zd.isTrigger = true;
  const ColliderId zone = p->createCollider(zd);
  moveAll();
  auto stepEvents = [&] {
    p->step(kDt);
    std::vector<std::pair<ColliderId, bool>> out;
    for (const TriggerEvent& e : p->triggers()) {
      EXPECT_EQ(e.trigger, zone);
      out.push_back({e.other, e.enter});
    }
    return out;
  };
  using Events = std::vector<std::pair<ColliderId, bool>>;
  const ColliderId a = addStatic({0, 0, 40}, {1, 1, 1}, false);
  EXPECT_EQ(stepEvents(), Events{});
  p->setColliderPose(a, {0, 0, 0.5f}, {});
  EXPECT_EQ(stepEvents(), (Events{{a, true}}));
  p->setColliderPose(a, {0, 0, 60}, {});
  EXPECT_EQ(stepEvents(), (Events{{a, false}}));
  const ColliderId b = addStatic({0.5f, 0, 0}, {1, 1, 1}, false);
  EXPECT_EQ(stepEvents(), (Events{{b, true}}));
  p->setColliderEnabled(b, false);
  EXPECT_EQ(stepEvents(), (Events{{b, false}}));
  p->setColliderEnabled(b, true);
  EXPECT_EQ(stepEvents(), (Events{{b, true}}));
  p->setColliderShape(b, ShapeType::Box, 0, {0.1f, 0.1f, 0.1f}, {0, 0, 30}, {1, 1, 1});
  EXPECT_EQ(stepEvents(), (Events{{b, false}}));
  p->destroyCollider(b);
  p->destroyCollider(a);
  stepEvents();
  const ColliderId c = addStatic({0, 0.5f, 0}, {1, 1, 1}, false);
  EXPECT_EQ(stepEvents(), (Events{{c, true}}));
  EXPECT_EQ(stepEvents(), Events{});
}

}  // namespace
}  // namespace bv::test
