// Wheels: suspension, motor, brake, steering and the reported state.
#include <array>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

// A 200 kg box car with four wheels, resting on a ground box.
struct Car {
  std::unique_ptr<IPhysics> p = newWorld();
  BodyId body = 0;
  std::array<WheelId, 4> wheels{};  // left front, right front, left back, right back
  static constexpr float kRadius = 0.35f;

  Car() {
    addGround(*p, 0, 400);
    body = p->createBody(bodyAt({0, 0.9f, 0}, 200));
    p->createCollider(boxDesc(body, {1.6f, 0.4f, 3}));
    const Vec3 at[4] = {{-0.8f, -0.1f, 1.1f}, {0.8f, -0.1f, 1.1f}, {-0.8f, -0.1f, -1.1f}, {0.8f, -0.1f, -1.1f}};
    for (int i = 0; i < 4; ++i) {
      WheelDesc w;
      w.body = body;
      w.position = at[i];
      w.radius = kRadius;
      w.suspensionDistance = 0.3f;
      w.spring = 20000;
      w.damper = 2000;
      wheels[i] = p->createWheel(w);
    }
    run(*p, 100);  // settle on the springs
  }
  void input(float steer, float motor, float brake) {
    for (int i = 0; i < 4; ++i) p->setWheelInput(wheels[i], i < 2 ? steer : 0, i >= 2 ? motor : 0, brake);
  }
  float speed() const { return p->velocity(body).z; }
};

TEST(PhysicsWheels, SuspensionCarriesTheBodyAtItsTarget) {
  Car car;
  for (WheelId w : car.wheels) {
    WheelState s = car.p->wheelState(w);
    EXPECT_TRUE(s.grounded);
    EXPECT_NE(s.groundCollider, 0u);
    // Resting at the target: half the travel compressed, wheel on the ground.
    EXPECT_NEAR(s.position.y, Car::kRadius, 0.03f);
  }
  // Mount at -0.1, travel 0.3, target 0.5, radius 0.35: body at 0.35 + 0.15 + 0.1.
  EXPECT_NEAR(car.p->bodyPosition(car.body).y, 0.6f, 0.03f);
  EXPECT_LT(car.p->velocity(car.body).length(), 0.05f);
}

TEST(PhysicsWheels, MotorDrivesForwardAndBrakeStops) {
  Car driven, coasting;
  for (Car* c : {&driven, &coasting}) {
    c->input(0, 300, 0);
    run(*c->p, 100);
  }
  EXPECT_GT(driven.speed(), 2.0f);
  EXPECT_GT(driven.p->bodyPosition(driven.body).z, 2.0f);
  EXPECT_NEAR(std::fabs(driven.p->velocity(driven.body).x), 0, 0.05f);
  float v = driven.speed();
  // Rolling without slipping: rpm = v / (2 pi r) * 60.
  EXPECT_NEAR(driven.p->wheelState(driven.wheels[0]).rpm, v / (2 * kPi * Car::kRadius) * 60, 5.0f);

  // Braking hard, the tyres' grip (about 1 g) stops the car in v / g.
  driven.input(0, 0, 600);
  coasting.input(0, 0, 0);
  int steps = static_cast<int>(v / 9.81f / kDt) + 40;  // and the pitch rebound
  run(*driven.p, steps);
  run(*coasting.p, steps);
  EXPECT_LT(std::fabs(driven.speed()), 0.05f);
  EXPECT_GT(coasting.speed(), v * 0.8f);
  // Backwards torque drives backwards.
  driven.input(0, -300, 0);
  run(*driven.p, 60);
  EXPECT_LT(driven.speed(), -0.5f);
}

TEST(PhysicsWheels, SteeringTurnsTowardPositiveX) {
  Car car;
  car.input(20, 300, 0);
  run(*car.p, 150);
  EXPECT_GT(car.p->bodyPosition(car.body).x, 0.5f);
  // The front wheel's axle is turned 20 degrees from the body's, whatever
  // the wheel's spin about it.
  Quat wheelRot = car.p->wheelState(car.wheels[0]).rotation;
  Quat bodyRot = car.p->bodyRotation(car.body);
  EXPECT_NEAR(angleBetween(wheelRot * Vec3::right(), bodyRot.right()), 20, 1.0f);
  EXPECT_LT(std::fabs(dot(wheelRot * Vec3::right(), bodyRot.up())), 0.02f);
}

TEST(PhysicsWheels, WheelOffTheGroundHangs) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({0, 10, 0}, 50));
  p->setUseGravity(b, false);
  WheelDesc w;
  w.body = b;
  w.position = {0, -0.5f, 0};
  w.suspensionDistance = 0.3f;
  w.radius = 0.4f;
  WheelId id = p->createWheel(w);
  p->setWheelInput(id, 0, 20, 0);
  run(*p, 10);
  WheelState s = p->wheelState(id);
  EXPECT_FALSE(s.grounded);
  EXPECT_EQ(s.groundCollider, 0u);
  EXPECT_VEC_NEAR(s.position, Vec3(0, 9.2f, 0), 1e-4f);
  EXPECT_GT(s.rpm, 0);  // spins up freely
  EXPECT_EQ(p->velocity(b), Vec3());
}

}  // namespace
}  // namespace bv::test
