// The autopilot's lane choice on hand-made roads: what it steers away from,
// what it goes for, and when it lifts the finger.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Autopilot.h"

namespace bv {
namespace {

constexpr float kSpeed = 30;    // the car's forward speed, units/s
constexpr float kLateral = 5;   // its believed sideways speed, units/s

SeenThing car(float x, float dz, float vz, float cost) { return {x, dz, 1.0f, 2.2f, 0, vz, cost}; }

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

}  // namespace
}  // namespace bv
