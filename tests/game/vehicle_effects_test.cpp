// Skid trails, smoke, the skid and engine sound levels, in the driving and
// the non-driving forms, at a physics step of 0.02 s.
#include <gtest/gtest.h>

#include "core/audio/AudioSource.h"
#include "core/render/ParticleEffect.h"
#include "core/render/TrailRenderer.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

// Keeps the car off the ground with its wheel contacts set by hand after the last setup frame, so
// whether it drifts depends only on the yaw a test gives it. With lerpTimeToForward at 0 the car
// is not turned back toward +z while no finger is down, so that yaw survives the tick.
struct VehicleSoundTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  void SetUp() override {
    car = vw.car({0, 20, 0});
    car->level = 0;  // drift above 12 degrees, V = minVelocityZ = 20
    car->lerpTimeToForward = 0;
    vw.frames(1);
    car->SetState(vehicleController::Run);
    vw.frames(1);
    groundByHand(*car);
  }
  // Sets the yaw, the speed along it and zero spin in one go. Tests call it before each tick so
  // that nothing the last tick did to the body carries over. A yaw of 25 is past the 12 degree
  // drift limit and skids, while 0 does not.
  void heading(float yaw, float speed = 0) {
    Quat q = Quat::euler(0, yaw, 0);
    car->physicsBody->transform().setRotation(q);
    car->rbody->setVelocity(q * Vec3{0, 0, speed});
    car->rbody->setAngularVelocity(Vec3::zero());
  }
};

}  // namespace

// The level climbs by 0.05 a tick, so 20 ticks reach 1, and the source plays at 0.6 of the level.
// At tick 10, for instance, the level is 0.5 and the volume 0.3.
TEST_F(VehicleSoundTest, DriftSkidRampsUpInTwentyTicksAndDownInTen) {
  ASSERT_EQ(car->skidSoundVol, 0);
  for (int i = 1; i <= 20; ++i) {
    heading(25);
    vw.frames(1);
    EXPECT_NEAR(car->skidSoundVol, 0.05f * i, 1e-5) << i;
    EXPECT_NEAR(car->skidSound->volume(), 0.6f * car->skidSoundVol, 1e-6);
    // Together with the exact check after the loop this pins the arrival at full level to tick 20,
    // neither earlier nor held just short of 1 by float rounding.
    if (i < 20) {
      EXPECT_LT(car->skidSoundVol, 1.0f);
    }
  }
  EXPECT_EQ(car->skidSoundVol, 1.0f);
  EXPECT_TRUE(car->skidSmokeEffect->isPlaying());
  heading(25);
  vw.frames(1);
  EXPECT_EQ(car->skidSoundVol, 1.0f);  // capped
  for (int i = 1; i <= 10; ++i) {
    heading(0);
    vw.frames(1);
    if (i < 10) {
      EXPECT_GT(car->skidSoundVol, 0.0f) << i;
    }
  }
  EXPECT_EQ(car->skidSoundVol, 0.0f);
  EXPECT_EQ(car->skidSound->volume(), 0.0f);
  EXPECT_FALSE(car->skidSmokeEffect->isPlaying());
}

// The car never gets a drifting heading here, so the squeal comes from the Crash state alone. Ten
// ticks of 0.05 give 0.5, and the volume equals the level instead of the 0.3 a drift would give.
// The large crashStopTime is far beyond the 0.2 s that the test spends in Crash.
TEST_F(VehicleSoundTest, ACrashingCarSquealsAtFullLevel) {
  car->crashStopTime = 100;
  car->SetState(vehicleController::Crash);
  for (int i = 0; i < 10; ++i) vw.frames(1);
  EXPECT_NEAR(car->skidSoundVol, 0.5f, 1e-5);
  EXPECT_NEAR(car->skidSound->volume(), 0.5f, 1e-5);  // not scaled by skidVolume
  EXPECT_TRUE(car->wheelEffect[2]->skidding());
  // Ready and Dead stop the skid.
  car->SetState(vehicleController::Dead);
  vw.frames(1);
  EXPECT_FALSE(car->wheelEffect[2]->skidding());
  EXPECT_LT(car->skidSoundVol, 0.5f);
}

// The level is speed over 20, capped at 1: speed 10 gives 0.5, and 35 would give 1.75 but stays at
// 1. Volume is 0.4 of the level and pitch is 1 plus the level, so full speed sounds at twice the
// base pitch.
TEST_F(VehicleSoundTest, EngineLevelFollowsSpeedOverTheReference) {
  struct Case {
    float speed, level;
  };
  for (Case c : {Case{0, 0}, Case{10, 0.5f}, Case{20, 1}, Case{35, 1}}) {
    heading(0, c.speed);
    vw.frames(1);
    EXPECT_NEAR(car->AccelSoundVol, c.level, 1e-5) << c.speed;
    EXPECT_NEAR(car->accelSound->volume(), 0.4f * c.level, 1e-5);
    EXPECT_NEAR(car->accelSound->pitch(), 1 + c.level, 1e-5);
  }
  // Leaving Run fades it by 0.1 a tick: from 1 to 0 in 10 ticks.
  car->SetState(vehicleController::Dead);
  // The fade starts from 1 because the last case above left the level at its cap; reordering the
  // cases would break these numbers.
  for (int i = 1; i <= 10; ++i) {
    vw.frames(1);
    EXPECT_NEAR(car->AccelSoundVol, 1 - 0.1f * i, 1e-5) << i;
  }
  EXPECT_EQ(car->AccelSoundVol, 0);
  EXPECT_EQ(car->accelSound->volume(), 0);
  EXPECT_EQ(car->accelSound->pitch(), 1);
}

// With both ends of the range at 0 the reference is 0 at every tuning level, and a standing car
// would make the ratio 0 / 0. The level has to come out as 1 and not as NaN, which would spread to
// volume and pitch.
TEST_F(VehicleSoundTest, ASpeedReferenceOfZeroCountsAsReached) {
  car->minVelocityZ = car->maxVelocityZ = 0;
  heading(0, 0);
  vw.frames(1);
  EXPECT_EQ(car->AccelSoundVol, 1);
  EXPECT_FLOAT_EQ(car->accelSound->volume(), 0.4f);
}

TEST_F(VehicleSoundTest, EveryWheelLaysOneTrailPerSkid) {
  heading(25);
  vw.frames(1);
  for (int i = 0; i < 4; ++i) {
    MyWheelEffects& fx = *car->wheelEffect[i];
    EXPECT_TRUE(fx.skidding());
    ASSERT_TRUE(fx.currentTrail()) << i;
    EXPECT_EQ(fx.currentTrail()->transform().parent(), &fx.transform());
    EXPECT_TRUE(fx.currentTrail()->activeInHierarchy());
  }
  // The trail object is remembered so that five more drifting ticks can show that a continuing
  // skid keeps its trail and does not clone the template every tick.
  GameObject* first = car->wheelEffect[0]->currentTrail();
  for (int i = 0; i < 5; ++i) {
    heading(25);
    vw.frames(1);
  }
  EXPECT_EQ(car->wheelEffect[0]->currentTrail(), first);
}

// ---- skid trails ----------------------------------------------------------------

namespace {

// Drives a single wheel component without a car, so each skid starts and ends exactly when a test
// calls EmitTireSmoke and EndSkidTrail. The template is inactive, so a clone has to be switched on
// before it shows.
struct VehicleTrailTest : ::testing::Test {
  VehicleWorld vw;
  GameObject* tpl = nullptr;
  MyWheelEffects* fx = nullptr;
  void SetUp() override {
    tpl = vw.w().createObject("trail");
    tpl->setActive(false);
    tpl->addComponent<TrailRenderer>();
    GameObject* w = vw.w().createObject("wheel");
    w->transform().setPosition({3, 0.4f, 7});
    fx = w->addComponent<MyWheelEffects>();
    fx->SkidTrailPrefab = tpl;
    vw.frames(1);
  }
  // Clones keep the template's name, so the template is left out by its address. Objects already
  // marked destroyed are skipped because the world's list can still hold them.
  int trails() {
    int n = 0;
    for (auto& o : vw.w().objects())
      if (o->name() == "trail" && o.get() != tpl && !o->isDestroyed()) ++n;
    return n;
  }
};

}  // namespace

TEST_F(VehicleTrailTest, TheTrailIsLeftOnTheRoadATenthOfASecondAfterTheSkidAndGoesAtSevenSeconds) {
  fx->EmitTireSmoke();
  GameObject* t = fx->currentTrail();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->transform().parent(), &fx->transform());
  EXPECT_EQ(t->transform().localPosition(), Vec3::zero());
  EXPECT_TRUE(t->activeInHierarchy());
  Ref<GameObject> trail = t;
  // One second of skidding before the end shows that the seven seconds run from the trail's
  // creation and not from the end of the skid.
  vw.frames(50);
  fx->transform().setPosition({3, 0.4f, 20});  // the wheel drove on
  fx->EndSkidTrail();
  EXPECT_FALSE(fx->skidding());
  // Five ticks are 0.1 s and the trail still hangs on the wheel; two more make 0.14 s and it has
  // been moved to the shared detached group, keeping its world position.
  vw.frames(5);
  EXPECT_EQ(trail->transform().parent(), &fx->transform());
  vw.frames(2);
  ASSERT_TRUE(trail);
  EXPECT_FALSE(fx->currentTrail());
  ASSERT_TRUE(MyWheelEffects::skidTrailsDetachedParent);
  EXPECT_EQ(MyWheelEffects::skidTrailsDetachedParent->name(), "Skid Trails - Detached");
  EXPECT_EQ(trail->transform().parent(), &MyWheelEffects::skidTrailsDetachedParent->transform());
  EXPECT_EQ(trail->transform().position(), (Vec3{3, 0.4f, 20}));
  // Moving the wheel no longer moves it.
  fx->transform().setPosition({0, 0, 40});
  vw.frames(1);
  EXPECT_EQ(trail->transform().position(), (Vec3{3, 0.4f, 20}));
  // 58 ticks have passed since creation, so this stops at tick 348, or 6.96 s. Three more make
  // 7.02 s, when the object is gone and the Ref reads as empty.
  vw.frames(350 - 58 - 2);
  EXPECT_TRUE(trail);
  vw.frames(3);
  EXPECT_FALSE(trail);
}

TEST_F(VehicleTrailTest, ASkidLongerThanSevenSecondsLosesItsTrailAndLaysNoNewOneUntilItRestarts) {
  fx->EmitTireSmoke();
  // 400 ticks are 8 s, so the trail expires at about tick 350 while EmitTireSmoke is still called
  // every tick. Those repeated calls must not lay another one; only ending the skid and starting
  // again does.
  for (int i = 0; i < 400; ++i) {
    fx->EmitTireSmoke();
    vw.frames(1);
  }
  EXPECT_TRUE(fx->skidding());
  EXPECT_EQ(trails(), 0);
  fx->EndSkidTrail();
  fx->EmitTireSmoke();
  EXPECT_EQ(trails(), 1);
}

TEST_F(VehicleTrailTest, ASkidStartingAgainWithinATenthLeavesTheFirstTrailWhereTheSecondBegins) {
  fx->EmitTireSmoke();
  Ref<GameObject> first = fx->currentTrail();
  vw.frames(1);
  fx->EndSkidTrail();
  fx->transform().setPosition({3, 0.4f, 9});
  vw.frames(2);  // 0.04 s: not yet left on the road
  EXPECT_EQ(first->transform().parent(), &fx->transform());
  // The first trail has waited only 0.04 of its 0.1 s, so the new skid detaches it at once, at the
  // wheel's present place. Otherwise it would go on following the wheel beside the second trail.
  fx->EmitTireSmoke();
  Ref<GameObject> second = fx->currentTrail();
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->transform().parent(), &fx->transform());
  EXPECT_EQ(first->transform().parent(), &MyWheelEffects::skidTrailsDetachedParent->transform());
  EXPECT_EQ(first->transform().position(), (Vec3{3, 0.4f, 9}));
  // The wheel drives on: only the trail of the skid now under way follows it.
  fx->transform().setPosition({3, 0.4f, 30});
  vw.frames(1);
  EXPECT_EQ(first->transform().position(), (Vec3{3, 0.4f, 9}));
  EXPECT_EQ(second->transform().position(), (Vec3{3, 0.4f, 30}));
  fx->EndSkidTrail();
  vw.frames(10);
  EXPECT_EQ(second->transform().parent(), &MyWheelEffects::skidTrailsDetachedParent->transform());
  // Each still goes seven seconds after its own creation.
  vw.frames(330);
  EXPECT_TRUE(first);
  // The first trail is now 344 ticks old (6.88 s) and the second 341. Ten more ticks bring them to
  // 7.08 s and 7.02 s, so both are gone.
  vw.frames(10);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
}

// The second wheel must share the detached group that the first one uses. It has no
// SkidTrailPrefab, so it counts as skidding without a trail, and ending that skid has to cope with
// there being none.
TEST_F(VehicleTrailTest, OneDetachedGroupPerSceneAndNoTrailWithoutATemplate) {
  GameObject* w2 = vw.w().createObject("wheel2");
  auto* fx2 = w2->addComponent<MyWheelEffects>();
  vw.frames(1);
  int groups = 0;
  for (auto& o : vw.w().objects())
    if (o->name() == "Skid Trails - Detached" && !o->isDestroyed()) ++groups;
  EXPECT_EQ(groups, 1);
  fx2->EmitTireSmoke();
  EXPECT_TRUE(fx2->skidding());
  EXPECT_FALSE(fx2->currentTrail());
  vw.frames(2);
  fx2->EndSkidTrail();
  EXPECT_FALSE(fx2->skidding());
}
