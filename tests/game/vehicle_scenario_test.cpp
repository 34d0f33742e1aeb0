// The player car on real physics on a flat road: it settles on its wheels,
// accelerates with the finger down, slides and drifts with a drag, coasts
// and straightens when released, crashes into traffic, collects items,
// earns a near pass through its trigger zones and rights itself after a
// roll-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/physics/Collider.h"
#include "economy/Shop.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

// Drives a spawned car along a flat road through the simulated pointer and judges it by position,
// heading, speed and tyre contact. SetUp makes the road, the shop and a stored 100 gold, and each
// test calls spawn itself, so that it can choose the pose or place items first. The car is given
// time to settle, then put in Run, and the pointer is pressed and moved while frames are stepped.
// Loops that wait for an event have a frame limit, so a car that never gets there fails an
// expectation and does not hang.
struct VehicleRoadTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  Shop* shop = nullptr;

  void SetUp() override {
    vw.store.set("Gold", 100);
    shop = vw.w().createObject("shop")->addComponent<Shop>();
    addRoad(vw.w(), -100, 2000);
  }
  void spawn(Vec3 at = {0, 0.2f, 0}, Quat rot = Quat::identity()) {
    car = spawnCar(vw.w(), *vw.carTemplate(), at, rot);
  }
  // Adding 0.5 rounds to the nearest frame, where a plain cast could lose one to float error. With
  // a 0.02 step, half a second gives 25.5, cut to 25.
  void seconds(float s) { vw.frames(static_cast<int>(s / VehicleWorld::kStep + 0.5f)); }
  Transform& body() { return car->physicsBody->transform(); }
  // Zero degrees is straight along +z and positive values lean toward +x, hence x before z in
  // atan2.
  float heading() { return std::atan2(body().forward().x, body().forward().z) * kRad2Deg; }
  float speed() { return car->rbody->speed(); }
  int trails() {
    int n = 0;
    for (auto& o : vw.w().objects())
      if (o->name() == "skidTrail" && o->activeInHierarchy() && !o->isDestroyed()) ++n;
    return n;
  }
  GameObject* trafficCar(Vec3 at, float speedZ) {
    GameObject* o = vw.w().createObject("traffic");
    o->setLayer(layers::NPCCar);
    o->transform().setPosition(at);
    auto* rb = o->addComponent<Rigidbody>();
    rb->setMass(1000);
    o->addComponent<BoxCollider>()->setSize({1.8f, 1.4f, 4});
    auto* npc = o->addComponent<NPCCar>();
    // Equal bounds pin the traffic car to a single speed, which keeps the run repeatable.
    npc->minVelocityZ = npc->maxVelocityZ = speedZ;
    return o;
  }
};

}  // namespace

TEST_F(VehicleRoadTest, AcceleratesSlidesDriftsCoastsAndStraightens) {
  spawn();
  seconds(1);
  ASSERT_EQ(car->tiresOnGround, 4);
  // Spawned 0.2 above the road, the body starts at 0.6 and settles at the wheel radius, 0.4.
  EXPECT_NEAR(body().position().y, 0.4f, 0.05f);
  EXPECT_GT(body().up().y, 0.999f);
  EXPECT_LT(speed(), 0.2f);

  // Finger down and still: straight ahead, faster and faster.
  car->SetState(vehicleController::Run);
  vw.pointer(true, 500);
  float last = 0;
  for (int s = 0; s < 4; ++s) {
    seconds(0.5f);
    // Comparing with the previous half second catches a car that stalls midway, which the final
    // speed check could miss.
    EXPECT_GT(car->zVel, last + 1) << "half second " << s;
    last = car->zVel;
  }
  EXPECT_GT(car->zVel, 12);
  EXPECT_LT(std::fabs(body().position().x), 0.3f);
  EXPECT_LT(std::fabs(heading()), 1.0f);
  EXPECT_EQ(car->skidSoundVol, 0);
  EXPECT_EQ(trails(), 0);
  EXPECT_GT(car->AccelSoundVol, 0.4f);

  // A drag to the right: it turns, is pushed sideways and drifts.
  const float x0 = body().position().x;
  for (int i = 1; i <= 12; ++i) {
    // The finger moves 6 per frame for 12 frames, ending at 572. The later release uses the same
    // x, so letting go adds no drag of its own.
    vw.pointer(true, 500.0f + 6.0f * static_cast<float>(i));
    vw.frames(1);
  }
  EXPECT_GT(heading(), car->driftAngleCurrent);
  EXPECT_LE(heading(), car->maxRotAngleCurrent + 9);
  seconds(0.5f);  // the finger stays down, still
  EXPECT_GT(body().position().x, x0 + 2);
  EXPECT_GT(car->skidSoundVol, 0.5f);
  EXPECT_TRUE(car->wheelEffect[0]->skidding());
  EXPECT_EQ(trails(), 4);
  EXPECT_GT(std::fabs(car->xVel), 1.0f);  // sliding across its own heading

  // Released: it coasts, slows down and turns back toward +z.
  vw.pointer(false, 572);
  const float coastFrom = car->zVel;
  float h = heading();
  for (int s = 0; s < 4; ++s) {
    seconds(0.5f);
    // The heading may grow by no more than 0.3 degrees in each half second, so a swing past
    // straight must not end up wider than before.
    EXPECT_LT(std::fabs(heading()), std::fabs(h) + 0.3f) << "half second " << s;
    h = heading();
  }
  EXPECT_LT(std::fabs(heading()), 2.0f);
  EXPECT_LT(car->zVel, coastFrom - 2);
  EXPECT_GT(car->zVel, 1);
  EXPECT_EQ(car->skidSoundVol, 0);
  EXPECT_FALSE(car->wheelEffect[0]->skidding());
  EXPECT_EQ(trails(), 4);  // left on the road
  // The wheels have let go of their trails, yet the count above stays at 4: the old marks remain
  // and coasting has drawn no new ones.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(car->wheelEffect[i]->currentTrail());
  EXPECT_EQ(car->tiresOnGround, 4);
  EXPECT_GT(body().up().y, 0.99f);
  // The car's object and its wheels ride with the physics body.
  EXPECT_LT(distance(car->wheels->transform().position(), body().position()), 1e-4f);
  // The visible body normally sits 0.5 above the physics body; the 0.3 leaves room for the
  // suspension to move.
  EXPECT_LT(distance(car->vehicleBody->transform().position(), body().position() + Vec3{0, 0.5f, 0}), 0.3f);
}

TEST_F(VehicleRoadTest, AStillFingerHoldsTheLineAtTopSpeed) {
  spawn();
  seconds(0.5f);
  car->SetState(vehicleController::Run);
  vw.pointer(true, 500);
  float worst = 0;
  for (int i = 0; i < 750; ++i) {
    vw.frames(1);
    // The worst heading of the whole run is kept, so a swerve that corrects itself before the end
    // still fails.
    worst = std::max(worst, std::fabs(heading()));
  }
  EXPECT_GT(car->zVel, 15);
  EXPECT_LT(worst, 5.0f);
  EXPECT_LT(std::fabs(body().position().x), 3.0f);
  EXPECT_EQ(car->tiresOnGround, 4);
}

TEST_F(VehicleRoadTest, DroppedTiltedItLandsOnItsWheels) {
  spawn({0, 2.5f, 0}, Quat::euler(8, 20, -12));
  // Too short to fall from this height, so the car must still be in the air with its air time
  // running.
  seconds(0.2f);
  EXPECT_EQ(car->tiresOnGround, 0);
  EXPECT_GT(car->airTime, 0.1f);
  seconds(3);
  EXPECT_EQ(car->tiresOnGround, 4);
  EXPECT_EQ(car->airTime, 0);
  EXPECT_GT(body().up().y, 0.99f);
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
}

TEST_F(VehicleRoadTest, RolledOnItsRoofItComesBackOntoItsWheels) {
  spawn();
  seconds(0.5f);
  // Thrown onto its roof.
  body().setPositionAndRotation({0, 1.6f, 0}, Quat::euler(0, 0, 180));
  // Speed left from before the move could roll the car over by itself, so both velocities are
  // cleared.
  car->rbody->setVelocity(Vec3::zero());
  car->rbody->setAngularVelocity(Vec3::zero());
  seconds(2);
  EXPECT_EQ(car->tiresOnGround, 0);
  EXPECT_LT(body().up().y, 0.0f);  // on its roof or side
  bool upright = false;
  for (int i = 0; i < 700 && !upright; ++i) {
    vw.frames(1);

    // Both conditions are needed, tyre contact and an upright body. The wait is at most 700
    // frames, 14 seconds at 0.02 each.
    upright = car->tiresOnGround == 4 && body().up().y > 0.95f;
  }
  EXPECT_TRUE(upright);
  // Another second shows that the car stays on its wheels and did not just pass through that pose.
  seconds(1);
  EXPECT_EQ(car->tiresOnGround, 4);
  EXPECT_EQ(car->rbody->centerOfMass(), car->defaultCOG);
}

TEST_F(VehicleRoadTest, ATrafficHitWithTheLastEnergyCrashesAndDies) {
  spawn();
  seconds(0.5f);
  GameObject* traffic = trafficCar({0, 0.75f, 25}, 0);
  car->SetState(vehicleController::Run);
  vw.frames(1);
  // Entering Run refills the energy to its maximum, so this has to come after the frame above or
  // the hit would not take the last point.
  car->energy = 1;
  car->crashStopTime = 1;
  vw.pointer(true, 500);
  bool crashed = false;
  for (int i = 0; i < 300 && !crashed; ++i) {
    vw.frames(1);
    crashed = car->currentState == vehicleController::Crash;
  }
  ASSERT_TRUE(crashed);
  EXPECT_EQ(car->energy, 0);
  EXPECT_LT(distance(body().position(), traffic->transform().position()), 5.0f);
  vw.frames(1);
  EXPECT_EQ(car->colLB->getComponent<Collider>()->material(), car->crashCarMat);
  EXPECT_GT(car->skidSoundVol, 0);  // skids while crashing
  // Just over the crashStopTime of 1 set above, so the Crash state has time to run out into Dead.
  seconds(1.1f);
  EXPECT_EQ(car->currentState, vehicleController::Dead);
}

TEST_F(VehicleRoadTest, ItemsOnTheRoadAreCollected) {
  auto item = [&](ItemObject::ItemType t, float z) {
    GameObject* o = vw.w().createObject("item");
    o->transform().setPosition({0, 0.6f, z});
    o->addComponent<ItemObject>()->itemType = t;
    auto* box = o->addComponent<BoxCollider>();
    box->setTrigger(true);
    box->setSize({1.5f, 1.2f, 1.5f});
    // The returned Ref tests false once the item is destroyed, which is how the loop and the
    // checks below see that it was collected.
    return Ref<GameObject>(o);
  };
  Ref<GameObject> coin = item(ItemObject::Gold, 12);
  Ref<GameObject> boost = item(ItemObject::SpeedUp, 40);
  spawn();
  seconds(0.5f);
  car->SetState(vehicleController::Run);
  vw.pointer(true, 500);
  float before = 0;
  for (int i = 0; i < 400 && boost; ++i) {
    // Read before each step, so when the loop ends it holds the speed just before the boost was
    // taken.
    before = speed();
    vw.frames(1);
  }
  EXPECT_FALSE(coin);
  EXPECT_FALSE(boost);
  // One coin pays 10 on top of the 100 stored in SetUp.
  EXPECT_EQ(vw.store.get("Gold"), 110);
  EXPECT_GT(speed(), before * 1.2f);  // the boost of the step it was taken in
}

TEST_F(VehicleRoadTest, OvertakingTrafficCloseByPaysANearPass) {
  spawn();
  seconds(0.5f);
  // At x 3.2 with a width of 1.8, the near side is at 2.3. The player's wheels reach 1 + 0.4 =
  // 1.4, leaving about 0.9 between the cars.
  GameObject* traffic = trafficCar({3.2f, 0.75f, 25}, 4);
  car->SetState(vehicleController::Run);
  vw.pointer(true, 500);
  for (int i = 0; i < 500 && body().position().z < traffic->transform().position().z + 15; ++i) vw.frames(1);
  // The loop above can also end by running out of frames, so this confirms that the overtaking
  // really happened.
  ASSERT_GT(body().position().z, traffic->transform().position().z + 10);
  EXPECT_FALSE(traffic->getComponent<NPCCar>()->crashed) << "it passed, it did not hit";
  EXPECT_TRUE(traffic->getComponent<NPCCar>()->isCarPassDone);
  EXPECT_EQ(vw.store.get("Gold"), 110);
}
