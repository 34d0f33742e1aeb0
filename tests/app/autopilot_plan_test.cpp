// The autopilot's lane choice on hand-made roads: what it steers away from,
// what it goes for, and when it lifts the finger.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/Autopilot.h"

namespace bv {
namespace {

constexpr float kSpeed = 30;    // the car's forward speed, units/s
constexpr float kLateral = 5;   // its believed sideways speed, units/s

SeenThing car(float x, float dz, float vz, float cost) { return {x, dz, 1.0f, 2.2f, 0, vz, cost}; }

// The lane search as first written, every thing sampled in every lane: the
// planner skips the pairs that cannot meet, and must choose exactly as this.
LanePlan planLaneByEverySample(const std::vector<SeenThing>& things, float carX, float speed, float lastTarget,
                               float lateralSpeed) {
  constexpr float kHalfRoad = 5, kCarHalfW = 1.3f, kCarHalfL = 2.4f, kRoom = 0.5f, kGlance = 0.6f, kStep = 0.1f,
                  kAhead = 3, kCoast = 0.7f, kCoastCrossing = 1.6f, kCrossing = 2;
  LanePlan plan;
  float nearestBlock = 1e30f;
  for (const SeenThing& t : things) {
    const float side = std::fabs(t.x - carX) - t.halfWidth - kCarHalfW;
    if (t.cost > 0 && std::fabs(t.z) < t.halfLength + kCarHalfL && side < kRoom && side < nearestBlock) {
      nearestBlock = side;
      plan.blocked = true;
      plan.blockerX = t.x;
    }
  }
  float bestCost = 1e30f, bestSoonestHit = 1e30f;
  bool bestHitCrosses = false;
  for (float x = -kHalfRoad; x <= kHalfRoad + 1e-3f; x += 0.5f) {
    float cost = std::fabs(x - carX) * 0.4f + std::fabs(x - lastTarget) * 0.8f;
    float soonestHit = 1e30f;
    bool hitCrosses = false;
    const float moveTime = std::fabs(x - carX) / lateralSpeed;
    for (const SeenThing& t : things) {
      const float reachZ = t.halfLength + kCarHalfL;
      float rv = t.vz - speed;
      if (t.cost > 0 && t.z > 0) rv = std::min(rv, -1.0f);
      float t0, t1;
      if (std::fabs(rv) < 0.05f) {
        if (std::fabs(t.z) >= reachZ) continue;
        t0 = 0;
        t1 = kAhead;
      } else {
        float a = (-reachZ - t.z) / rv, b = (reachZ - t.z) / rv;
        t0 = std::max(std::min(a, b), 0.0f);
        t1 = std::min(std::max(a, b), kAhead);
        if (t0 > t1) continue;
      }
      const float reachX = t.halfWidth + kCarHalfW + (t.cost > 0 ? kRoom + t.room : 0.0f);
      float nearest = 1e30f, first = -1, overlap = 0;
      for (float tt = t0;; tt = std::min(tt + kStep, t1)) {
        float carAt = carX + (x - carX) * std::min(1.0f, tt / std::max(moveTime, 1e-3f));
        float gap = std::fabs(carAt - (t.x + t.vx * tt));
        nearest = std::min(nearest, gap);
        if (gap < reachX) {
          if (first < 0) first = tt;
          overlap += kStep;
        }
        if (tt >= t1) break;
      }
      if (first < 0) continue;
      const float urgency = 1.0f + 2.0f / (first + 0.3f);
      if (t.cost > 0) {
        cost += t.cost * urgency * (0.5f + std::min(overlap, 1.5f) + (reachX - nearest) / reachX);
        if (first < soonestHit) {
          soonestHit = first;
          hitCrosses = std::fabs(t.vx) > kCrossing;
        }
      } else if (t.glance) {
        const float aim = kGlance * reachX;
        cost += t.cost * urgency * std::max(0.0f, 1.0f - std::fabs(nearest - aim) / aim);
      } else {
        cost += t.cost * urgency * (1.0f - nearest / reachX);
      }
    }
    if (cost < bestCost) {
      bestCost = cost;
      plan.targetX = x;
      bestSoonestHit = soonestHit;
      bestHitCrosses = hitCrosses;
    }
  }
  const float within = bestHitCrosses ? kCoastCrossing : kCoast;
  plan.coast = bestSoonestHit > kStep && bestSoonestHit < within;
  plan.waitForCrossing = plan.coast && bestHitCrosses;
  return plan;
}

TEST(AutopilotPlan, LeavesTheLaneOfSlowTrafficAhead) {
  // A slow car 40 units ahead in the car's lane.
  LanePlan p = planLane({car(0, 40, 10, 100)}, 0, kSpeed, 0, kLateral);
  EXPECT_GE(std::fabs(p.targetX), 1.0f + 1.3f + 0.5f) << p.targetX;
  EXPECT_FALSE(p.coast);
}

TEST(AutopilotPlan, StaysPutWhenTheRoadIsClear) {
  LanePlan p = planLane({car(-3.5f, 30, 12, 100)}, 2, kSpeed, 2, kLateral);
  EXPECT_FLOAT_EQ(p.targetX, 2);
  EXPECT_FALSE(p.coast);
}

TEST(AutopilotPlan, GoesForGoldInAFreeLane) {
  SeenThing gold{-3, 25, 0.5f, 0.5f, 0, 0, -20};
  LanePlan p = planLane({gold}, 1, kSpeed, 1, kLateral);
  EXPECT_NEAR(p.targetX, -3, 0.5f);
}

TEST(AutopilotPlan, ClipsAWantedCarOffCentre) {
  SeenThing plus = car(2, 30, 12, -30);
  plus.glance = true;
  LanePlan p = planLane({plus}, 2, kSpeed, 2, kLateral);
  const float off = std::fabs(p.targetX - 2);
  EXPECT_GT(off, 0.5f);                   // not head on
  EXPECT_LT(off, 1.0f + 1.3f);            // but it still touches
}

TEST(AutopilotPlan, AvoidsWhereACrossingCarWillBe) {
  // Crossing from the left at 12 units/s, 18 ahead: level with the car in
  // about 0.6 s, by when it has reached x = 0, where the car drives.
  SeenThing crosser{-7.2f, 18, 2.2f, 1.0f, 12, 0, 100};
  LanePlan p = planLane({crosser}, 0, kSpeed, 0, kLateral);
  // Either it gets out of the way or it slows; a car that cannot move
  // sideways must slow.
  LanePlan stay = planLane({crosser}, 0, kSpeed, 0, 1e-3f);
  EXPECT_TRUE(p.coast || std::fabs(p.targetX) > 0.4f) << p.targetX;
  EXPECT_TRUE(stay.coast);
}

TEST(AutopilotPlan, LiftsTheFingerWhenEveryLaneIsShutSoon) {
  // A wall of stopped cars across the road, 12 units ahead (0.4 s away).
  std::vector<SeenThing> wall;
  for (float x = -5; x <= 5; x += 2.5f) wall.push_back(car(x, 12, 0, 100));
  EXPECT_TRUE(planLane(wall, 0, kSpeed, 0, kLateral).coast);
}

TEST(AutopilotPlan, SteersOutFromBehindACarItIsPushing) {
  // A crashed car right on the bumper, moving as fast as the car: staying
  // behind it means pushing it for good, so the plan moves aside and keeps
  // the finger down (a coasting car cannot steer).
  LanePlan p = planLane({car(0.2f, 4.0f, kSpeed, 100)}, 0, kSpeed, 0, kLateral);
  EXPECT_GE(std::fabs(p.targetX - 0.2f), 2.0f) << p.targetX;
  EXPECT_FALSE(p.coast);
}

TEST(AutopilotPlan, ChoosesAsIfEveryThingWereSampledInEveryLane) {
  // Busy random roads: traffic in and across the lanes, people, gold and
  // speed-ups, some of them glanced at, with the car anywhere on the road.
  std::mt19937 rng(11);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int scene = 0; scene < 3000; ++scene) {
    std::vector<SeenThing> things;
    const int n = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
      SeenThing t{uni(-6, 6), uni(-8, 60), uni(0.2f, 1.5f), uni(0.3f, 2.5f), 0, uni(-5, 35), uni(-40, 120)};
      if (rng() % 4 == 0) t.vx = uni(-9, 9);  // crossing
      if (rng() % 5 == 0) t.vz = 30;           // level with the car
      t.glance = t.cost < 0 && rng() % 2 == 0;
      if (rng() % 3 == 0) t.room = uni(0, 0.7f);
      things.push_back(t);
    }
    const float carX = uni(-5, 5), speed = uni(0, 40), last = uni(-5, 5), lateral = uni(3, 7);
    const LanePlan a = planLane(things, carX, speed, last, lateral);
    const LanePlan b = planLaneByEverySample(things, carX, speed, last, lateral);
    ASSERT_EQ(a.targetX, b.targetX) << "scene " << scene;
    ASSERT_EQ(a.coast, b.coast) << "scene " << scene;
    ASSERT_EQ(a.waitForCrossing, b.waitForCrossing) << "scene " << scene;
    ASSERT_EQ(a.blocked, b.blocked) << "scene " << scene;
    ASSERT_EQ(a.blockerX, b.blockerX) << "scene " << scene;
  }
}

}  // namespace
}  // namespace bv
