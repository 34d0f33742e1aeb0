// The chase rigs: CarFollow and SmoothFollow advanced by the car's physics
// tick in every state, and the stand-alone cam.
#include <gtest/gtest.h>

#include "core/render/Camera.h"
#include "vehicle/CarFollow.h"
#include "vehicle/SmoothFollow.h"
#include "vehicle/cam.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

float yaw(const Transform& t) { return t.eulerAngles().y; }

struct VehicleCameraTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  CarFollow* pivot = nullptr;
  SmoothFollow* chase = nullptr;
  Vec3 carInTick, pivotInTick;

  void SetUp() override {
    car = vw.car({0, 3, 0});
    pivot = vw.w().createObject("pivot")->addComponent<CarFollow>();
    pivot->distance = 2;
    pivot->forwardVector = {0, 0, 5};  // used normalised
    pivot->addPos = {0, 1, 0};
    pivot->interpValue = 1;
    chase = vw.w().createObject("camera")->addComponent<SmoothFollow>();
    chase->target = pivot->gameObject();
    chase->rotationDamping = 3;
    chase->heightDamping = 2;
    car->carFollow = pivot;
    car->smoothFollow = chase;
    auto* probe = vw.w().createObject("probe")->addComponent<AfterPhysicsTick>();
    probe->fn = [this] {
      carInTick = car->transform().position();
      pivotInTick = pivot->transform().position();
    };
  }
};

}  // namespace

TEST_F(VehicleCameraTest, CarFollowJumpsToTheCarOnStartAndTrailsItInEveryState) {
  vw.frames(1);
  for (auto s : {vehicleController::Ready, vehicleController::Run, vehicleController::Crash, vehicleController::Dead}) {
    SCOPED_TRACE(static_cast<int>(s));
    car->SetState(s);
    vw.frames(2);
    // Advanced after the car took its physics body's pose, in the same tick.
    expectVec(pivotInTick, carInTick + Vec3{0, 1, 2});
  }
  EXPECT_EQ(pivot->playerCar.get(), car->gameObject());
}

TEST_F(VehicleCameraTest, InterpValueZeroLeavesThePivotAndHalfGoesHalfWay) {
  vw.frames(1);
  pivot->interpValue = 0;
  Vec3 before = pivot->transform().position();
  vw.frames(5);
  EXPECT_EQ(pivot->transform().position(), before);
  pivot->interpValue = 0.5f;
  pivot->transform().setPosition({0, 0, -10});
  vw.frames(1);
  expectVec(pivotInTick, lerp(Vec3{0, 0, -10}, carInTick + Vec3{0, 1, 2}, 0.5f));
  pivot->interpValue = 7;  // clamped to 1
  vw.frames(1);
  expectVec(pivotInTick, carInTick + Vec3{0, 1, 2});
}

TEST(VehicleCarFollowStartTest, StartFindsTheScenesCarAndJumpsToIt) {
  VehicleWorld vw;
  vehicleController* car = vw.car({4, 2, 7});
  auto* pivot = vw.w().createObject("pivot")->addComponent<CarFollow>();
  vw.frames(1);
  EXPECT_EQ(pivot->playerCar.get(), car->gameObject());
  EXPECT_NEAR(pivot->transform().position().x, 4, 1e-4);
  EXPECT_NEAR(pivot->transform().position().z, 7, 1e-4);
}

TEST(VehicleSmoothFollowTest, StaysBehindAlongItsYawAndTurnsAlongTheShorterArc) {
  VehicleWorld vw;
  GameObject* target = vw.w().createObject("target");
  target->transform().setPosition({5, 1, 20});
  auto* cam = vw.w().createObject("camera")->addComponent<SmoothFollow>();
  cam->target = target;
  cam->distance = 10;
  cam->height = 5;
  cam->transform().setPosition({0, 0, 0});
  cam->transform().setRotation(Quat::euler(0, 10, 0));

  // No damping: the yaw stays, the camera still sits `distance` behind along it.
  target->transform().setRotation(Quat::euler(0, 90, 0));
  cam->rotationDamping = 0;
  cam->heightDamping = 0;
  cam->UpdateFollow();
  Vec3 p = cam->transform().position();
  Vec3 flat = Vec3{5, 0, 20} - Vec3{p.x, 0, p.z};
  EXPECT_NEAR(flat.length(), 10, 1e-4);
  EXPECT_NEAR(yaw(cam->transform()), 10, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-5);  // height not followed either

  // Target yaw 350, camera yaw 10: through 0, not through 180.
  target->transform().setRotation(Quat::euler(0, 350, 0));
  // Outside a physics step the step time h is the last frame's: half way in one update.
  vw.frames(1);
  cam->rotationDamping = 0.5f / vw.w().time().deltaTime();
  cam->transform().setRotation(Quat::euler(0, 10, 0));
  cam->UpdateFollow();
  EXPECT_NEAR(deltaAngle(yaw(cam->transform()), 0), 0, 1e-2);

  // Height follows by heightDamping x h, clamped.
  cam->heightDamping = 0.25f / vw.w().time().deltaTime();
  Vec3 before = cam->transform().position();
  cam->UpdateFollow();
  EXPECT_NEAR(cam->transform().position().y, before.y + (6 - before.y) * 0.25f, 1e-4);
  // It looks at the target.
  Vec3 toTarget = (target->transform().position() - cam->transform().position()).normalized();
  expectVec(cam->transform().forward(), toTarget, 1e-4f);
  // With no target it does nothing.
  cam->target.reset();
  before = cam->transform().position();
  cam->UpdateFollow();
  EXPECT_EQ(cam->transform().position(), before);
}

TEST(VehicleCamTest, FieldOfViewWidensWithForwardSpeedWithinItsBounds) {
  VehicleWorld vw;
  vehicleController* car = vw.car({0, 30, 0});
  GameObject* o = vw.w().createObject("cam");
  o->addComponent<Camera>()->setFieldOfView(60);
  auto* c = o->addComponent<cam>();
  c->carObj = car->gameObject();
  c->FieldOfViewEffect = 1;
  vw.frames(1);
  EXPECT_EQ(vw.w().time().targetFrameRate(), 60);
  Camera* camera = o->getComponent<Camera>();
  struct Case {
    float zVel, fov;
  };
  for (Case k : {Case{200, 150}, Case{-5, 60}, Case{30, 90}, Case{500, 150}}) {
    car->zVel = k.zVel;  // outside Run the car keeps it
    vw.frames(1);
    EXPECT_FLOAT_EQ(camera->fieldOfView(), k.fov) << k.zVel;
  }
}

TEST(VehicleCamTest, FollowsTheCarFromItsPhysicsTickAndLooksAtThePhysicsBody) {
  VehicleWorld vw;
  vw.physics.setGravity(Vec3::zero());
  vehicleController* car = vw.car({0, 0, 0});
  GameObject* o = vw.w().createObject("cam");
  o->addComponent<Camera>();
  auto* c = o->addComponent<cam>();
  c->carObj = car->gameObject();
  c->lookAtOffset = {0, 1, 0};
  vw.frames(2);
  car->physicsBody->transform().setRotation(Quat::euler(0, 90, 0));  // facing +x
  o->transform().setPosition({0, 0, 0});
  c->followSpeed = 10;  // 10 x 0.02: a fifth of the way per step
  vw.frames(1);
  // The car's object took the body's pose in its own physics tick, before the cam's.
  const Transform& ct = car->transform();
  Vec3 goal = ct.position() + ct.forward() * -5 + ct.up() * 2;
  EXPECT_NEAR(ct.forward().x, 1, 1e-4);
  expectVec(o->transform().position(), goal * 0.2f, 1e-4f);
  Vec3 look = car->physicsBody->transform().position() + Vec3{0, 1, 0};
  expectVec(o->transform().forward(), (look - o->transform().position()).normalized(), 2e-3f);
  // In world axes the offset ignores the car's turn.
  c->useCarRotation = false;
  for (int i = 0; i < 200; ++i) vw.frames(1);
  expectVec(o->transform().position(), car->transform().position() + Vec3{0, 2, -5}, 1e-2f);
}
