// Contact begins and trigger enters/exits.
#include <algorithm>
#include <vector>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

std::vector<ContactEvent> stepCollect(IPhysics& p, int steps, std::vector<int>* atStep = nullptr) {
  std::vector<ContactEvent> all;
  for (int i = 0; i < steps; ++i) {
    p.step(kDt);
    for (const ContactEvent& e : p.contacts()) {
      all.push_back(e);
      if (atStep) atStep->push_back(i);
    }
  }
  return all;
}

TEST(PhysicsContacts, BeginOncePerPairWhileResting) {
  auto p = newWorld();
  ColliderId g = addGround(*p);
  Made m = addBox(*p, {0, 2, 0});
  ColliderDesc d = boxDesc(m.body, {1, 1, 1});
  p->destroyCollider(m.collider);
  d.userData = 42;
  ColliderId box = p->createCollider(d);
  auto events = stepCollect(*p, 300);
  ASSERT_EQ(events.size(), 1u);
  const ContactEvent& e = events[0];
  EXPECT_EQ(e.a, std::min(g, box));
  EXPECT_EQ(e.b, std::max(g, box));
  EXPECT_EQ(e.a == box ? e.userA : e.userB, 42u);
  EXPECT_EQ(e.a == g ? e.userA : e.userB, 1000u);
  // The normal points from b toward a.
  Vec3 towardA = e.a == box ? Vec3(0, 1, 0) : Vec3(0, -1, 0);
  EXPECT_VEC_NEAR(e.normal, towardA, 1e-3f);
  EXPECT_NEAR(e.point.y, 0, 0.06f);  // midway, a step's fall deep
  EXPECT_LT(std::fabs(e.point.x), 0.51f);
  // Impact speed of a 1.5 m fall, taken before the solve stopped it.
  float impact = std::sqrt(2 * 9.81f * 1.5f);
  Vec3 boxVel = e.a == box ? e.relativeVelocity : -e.relativeVelocity;
  EXPECT_NEAR(boxVel.y, -impact, 0.3f);
}

TEST(PhysicsContacts, BeginAgainAfterSeparating) {
  auto p = newWorld();
  addGround(*p);
  Made m = addBox(*p, {0, 0.5f, 0});
  EXPECT_EQ(stepCollect(*p, 50).size(), 1u);
  p->setBodyPose(m.body, {0, 1.5f, 0}, {});
  p->setVelocity(m.body, {});
  std::vector<int> at;
  auto again = stepCollect(*p, 100, &at);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GT(at[0], 5);  // on landing, not while lifted
}

// Bullet keeps one manifold per pair of compound children, each with up to
// four points: a box on two static boxes gives one event per collider pair.
TEST(PhysicsContacts, OneEventPerColliderPairInIdOrder) {
  auto p = newWorld();
  ColliderDesc left = boxDesc(0, {1, 1, 4}, {-0.6f, -0.5f, 0});
  ColliderDesc right = boxDesc(0, {1, 1, 4}, {0.6f, -0.5f, 0});
  ColliderId l = p->createCollider(left), r = p->createCollider(right);
  BodyId b = p->createBody(bodyAt({0, 1, 0}));
  ColliderId c1 = p->createCollider(boxDesc(b, {2, 0.5f, 1}, {0, -0.25f, -1}));
  ColliderId c2 = p->createCollider(boxDesc(b, {2, 0.5f, 1}, {0, -0.25f, 1}));
  auto events = stepCollect(*p, 200);
  std::vector<std::pair<ColliderId, ColliderId>> pairs;
  for (const ContactEvent& e : events) pairs.emplace_back(e.a, e.b);
  std::vector<std::pair<ColliderId, ColliderId>> want = {{l, c1}, {l, c2}, {r, c1}, {r, c2}};
  std::vector<std::pair<ColliderId, ColliderId>> sorted = pairs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, want);
  EXPECT_EQ(pairs, want);  // all four land in one step, sorted
}

TEST(PhysicsContacts, DisabledAndReenabledColliderBeginsAgain) {
  auto p = newWorld();
  addGround(*p);
  Made m = addBox(*p, {0, 0.5f, 0});
  p->setUseGravity(m.body, false);
  EXPECT_EQ(stepCollect(*p, 20).size(), 1u);
  p->setColliderEnabled(m.collider, false);
  EXPECT_EQ(stepCollect(*p, 5).size(), 0u);
  p->setColliderEnabled(m.collider, true);
  EXPECT_EQ(stepCollect(*p, 5).size(), 1u);
}

// A static trigger box from y = 0 to 2; a sphere of radius 0.5 falls
// through it. Enter and exit come on the steps the solids begin and stop
// overlapping, and the trigger pushes nothing.
TEST(PhysicsTriggers, EnterAndExitOnTheExactSteps) {
  auto p = newWorld();
  ColliderDesc t = boxDesc(0, {4, 2, 4}, {0, 1, 0});
  t.isTrigger = true;
  t.userData = 7;
  ColliderId trig = p->createCollider(t);
  Made m = addSphere(*p, {0, 4, 0});
  int enters = 0, exits = 0;
  for (int i = 1; i <= 80; ++i) {
    float yPrev = p->bodyPosition(m.body).y;
    p->step(kDt);
    float y = p->bodyPosition(m.body).y;
    EXPECT_NEAR(p->velocity(m.body).y, -9.81f * kDt * i, 1e-3f);
    bool inside = y - 0.5f <= 2 && y + 0.5f >= 0;
    bool wasInside = yPrev - 0.5f <= 2 && yPrev + 0.5f >= 0;
    for (const TriggerEvent& e : p->triggers()) {
      EXPECT_EQ(e.trigger, trig);
      EXPECT_EQ(e.other, m.collider);
      EXPECT_EQ(e.userTrigger, 7u);
      if (e.enter) {
        ++enters;
        EXPECT_TRUE(inside && !wasInside);
      } else {
        ++exits;
        EXPECT_TRUE(!inside && wasInside);
      }
    }
    if (inside != wasInside) {
      EXPECT_EQ(p->triggers().size(), 1u);
    }
  }
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

TEST(PhysicsTriggers, PairNeedsABodyAndLayersThatCollide) {
  auto p = newWorld();
  ColliderDesc t = boxDesc(0, {2, 2, 2});
  t.isTrigger = true;
  p->createCollider(t);
  p->createCollider(boxDesc(0, {1, 1, 1}));  // static inside static trigger
  ColliderDesc t2 = sphereDesc(0, 0.5f);
  t2.isTrigger = true;
  p->createCollider(t2);  // static trigger inside static trigger
  Made m = addSphere(*p, {0, 0, 0});
  p->setUseGravity(m.body, false);
  p->setColliderLayer(m.collider, 5);
  p->setLayerCollision(0, 5, false);
  run(*p, 3);
  p->step(kDt);
  EXPECT_TRUE(p->triggers().empty());
  p->setLayerCollision(0, 5, true);
  p->step(kDt);
  EXPECT_EQ(p->triggers().size(), 2u);  // the body's sphere in each trigger
}

TEST(PhysicsTriggers, ExitWhenTheOtherIsDisabledOrDestroyed) {
  auto p = newWorld();
  ColliderDesc t = boxDesc(0, {4, 4, 4});
  t.isTrigger = true;
  ColliderId trig = p->createCollider(t);
  Made a = addSphere(*p, {-1, 0, 0});
  Made b = addSphere(*p, {1, 0, 0});
  Made c = addSphere(*p, {0, 1, 0});
  for (BodyId id : {a.body, b.body, c.body}) p->setUseGravity(id, false);
  ColliderDesc d = sphereDesc(c.body, 0.3f, {0, 0.5f, 0});
  d.userData = 55;
  ColliderId extra = p->createCollider(d);
  p->step(kDt);
  EXPECT_EQ(p->triggers().size(), 4u);

  p->setColliderEnabled(a.collider, false);
  p->destroyCollider(extra);
  p->setBodyEnabled(b.body, false);
  EXPECT_EQ(p->triggers().size(), 4u);  // nothing until the next step
  p->step(kDt);
  std::vector<ColliderId> left;
  for (const TriggerEvent& e : p->triggers()) {
    EXPECT_FALSE(e.enter);
    EXPECT_EQ(e.trigger, trig);
    left.push_back(e.other);
    if (e.other == extra) {
      EXPECT_EQ(e.userOther, 55u);
    }
  }
  std::vector<ColliderId> want = {a.collider, b.collider, extra};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  p->step(kDt);
  EXPECT_TRUE(p->triggers().empty());
  // Disabling the trigger itself ends its last pair.
  p->setColliderEnabled(trig, false);
  p->step(kDt);
  ASSERT_EQ(p->triggers().size(), 1u);
  EXPECT_EQ(p->triggers()[0].other, c.collider);
  EXPECT_FALSE(p->triggers()[0].enter);
}

// A trigger riding on a body (a car's front zone) sees other bodies and
// static colliders, never its own body; a static trigger moved by its pose
// each step (a zone following the car) sees the body.
TEST(PhysicsTriggers, TriggersOnBodiesAndMovedStaticTriggers) {
  auto p = newWorld();
  Made car = addBox(*p, {0, 1, 0}, {1, 1, 2});
  p->setUseGravity(car.body, false);
  ColliderDesc front = boxDesc(car.body, {3, 1, 2}, {0, 0, 1.5f});
  front.isTrigger = true;
  ColliderId zone = p->createCollider(front);
  ColliderDesc follow = boxDesc(0, {1, 1, 1}, {0, 1, -20});
  follow.isTrigger = true;
  ColliderId chase = p->createCollider(follow);
  // Beside the car's path, inside its front zone's sweep.
  ColliderId post = p->createCollider(boxDesc(0, {1, 1, 1}, {1.2f, 1, 5}));
  p->setVelocity(car.body, {0, 0, 5});
  std::vector<TriggerEvent> seen;
  for (int i = 0; i < 100; ++i) {
    p->setColliderPose(chase, p->bodyPosition(car.body) + Vec3(0, 0, 0.5f), {});
    p->step(kDt);
    for (const TriggerEvent& e : p->triggers()) seen.push_back(e);
    EXPECT_NEAR(p->velocity(car.body).z, 5, 1e-4f);  // triggers push nothing
  }
  ASSERT_FALSE(seen.empty());
  auto has = [&](ColliderId t, ColliderId o, bool enter) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const TriggerEvent& e) { return e.trigger == t && e.other == o && e.enter == enter; });
  };
  // Two triggers make one pair, named by the lower id.
  EXPECT_TRUE(has(std::min(zone, chase), std::max(zone, chase), true));
  EXPECT_TRUE(has(chase, car.collider, true));
  EXPECT_TRUE(has(zone, post, true));
  EXPECT_TRUE(has(zone, post, false));
  for (const TriggerEvent& e : seen) EXPECT_FALSE(e.trigger == zone && e.other == car.collider);
}

}  // namespace
}  // namespace bv::test
