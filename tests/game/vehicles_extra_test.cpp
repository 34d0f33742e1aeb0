// The two stand-alone vehicles: ToyCar on wheel colliders and Car on raw
// forces, both on real Bullet physics.
#include <gtest/gtest.h>

#include <cmath>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/physics/WheelCollider.h"
#include "support/GameFixture.h"
#include "vehicles_extra/Car.h"
#include "vehicles_extra/ToyCar.h"

namespace bv {
namespace {

// The wheels sit at y 0.8, and with 0.3 of suspension and a 0.35 radius they reach down to about
// 0.15, just above the ground. The car therefore drops a little before its springs carry it, so a
// test that measures motion has to let it settle first.
struct ToyScene {
  test::GameWorld g;
  ToyCar* toy = nullptr;
  Rigidbody* rb = nullptr;
  WheelCollider* wheels[4] = {};  // front left, front right, rear left, rear right

  ToyScene() {
    World& w = g.w();
    GameObject* ground = w.createObject("Ground");
    // The box is one unit high and centred at -0.5, which puts the driving surface exactly at y 0.
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->setSize({400, 1, 400});

    GameObject* car = w.createObject("Toy");
    car->transform().setPosition({0, 0.9f, 0});
    rb = car->addComponent<Rigidbody>();
    rb->setMass(200);
    car->addComponent<BoxCollider>()->setSize({1.6f, 0.4f, 3});
    // The order must match the `wheels` array and the wiring below: the front pair at +z comes
    // first. The tests rely on it when they treat index 0 and 1 as steering and 2 and 3 as driven.
    const Vec3 at[4] = {{-0.8f, -0.1f, 1.1f}, {0.8f, -0.1f, 1.1f}, {-0.8f, -0.1f, -1.1f}, {0.8f, -0.1f, -1.1f}};
    for (int i = 0; i < 4; ++i) {
      GameObject* o = w.createObject("Wheel" + std::to_string(i), &car->transform());
      o->transform().setLocalPosition(at[i]);
      wheels[i] = o->addComponent<WheelCollider>();
      wheels[i]->radius = 0.35f;
      wheels[i]->suspensionDistance = 0.3f;
      wheels[i]->spring = 20000;
      wheels[i]->damper = 2000;
    }
    toy = car->addComponent<ToyCar>();
    toy->FrontLeft = wheels[0];
    toy->FrontRight = wheels[1];
    toy->RearLeft = wheels[2];
    toy->RearRight = wheels[3];
  }
  // The SDK clock and the world advance by the same dt, so code reading either one sees the same
  // elapsed time.
  void frame(float dt) {
    g.sdk->advance(dt);
    g.w().frame(dt);
  }
  // The values stay set until the next call, so one call can cover many frames.
  void input(float h, float v, bool space) {
    g.w().input().setAxes(h, v);
    g.w().input().setKey(Key::Space, space);
  }
};

TEST(ToyCar, StartLowersTheCentreOfMass) {
  ToyScene s;
  s.frame(1.0f / 60);
  const Vec3 com = s.rb->centerOfMass();
  EXPECT_FLOAT_EQ(com.x, 0.0f);
  EXPECT_FLOAT_EQ(com.y, -0.5f);
  EXPECT_FLOAT_EQ(com.z, 0.3f);
}

TEST(ToyCar, ForwardOnTheAxisGivesANegativeTorqueScaledByTheFrameTime) {
  struct Case {
    float dt, vertical, horizontal;
  };
  // Worked through: full axis at 1/60 s gives 150 / 60 * -250 = -625, and 1/30 s doubles it to
  // -1250. The last case turns the axis round to -0.5 and so expects +312.5, with steering at -25.
  for (const Case c : {Case{1.0f / 60, 1, 0}, Case{1.0f / 30, 1, 0.5f}, Case{1.0f / 60, -0.5f, -1}}) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " vertical " << c.vertical << " horizontal " << c.horizontal);
    ToyScene s;
    s.input(c.horizontal, c.vertical, false);
    s.frame(c.dt);
    const float power = c.vertical * 150 * c.dt * -250;
    EXPECT_FLOAT_EQ(s.toy->power, power);
    EXPECT_FLOAT_EQ(s.toy->steer, c.horizontal * 25);
    EXPECT_EQ(s.toy->brake, 0.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.wheels[i]->brakeTorque(), 0.0f) << i;
      EXPECT_FLOAT_EQ(s.wheels[i]->motorTorque(), i >= 2 ? power : 0.0f) << "only the rear wheels drive";
      EXPECT_FLOAT_EQ(s.wheels[i]->steerAngle(), i < 2 ? c.horizontal * 25 : 0.0f) << "only the front wheels steer";
    }
  }
}

TEST(ToyCar, BrakingAppliesNoMotorTorqueWhateverTheAxisSays) {
  ToyScene s;
  s.input(0, 1, true);
  s.frame(1.0f / 60);
  EXPECT_FLOAT_EQ(s.toy->brake, 200 * 0.1f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(s.wheels[i]->brakeTorque(), 20.0f) << i;
    EXPECT_EQ(s.wheels[i]->motorTorque(), 0.0f) << i;
  }
  // The same scene carries on, so this frame has to clear the old brake torque from every wheel
  // and bring back the rear drive. A value left over from the braking frame would show here.
  s.input(0, 1, false);
  s.frame(1.0f / 60);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.wheels[i]->brakeTorque(), 0.0f) << "released: " << i;
  EXPECT_LT(s.wheels[2]->motorTorque(), 0.0f);
}

TEST(ToyCar, PushingTheAxisForwardDrivesItBackwardsAndBrakingStopsThePush) {
  ToyScene driving, braking;
  // Both scenes get identical steps up to the brake, which makes `driving` the control for
  // `braking`.
  for (ToyScene* s : {&driving, &braking}) {
    s->toy->brakeRatio = 5;  // a brake that can hold the spinning wheels
    for (int i = 0; i < 60; ++i) s->frame(1.0f / 60);  // settle on the springs
    s->input(0, 1, false);
    for (int i = 0; i < 90; ++i) s->frame(1.0f / 60);
  }
  const float v = driving.rb->velocity().z;
  EXPECT_LT(v, -0.5f) << "the torque's sign drives toward -z";
  EXPECT_LT(driving.rb->position().z, -0.2f);
  // Exact equality is intended: the same inputs from the same start must step to the same bits, or
  // the later comparison would prove nothing.
  EXPECT_EQ(braking.rb->velocity().z, v) << "the two runs are the same so far";

  // Only `braking` gets new input; `driving` keeps its forward axis and goes on gaining speed
  // toward -z for another 1.5 seconds.
  braking.input(0, 1, true);
  for (ToyScene* s : {&driving, &braking})
    for (int i = 0; i < 90; ++i) s->frame(1.0f / 60);
  // Both velocities may be negative, so the greater one is the slower backward roll.
  EXPECT_GT(braking.rb->velocity().z, driving.rb->velocity().z + 1.0f)
      << "braking, the axis no longer pushes and the wheels are held";
}

// With no gravity, ground or angular drag, the keys are the only thing that moves the body, and a
// key that does nothing leaves a clean zero.
struct CarScene {
  test::GameWorld g;
  Car* car = nullptr;
  Rigidbody* rb = nullptr;
  CarScene() {
    GameObject* o = g.w().createObject("Car");
    rb = o->addComponent<Rigidbody>();
    rb->setUseGravity(false);
    rb->setAngularDrag(0);
    o->addComponent<BoxCollider>();
    car = o->addComponent<Car>();
    car->torque = 2;
    car->accel = 10;
    car->breakPow = 4;
  }
  // Holds the keys for half a second and reports angular velocity y and velocity z.
  std::pair<float, float> hold(std::initializer_list<Key> keys) {
    // The keys are never released, so a scene serves one combination and each case builds a new
    // one.
    for (Key k : keys) g.w().input().setKey(k, true);
    g.frames(30);
    return {rb->angularVelocity().y, rb->velocity().z};
  }
};

TEST(Car, KeysTurnAndPushWithTheFirstKeyWinning) {
  struct Case {
    const char* name;
    std::initializer_list<Key> keys;
    int turn, push;  // signs of angular velocity y and velocity z
  };
  const Case cases[] = {
      {"left", {Key::Left}, -1, 0},  {"right", {Key::Right}, 1, 0},
      {"Z", {Key::Z}, 0, -1},        {"X", {Key::X}, 0, 1},
      {"left and right", {Key::Left, Key::Right}, -1, 0},
      {"Z and X", {Key::Z, Key::X}, 0, -1},
  };
  // Values under 1e-4 count as zero, so rounding in the physics step is not read as a turn or a
  // push.
  auto sign = [](float v) { return std::fabs(v) < 1e-4f ? 0 : (v < 0 ? -1 : 1); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarScene s;
    const auto [turn, push] = s.hold(c.keys);
    EXPECT_EQ(sign(turn), c.turn);
    EXPECT_EQ(sign(push), c.push);
  }
  // Both held is exactly the first key alone.
  EXPECT_EQ(CarScene().hold({Key::Left, Key::Right}), CarScene().hold({Key::Left}));
  // Each side is a fresh scene, so even a small contribution from the second key would break the
  // equality.
  EXPECT_EQ(CarScene().hold({Key::Z, Key::X}), CarScene().hold({Key::Z}));
}

TEST(Car, ForcesAreAlongTheBodysOwnAxis) {
  CarScene s;
  s.rb->gameObject()->transform().setRotation(Quat::euler({0, 90, 0}));  // own +z is world +x
  s.g.frames(5);  // the body takes the new pose at its next physics step
  s.hold({Key::Z});
  // Z pushes along the body's own -z, which after the turn is world -x. A force applied along the
  // world axes would show up in z instead.
  EXPECT_LT(s.rb->velocity().x, -0.1f);
  EXPECT_NEAR(s.rb->velocity().z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace bv
