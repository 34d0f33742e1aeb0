// The driving model step by step: the tuning blend, the drag input, throttle,
// drift grip, downforce, air gravity, the turn rate and its clamps, steering
// and the turn back toward +z, and the upright correction. The car hangs in
// the air with its touch flags set by hand, and every force it adds is
// recorded, so each step is checked against its formula.
#include <gtest/gtest.h>

#include "core/Input.h"
#include "core/physics/Collider.h"
#include "core/physics/PhysicsBridge.h"
#include "core/render/ParticleEffect.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

constexpr float kDt = VehicleWorld::kStep;

void expectVec(Vec3 a, Vec3 b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct VehicleDrivingTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  Vec3 angularAfterTick;
  Vec3 forwardAfterTick;
  Vec3 carAfterTick, bodyAfterTick;

  void SetUp() override {
    car = vw.car({0, 20, 0});
    // Round tuning at level 0, so the expected forces read plainly.
    car->level = 0;
    car->lerpTimeToForward = 0.25f;
    vw.pointer(false, 500);
    vw.frames(1);
    car->SetState(vehicleController::Run);
    vw.frames(1);
    auto* probe = vw.w().createObject("probe")->addComponent<AfterPhysicsTick>();
    probe->fn = [this] {
      angularAfterTick = car->rbody->angularVelocity();
      forwardAfterTick = car->physicsBody->transform().forward();
      carAfterTick = car->transform().position();
      bodyAfterTick = car->physicsBody->transform().position();
    };
    groundByHand(*car);
  }

  // Heading (degrees, + toward +x) and velocity in the body's own frame.
  void pose(float yaw, Vec3 localVel) {
    Quat q = Quat::euler(0, yaw, 0);
    car->physicsBody->transform().setRotation(q);
    car->rbody->setVelocity(q * localVel);
    car->rbody->setAngularVelocity(Vec3::zero());
  }
  // One physics tick with the pointer at x (held or not); forces of that tick.
  std::vector<Vec3> tick(bool held, float x) {
    vw.pointer(held, x);
    vw.physics.forces.clear();
    vw.frames(1);
    return vw.forcesOn(car->rbody.get());
  }
  Vec3 fwd() const { return forwardAfterTick; }
  float heading() const { return std::atan2(forwardAfterTick.x, forwardAfterTick.z) * kRad2Deg; }
};

}  // namespace

TEST_F(VehicleDrivingTest, TuningIsBlendedByLevelWithoutExtrapolation) {
  car->horsepower = 100;
  car->horsepowerMax = 300;
  car->driftAngle = 10;
  car->driftAngleMax = 20;
  car->driftTireGrip = 1;
  car->driftTireGripMax = 3;
  car->lerpTimeToForward = 0.1f;
  car->lerpTimeToForwardMax = 0.3f;
  car->maxRotAngle = 20;
  car->maxRotAngleMax = 40;
  car->LRDragMove = 10;
  car->LRDragMoveMax = 30;
  car->LRDragSteering = 5;
  car->LRDragSteeringMax = 15;
  car->minVelocityZ = 20;
  car->maxVelocityZ = 40;
  struct Case {
    float level, t;
  };
  for (Case c : {Case{0, 0}, Case{0.5f, 0.5f}, Case{1, 1}, Case{1.7f, 1}, Case{-0.5f, 0}}) {
    SCOPED_TRACE(c.level);
    car->level = c.level;
    pose(0, {0, 0, 6});
    tick(false, 500);
    EXPECT_FLOAT_EQ(car->horsepowerCurrent, 100 + 200 * c.t);
    EXPECT_FLOAT_EQ(car->driftAngleCurrent, 10 + 10 * c.t);
    EXPECT_FLOAT_EQ(car->driftTireGripCurrent, 1 + 2 * c.t);
    EXPECT_FLOAT_EQ(car->lerpTimeToForwardCurrent, 0.1f + 0.2f * c.t);
    EXPECT_FLOAT_EQ(car->maxRotAngleCurrent, 20 + 20 * c.t);
    EXPECT_FLOAT_EQ(car->LRDragMoveCurrent, 10 + 20 * c.t);
    EXPECT_FLOAT_EQ(car->LRDragSteeringCurrent, 5 + 10 * c.t);
    // The engine level is speed over V = lerp(20, 40, t).
    EXPECT_NEAR(car->AccelSoundVol, 6.0f / (20 + 20 * c.t), 1e-4);
  }
}

TEST_F(VehicleDrivingTest, DragInputIsTheTravelSinceTheLastTickInThousandthsOfTheScreen) {
  pose(0, {0, 0, 10});
  tick(true, 500);  // pressed: the anchor jumps to the pointer
  EXPECT_EQ(car->inputX, 0);
  tick(true, 520);
  EXPECT_NEAR(car->inputX, 20, 1e-3);
  tick(true, 510);
  EXPECT_NEAR(car->inputX, -10, 1e-3);
  tick(true, 510);  // a still finger
  EXPECT_EQ(car->inputX, 0);
  // Bounded by MaxLRDragDist screen widths.
  car->MaxLRDragDist = 0.05f;
  tick(true, 900);
  EXPECT_NEAR(car->inputX, 50, 1e-3);
  // Lifting and pressing again elsewhere gives no jump.
  tick(false, 100);
  EXPECT_NEAR(car->inputX, -50, 1e-3);  // the travel while lifted still counts, bounded
  tick(true, 700);
  EXPECT_EQ(car->inputX, 0);
}

TEST_F(VehicleDrivingTest, APressInAFrameWithoutAPhysicsStepStillSetsTheAnchor) {
  pose(0, {0, 0, 10});
  tick(false, 100);  // lifted at the left
  // The finger comes down on the right in a frame too short for a step.
  vw.pointer(true, 800);
  vw.world->frame(0.001f);
  tick(true, 810);
  EXPECT_NEAR(car->inputX, 10, 1e-3) << "only the travel since the press counts";
}

TEST_F(VehicleDrivingTest, StillFingerAcceleratesWithoutTurningPushOrGrip) {
  pose(20, {1, 0, 10});
  tick(true, 500);
  pose(20, {1, 0, 10});
  auto f = tick(true, 500);
  Quat q = Quat::euler(0, 20, 0);
  ASSERT_EQ(f.size(), 3u);
  expectVec(f[0], q * Vec3{0, 0, 220 * 400 * kDt}, 0.05f, "throttle");
  expectVec(f[1], q * Vec3{0, -10 * 5000 * kDt, 0}, 0.05f, "downforce");
  expectVec(f[2], Vec3::zero(), 1e-6f, "push");
  EXPECT_NEAR(heading(), 20, 1e-3);  // neither turned nor straightened
}

TEST_F(VehicleDrivingTest, LiftingTheFingerStopsTheEngineGripsAndTurnsBackTowardZ) {
  pose(20, {2, 0, 10});
  tick(true, 500);
  pose(20, {2, 0, 10});
  Vec3 before = car->physicsBody->transform().forward();
  auto f = tick(false, 500);
  Quat q = Quat::euler(0, 20, 0);
  // |F| = 20 > driftAngle 12: drifting grip.
  ASSERT_EQ(f.size(), 2u);
  expectVec(f[0], q * Vec3{2 * (30 * -90.0f) * kDt, 0, 0}, 0.05f, "grip");
  expectVec(f[1], q * Vec3{0, -10 * 5000 * kDt, 0}, 0.05f, "downforce");
  Vec3 want = (before + (Vec3::forward() - before) * 0.25f).normalized();
  expectVec(fwd(), want, 1e-5f, "turned back a quarter of the way");
}

TEST_F(VehicleDrivingTest, GripIsTheTyreGripBelowTheDriftAngleAndTheDriftGripAbove) {
  struct Case {
    float yaw, grip;
    bool skids;
  };
  for (Case c : {Case{5, 100, false}, Case{-11.9f, 100, false}, Case{12.5f, 30, true}, Case{-40, 30, true}}) {
    SCOPED_TRACE(c.yaw);
    car->lerpTimeToForward = 0;
    pose(c.yaw, {-3, 0, 8});
    auto f = tick(false, 500);
    ASSERT_EQ(f.size(), 2u);
    Quat q = Quat::euler(0, c.yaw, 0);
    expectVec(f[0], q * Vec3{-3 * (c.grip * -90.0f) * kDt, 0, 0}, 0.05f, "grip");
    EXPECT_EQ(car->wheelEffect[0]->skidding(), c.skids);
    EXPECT_EQ(car->skidSmokeEffect->isPlaying(), c.skids);
  }
}

TEST_F(VehicleDrivingTest, SteeringTurnsAndPushesSideways) {
  pose(0, {0, 0, 20});
  tick(true, 500);
  pose(0, {0, 0, 20});
  car->rbody->setAngularVelocity({0.1f, 0.5f, 0.2f});
  auto f = tick(true, 503);  // inputX 3: r = 0.02 x 3 x 50 = 3, within |0.2 x 20| = 4
  EXPECT_NEAR(heading(), 6, 1e-3);
  EXPECT_NEAR(angularAfterTick.y, 0, 1e-6);
  EXPECT_NEAR(angularAfterTick.x, 0.1f, 1e-6);
  EXPECT_NEAR(angularAfterTick.z, 0.2f, 1e-6);
  ASSERT_EQ(f.size(), 3u);
  // The push is along the body's right after the turn, with no dt factor.
  expectVec(f[2], Quat::euler(0, 6, 0) * Vec3{60 * 3.0f, 0, 0}, 0.01f, "push");
}

TEST_F(VehicleDrivingTest, TurnRateIsBoundedByForwardSpeedAndMirroredBackwards) {
  struct Case {
    float zVel, drag, turn;
  };
  // r = 0.02 x drag x 50, clamped to |0.2 zVel|, negated when zVel < 0; the turn is 2r.
  for (Case c : {Case{0, 10, 0}, Case{20, 10, 8}, Case{20, -2, -4}, Case{-10, 10, -4}, Case{-10, -10, 4}}) {
    SCOPED_TRACE(::testing::Message() << "zVel " << c.zVel << " drag " << c.drag);
    pose(0, {0, 0, c.zVel});
    tick(true, 500);
    pose(0, {0, 0, c.zVel});
    car->rbody->setAngularVelocity({0, 0.7f, 0});
    tick(true, 500 + c.drag);
    EXPECT_NEAR(heading(), c.turn, 1e-3);
    EXPECT_NEAR(angularAfterTick.y, 0, 1e-6);  // a turn was made, even of 0 degrees
  }
}

TEST_F(VehicleDrivingTest, HeadingLimitStopsTheTurnButNotThePush) {
  // F = 35 beyond maxRotAngle 30.
  pose(35, {0, 0, 20});
  tick(true, 500);
  pose(35, {0, 0, 20});
  auto f = tick(true, 502);  // to the right: no further turn
  EXPECT_NEAR(heading(), 35, 1e-3);
  ASSERT_EQ(f.size(), 3u);
  expectVec(f[2], Quat::euler(0, 35, 0) * Vec3{60 * 2.0f, 0, 0}, 0.01f, "push right");
  pose(35, {0, 0, 20});
  f = tick(true, 500);  // to the left: turns back
  EXPECT_NEAR(heading(), 31, 1e-3);
  expectVec(f[2], Quat::euler(0, 31, 0) * Vec3{-60 * 2.0f, 0, 0}, 0.01f, "push left");
  // Mirrored on the left side.
  pose(-35, {0, 0, 20});
  tick(true, 498);
  EXPECT_NEAR(heading(), -35, 1e-3);
  pose(-35, {0, 0, 20});
  tick(true, 500);
  EXPECT_NEAR(heading(), -31, 1e-3);
}

TEST_F(VehicleDrivingTest, WithoutAWheelDownTheCarNeitherSteersNorPushesButStraightens) {
  groundByHand(*car, false, false, false, false);
  car->airTime = 0.1f;
  pose(20, {0, 0, 20});
  tick(true, 500);
  pose(20, {0, 0, 20});
  Vec3 before = car->physicsBody->transform().forward();
  auto f = tick(true, 503);
  ASSERT_EQ(f.size(), 2u);  // throttle and downforce only
  expectVec(fwd(), (before + (Vec3::forward() - before) * 0.25f).normalized(), 1e-5f, "straightens");
}

TEST_F(VehicleDrivingTest, AirTimeThresholds) {
  struct Case {
    float airTime;
    bool front;       // front wheels down
    bool throttle;    // engine force
    bool downforce;   // grip and downforce
    bool airGravity;  // twice gravity more
  };
  const Case cases[] = {
      {0.29f, false, true, true, false}, {0.31f, false, true, false, true}, {0.59f, false, true, false, true},
      {0.61f, false, false, false, true}, {0.61f, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "airTime " << c.airTime << " front " << c.front);
    pose(0, {0, 0, 10});
    tick(true, 500);
    groundByHand(*car, false, c.front, false, false);
    car->airTime = c.airTime;
    pose(0, {0, 0, 10});
    auto f = tick(true, 500);
    size_t i = 0;
    if (c.throttle) {
      ASSERT_GT(f.size(), i);
      expectVec(f[i++], {0, 0, 220 * 400 * kDt}, 0.05f, "throttle");
    }
    if (c.downforce) {
      ASSERT_GT(f.size(), i);
      expectVec(f[i++], {0, -10 * 5000 * kDt, 0}, 0.05f, "downforce");
    }
    if (c.airGravity) {
      ASSERT_GT(f.size(), i);
      expectVec(f[i++], {0, -9.81f * 100 * 2, 0}, 0.05f, "air gravity");
    }
    if (c.front) ++i;  // the sideways push of a finger with a wheel down
    EXPECT_EQ(f.size(), i);
  }
}

TEST_F(VehicleDrivingTest, SpaceLiftsTheEngine) {
  pose(0, {0, 0, 10});
  tick(true, 500);
  vw.w().input().setKey(Key::Space, true);
  pose(0, {0, 0, 10});
  auto f = tick(true, 500);
  EXPECT_EQ(car->inputY, 0);
  ASSERT_EQ(f.size(), 2u);  // downforce and the push of a still finger
  expectVec(f[0], {0, -10 * 5000 * kDt, 0}, 0.05f, "downforce");
  vw.w().input().setKey(Key::Space, false);
  pose(0, {0, 0, 10});
  f = tick(true, 500);
  EXPECT_EQ(car->inputY, 1);
  EXPECT_EQ(f.size(), 3u);
}

TEST_F(VehicleDrivingTest, AfterTheFinishDragDoesNothingAndTheEngineNeedsNoFinger) {
  car->isFinish = true;
  pose(10, {0, 0, 10});
  tick(false, 500);
  pose(10, {0, 0, 10});
  Vec3 before = car->physicsBody->transform().forward();
  auto f = tick(false, 900);
  EXPECT_EQ(car->inputX, 0);
  ASSERT_EQ(f.size(), 3u);
  expectVec(f[0], Quat::euler(0, 10, 0) * Vec3{0, 0, 220 * 400 * kDt}, 0.05f, "throttle without a finger");
  expectVec(fwd(), (before + (Vec3::forward() - before) * 0.25f).normalized(), 1e-5f, "rolls on straight");
}

TEST_F(VehicleDrivingTest, OutsideRunNoForceIsAddedAndTheDrivingStateIsKept) {
  car->SetState(vehicleController::Dead);
  vw.frames(1);
  pose(0, {0, 0, 10});
  car->inputX = 7;
  car->zVel = 3;
  auto f = tick(true, 600);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(car->inputX, 7);
  EXPECT_EQ(car->zVel, 3);
  // Yet the car's object and the wheels root follow the physics body.
  EXPECT_EQ(carAfterTick, bodyAfterTick);
  EXPECT_EQ(car->wheels->transform().position(), car->physicsBody->transform().position());
}

// ---- upright correction ---------------------------------------------------------

namespace {

struct VehicleUprightTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  void SetUp() override {
    vw.physics.setGravity(Vec3::zero());
    car = vw.car({0, 10, 0});
    vw.frames(1);
  }
  void slab(float y) {
    GameObject* o = vw.w().createObject("slab");
    o->transform().setPosition({0, y, 0});
    o->addComponent<BoxCollider>()->setSize({4, 0.1f, 4});
  }
};

}  // namespace

TEST_F(VehicleUprightTest, OnItsRoofWithThreeHitsTheCentreOfMassGoesLow) {
  EXPECT_EQ(car->defaultCOG, (Vec3{0, 0.2f, 0}));
  car->physicsBody->transform().setRotation(Quat::euler(0, 0, 180));
  slab(8);
  slab(7);
  vw.frames(1);
  EXPECT_FALSE(car->roofOnGround);  // two hits
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
  slab(6);
  vw.frames(1);
  EXPECT_TRUE(car->roofOnGround);
  EXPECT_EQ(car->rbody->centerOfMass(), (Vec3{0, -5, 0}));
  // Three wheels down again: the normal centre of mass.
  groundByHand(*car, true, true, true, false);
  vw.frames(1);
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
  // No correction at all when it is switched off.
  car->autoCorrectRot = false;
  groundByHand(*car, false, false, false, false);
  vw.frames(1);
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
}

TEST_F(VehicleUprightTest, AnUnsettledSlowCarIsResetAfterTenSecondsAndAgainFourSecondsLater) {
  const Quat tilted = Quat::euler(0, 30, 80);
  car->physicsBody->transform().setRotation(tilted);
  auto framesUntilUpright = [&] {
    for (int n = 1; n < 2000; ++n) {
      vw.frames(1);
      if (car->physicsBody->transform().rotation() == Quat::identity()) return n;
    }
    return -1;
  };
  car->unstableTime = 0;
  vw.frames(240);  // 4.8 s without four wheels
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
  vw.frames(15);  // 5.1 s
  EXPECT_EQ(car->rbody->centerOfMass(), (Vec3{0, -5, 0}));
  EXPECT_NE(car->physicsBody->transform().rotation(), Quat::identity());
  const int first = framesUntilUpright();
  EXPECT_NEAR(255 + first, 500.5, 1);  // the frame unstableTime passes 10
  EXPECT_FLOAT_EQ(car->unstableTime, 6);
  car->physicsBody->transform().setRotation(tilted);
  EXPECT_NEAR(framesUntilUpright(), 200.5, 1);  // 4 s later
}

TEST_F(VehicleUprightTest, AMovingCarIsNotReset) {
  car->physicsBody->transform().setRotation(Quat::euler(0, 0, 80));
  for (int i = 0; i < 600; ++i) {
    car->rbody->setVelocity({3, 0, 0});
    vw.frames(1);
  }
  EXPECT_NE(car->physicsBody->transform().rotation(), Quat::identity());
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
}
