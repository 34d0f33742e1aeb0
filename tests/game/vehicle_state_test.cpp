// The car's run states: the stepped state driver, its one-frame latency,
// "only the last change of a frame counts", the crash timer, the continue,
// pause, start-up and the ground-contact bookkeeping of every frame.
#include <gtest/gtest.h>

#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "core/physics/PhysicsBridge.h"
#include "stage/NPCCar.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

using State = vehicleController::State;

// Changes the car's state from a frame tick or a late tick of a chosen frame.
struct Changer : Comp<Changer> {
  vehicleController* car = nullptr;
  uint64_t atFrame = 0;
  bool late = false;
  State to = vehicleController::Run;
  void tick() override {
    if (!late && world().time().frameCount() == atFrame) car->SetState(to);
  }
  void lateTick() override {
    if (late && world().time().frameCount() == atFrame) car->SetState(to);
  }
};

PhysicsMaterial wheelMaterial(vehicleController& car) { return car.colLB->getComponent<Collider>()->material(); }

struct VehicleStateTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  void SetUp() override {
    car = vw.car({0, 5, 0});
    vw.frames(1);
  }
  void enter(State s) {
    car->SetState(s);
    vw.frames(1);
  }
  void hitTraffic() {
    GameObject* o = vw.w().createObject("traffic");
    o->addComponent<NPCCar>();
    Contact c;
    c.otherObject = o;
    car->OnColl(c);
  }
};

}  // namespace

TEST_F(VehicleStateTest, StartsInReadyAndTakesRunInTheFrameOfAChangeFromAFrameTick) {
  EXPECT_EQ(car->currentState, vehicleController::Ready);
  EXPECT_FALSE(car->_isNewState);  // the driver took the initial state
  car->energy = 5;
  car->maxEnergy = 80;
  auto* ch = vw.w().createObject("changer")->addComponent<Changer>();
  ch->car = car;
  ch->atFrame = vw.w().time().frameCount() + 2;
  vw.frames(1);
  EXPECT_EQ(car->energy, 5);
  vw.frames(1);  // the change happens in this frame's ticks; the Run routine starts in its routine phase
  EXPECT_EQ(car->currentState, vehicleController::Run);
  EXPECT_EQ(car->energy, 80);
  EXPECT_FALSE(car->_isNewState);
}

TEST_F(VehicleStateTest, AChangeAfterTheRoutinePhaseIsTakenOneFrameLater) {
  car->energy = 5;
  car->maxEnergy = 80;
  auto* ch = vw.w().createObject("changer")->addComponent<Changer>();
  ch->car = car;
  ch->late = true;
  ch->atFrame = vw.w().time().frameCount() + 1;
  vw.frames(1);
  EXPECT_EQ(car->currentState, vehicleController::Run);
  EXPECT_TRUE(car->_isNewState);
  EXPECT_EQ(car->energy, 5);  // the Ready routine has not looked yet
  vw.frames(1);
  EXPECT_FALSE(car->_isNewState);
  EXPECT_EQ(car->energy, 80);
}

TEST_F(VehicleStateTest, OnlyTheLastChangeOfAFrameRunsItsRoutine) {
  enter(vehicleController::Run);
  const PhysicsMaterial tyres = wheelMaterial(*car);

  // Crash then Dead in one frame: the crash entry never runs, the Dead routine does.
  car->SetState(vehicleController::Crash);
  car->SetState(vehicleController::Dead);
  car->skidSoundVol = 1;
  vw.frames(1);  // Run routine ends, Dead routine starts
  EXPECT_EQ(wheelMaterial(*car), tyres);
  EXPECT_NEAR(car->skidSoundVol, 0.9f, 1e-6);  // only the physics tick's StopSkid
  vw.frames(1);  // the Dead routine's StopSkid adds to the physics tick's
  EXPECT_NEAR(car->skidSoundVol, 0.7f, 1e-6);

  // Crash then Run in one frame: the Run entry runs, the crash entry does not.
  car->energy = 3;
  car->SetState(vehicleController::Crash);
  car->SetState(vehicleController::Run);
  vw.frames(1);
  EXPECT_EQ(car->energy, car->maxEnergy);
  EXPECT_EQ(wheelMaterial(*car), tyres);
}

TEST_F(VehicleStateTest, CrashEntryThenDeadAfterCrashStopTime) {
  enter(vehicleController::Run);
  car->crashStopTime = 0.11f;
  car->energy = 1;
  car->rbody->setAngularVelocity({0, 0.5f, 0});
  hitTraffic();
  EXPECT_EQ(car->currentState, vehicleController::Crash);
  vw.frames(1);  // Crash routine entry
  EXPECT_EQ(wheelMaterial(*car), car->crashCarMat);
  for (int i = 1; i < 5; ++i) {
    vw.frames(1);
    EXPECT_EQ(car->currentState, vehicleController::Crash) << "frame " << i;
  }
  vw.frames(1);  // state time 0.12 > 0.11
  EXPECT_EQ(car->currentState, vehicleController::Dead);
}

TEST_F(VehicleStateTest, CrashEntrySpinsTheBodyTenTimesFaster) {
  enter(vehicleController::Run);
  car->SetState(vehicleController::Crash);
  float before = 0;
  // Read the spin just before the routine phase: in the frame tick.
  struct Probe : Comp<Probe> {
    vehicleController* car;
    float* out;
    void tick() override { *out = car->rbody->angularVelocity().y; }
  };
  auto* p = vw.w().createObject("probe")->addComponent<Probe>();
  p->car = car;
  p->out = &before;
  car->rbody->setAngularVelocity({0, 0.3f, 0});
  vw.frames(1);
  EXPECT_NE(before, 0.0f);
  EXPECT_NEAR(car->rbody->angularVelocity().y, before * 10.0f, 1e-4f);
}

TEST_F(VehicleStateTest, CrashStopTimeZeroEntersDeadAtTheFirstResumption) {
  enter(vehicleController::Run);
  car->crashStopTime = 0;
  car->energy = 1;
  hitTraffic();
  vw.frames(1);  // entry actions
  EXPECT_EQ(car->currentState, vehicleController::Crash);
  EXPECT_EQ(wheelMaterial(*car), car->crashCarMat);
  vw.frames(1);  // first resumption
  EXPECT_EQ(car->currentState, vehicleController::Dead);
}

TEST_F(VehicleStateTest, SaveMeRevivesIntoRunWithFullEnergyAndTyres) {
  enter(vehicleController::Run);
  car->crashStopTime = 0;
  car->energy = 1;
  car->maxEnergy = 42;
  hitTraffic();
  vw.frames(3);
  ASSERT_EQ(car->currentState, vehicleController::Dead);
  car->rbody->setVelocity({3, -2, 9});
  car->rbody->setAngularVelocity({1, 2, 3});
  car->SaveMe();
  EXPECT_EQ(car->rbody->velocity(), Vec3::zero());
  EXPECT_EQ(car->rbody->angularVelocity(), Vec3::zero());
  EXPECT_EQ(wheelMaterial(*car), car->tirePhysicsMat);
  EXPECT_EQ(car->currentState, vehicleController::Run);
  EXPECT_EQ(car->stateTime, 0);
  vw.frames(1);
  EXPECT_EQ(car->energy, 42);  // the Run routine runs again
  // And the car can crash again.
  car->energy = 1;
  hitTraffic();
  EXPECT_EQ(car->currentState, vehicleController::Crash);
}

TEST_F(VehicleStateTest, ExplosionHasNoRoutineAndTheDriverGoesOn) {
  enter(vehicleController::Explosion);
  vw.frames(3);
  EXPECT_EQ(car->currentState, vehicleController::Explosion);
  car->energy = 1;
  enter(vehicleController::Run);
  EXPECT_EQ(car->energy, car->maxEnergy);
}

TEST_F(VehicleStateTest, StateTimeAndSpeedUpTimeRunOnScaledTime) {
  car->speedUpTime = 0;
  car->SetState(vehicleController::Ready);
  vw.frames(10);
  EXPECT_NEAR(car->stateTime, 0.2f, 1e-5);
  EXPECT_NEAR(car->speedUpTime, 0.2f, 1e-5);
  vw.w().time().setTimeScale(0);
  vw.frames(10);
  EXPECT_NEAR(car->stateTime, 0.2f, 1e-5);
  vw.w().time().setTimeScale(0.5f);
  vw.frames(10);
  EXPECT_NEAR(car->stateTime, 0.3f, 1e-5);
}

TEST_F(VehicleStateTest, PauseSilencesBothLoopsUntilTheNextPhysicsTick) {
  enter(vehicleController::Run);
  car->rbody->setVelocity({0, 0, 25});
  car->skidSoundVol = 0.5f;
  vw.frames(1);
  ASSERT_GT(car->accelSound->volume(), 0);
  car->Pause();
  EXPECT_EQ(car->skidSound->volume(), 0);
  EXPECT_EQ(car->accelSound->volume(), 0);
  vw.frames(1);
  EXPECT_GT(car->accelSound->volume(), 0);
}

TEST(VehicleStartTest, StartClearsInputsSetsTheContactOffsetAndAnchorsThePointer) {
  VehicleWorld vw;
  vw.w().input().setPointer(false, {321, 654});
  vehicleController* car = vw.car({0, 5, 0});
  car->inputX = 7;
  car->zVel = 3;
  vw.frames(1);
  EXPECT_EQ(car->inputX, 0);
  EXPECT_EQ(car->mousePos, (Vec3{321, 654, 0}));
  EXPECT_FLOAT_EQ(vw.physics.defaultContactOffset(), 0.001f);
  EXPECT_EQ(car->skidVolume, 0.6f);
  EXPECT_EQ(car->accelVolume, 0.4f);
}

TEST(VehicleGroundContactTest, CountsWheelsAndTimesAirAndInstability) {
  VehicleWorld vw;
  vehicleController* car = vw.car({0, 50, 0});
  vw.frames(1);
  struct Case {
    bool lb, lf, rb, rf;
    int tires, front, back;
  };
  const Case cases[] = {{false, false, false, false, 0, 0, 0}, {true, false, false, false, 1, 0, 1},
                        {false, true, false, true, 2, 2, 0},   {true, true, true, false, 3, 1, 2},
                        {true, true, true, true, 4, 2, 2}};
  for (const Case& c : cases) {
    car->airTime = car->unstableTime = 1;
    car->touchLB = c.lb;
    car->touchLF = c.lf;
    car->touchRB = c.rb;
    car->touchRF = c.rf;
    vw.frames(1);
    EXPECT_EQ(car->tiresOnGround, c.tires);
    EXPECT_EQ(car->FtiresOnGround, c.front);
    EXPECT_EQ(car->BtiresOnGround, c.back);
    EXPECT_FLOAT_EQ(car->airTime, c.tires > 0 ? 0.0f : 1.02f);
    EXPECT_FLOAT_EQ(car->unstableTime, c.tires == 4 ? 0.0f : 1.02f);
  }
}
