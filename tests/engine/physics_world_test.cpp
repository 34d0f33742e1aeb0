// The world step: fixed steps, repeatability, gravity, drag and forces.
#include <cstring>
#include <vector>

#include "physics_fixtures.h"

namespace bv::test {
namespace {

TEST(PhysicsWorld, DefaultGravityAndOneStepOfFreeFall) {
  auto p = newWorld();
  EXPECT_EQ(p->gravity(), Vec3(0, -9.81f, 0));
  Made m = addSphere(*p, {0, 10, 0});
  p->step(kDt);
  // Exactly one step of dt: v = g dt, x = v dt (semi-implicit Euler).
  EXPECT_FLOAT_EQ(p->velocity(m.body).y, -9.81f * kDt);
  EXPECT_NEAR(p->bodyPosition(m.body).y, 10 - 9.81f * kDt * kDt, 1e-5f);
  p->step(0.05f);
  EXPECT_NEAR(p->velocity(m.body).y, -9.81f * (kDt + 0.05f), 1e-5f);
}

TEST(PhysicsWorld, GravityPerBodyAndWorldGravity) {
  auto p = newWorld();
  Made on = addSphere(*p, {0, 10, 0});
  Made off = addSphere(*p, {5, 10, 0});
  p->setUseGravity(off.body, false);
  run(*p, 10);
  EXPECT_LT(p->bodyPosition(on.body).y, 9.9f);
  EXPECT_EQ(p->bodyPosition(off.body).y, 10.0f);
  EXPECT_EQ(p->velocity(off.body), Vec3());

  p->setGravity({2, 0, 0});
  EXPECT_EQ(p->gravity(), Vec3(2, 0, 0));
  Vec3 v0 = p->velocity(on.body);
  p->step(kDt);
  EXPECT_NEAR(p->velocity(on.body).x - v0.x, 2 * kDt, 1e-6f);
  EXPECT_NEAR(p->velocity(on.body).y, v0.y, 1e-6f);
}

// v <- v / (1 + drag dt) each step, angular alike; with gravity the pull
// comes first: v <- (v + g dt) / (1 + drag dt).
TEST(PhysicsWorld, DragDividesVelocityEachStep) {
  auto p = newWorld();
  Made m = addSphere(*p, {0, 50, 0});
  p->setUseGravity(m.body, false);
  p->setDrag(m.body, 2.0f);
  p->setAngularDrag(m.body, 0.5f);
  p->setVelocity(m.body, {10, 0, 0});
  p->setAngularVelocity(m.body, {0, 3, 0});
  float v = 10, w = 3;
  for (int i = 0; i < 50; ++i) {
    p->step(kDt);
    v /= 1 + 2.0f * kDt;
    w /= 1 + 0.5f * kDt;
  }
  EXPECT_NEAR(p->velocity(m.body).x, v, 1e-4f);
  EXPECT_NEAR(p->angularVelocity(m.body).y, w, 1e-4f);

  Made f = addSphere(*p, {10, 50, 0});
  p->setDrag(f.body, 1.0f);
  float vy = 0;
  for (int i = 0; i < 100; ++i) {
    p->step(kDt);
    vy = (vy - 9.81f * kDt) / (1 + 1.0f * kDt);
  }
  EXPECT_NEAR(p->velocity(f.body).y, vy, 1e-3f);
}

struct ForceCase {
  const char* name;
  ForceMode mode;
  bool continuous;
  float dvPerUnit;  // velocity change per unit of force, mass 2, dt 0.02
};

// A unit sphere (radius 0.5, mass 2): I = 0.4 m r^2 = 0.2.
TEST(PhysicsWorld, ForceModes) {
  const ForceCase cases[] = {
      {"Force", ForceMode::Force, true, kDt / 2},
      {"Acceleration", ForceMode::Acceleration, true, kDt},
      {"Impulse", ForceMode::Impulse, false, 0.5f},
      {"VelocityChange", ForceMode::VelocityChange, false, 1.0f},
  };
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = newWorld();
    Made m = addSphere(*p, {0, 50, 0}, 0.5f, 2.0f);
    p->setUseGravity(m.body, false);
    p->addForce(m.body, {3, 0, 0}, c.mode);
    p->addForce(m.body, {1, 0, 0}, c.mode);  // forces of one step add up
    // Instant modes act at once, continuous ones in the step.
    EXPECT_NEAR(p->velocity(m.body).x, c.continuous ? 0 : 4 * c.dvPerUnit, 1e-6f);
    p->step(kDt);
    EXPECT_NEAR(p->velocity(m.body).x, 4 * c.dvPerUnit, 1e-6f);
    p->step(kDt);  // nothing carries over to the next step
    EXPECT_NEAR(p->velocity(m.body).x, 4 * c.dvPerUnit, 1e-6f);

    p->addTorque(m.body, {0, 1, 0}, c.mode);
    p->step(kDt);
    float inertia = 0.4f * 2 * 0.25f;
    float expected = c.mode == ForceMode::Force           ? kDt / inertia
                     : c.mode == ForceMode::Acceleration  ? kDt
                     : c.mode == ForceMode::Impulse       ? 1 / inertia
                                                          : 1.0f;
    EXPECT_NEAR(p->angularVelocity(m.body).y, expected, 1e-4f);
  }
}

TEST(PhysicsWorld, ForceAtPositionTurnsTheBody) {
  auto p = newWorld();
  Made m = addSphere(*p, {0, 50, 0}, 0.5f, 2.0f);
  p->setUseGravity(m.body, false);
  // 1 N along +z at 1 m to the +x side: torque r x F = (0, -1, 0).
  p->addForceAtPosition(m.body, {0, 0, 1}, {1, 50, 0});
  p->step(kDt);
  EXPECT_NEAR(p->velocity(m.body).z, kDt / 2, 1e-6f);
  EXPECT_NEAR(p->angularVelocity(m.body).y, -kDt / 0.2f, 1e-5f);
}

// Eighty bodies piling onto a ground, in two fresh worlds: every pose,
// velocity and event stays bit-identical.
struct Snapshot {
  std::vector<float> values;
  std::vector<uint32_t> events;
};

Snapshot runPile(int steps) {
  auto p = newWorld();
  addGround(*p);
  std::vector<BodyId> bodies;
  for (int i = 0; i < 80; ++i) {
    Vec3 pos{float(i % 5) * 0.9f - 2, 1.0f + float(i / 5) * 1.1f, float(i % 3) * 0.7f - 0.7f};
    Made m = i % 2 ? addSphere(*p, pos, 0.45f, 1 + i % 4) : addBox(*p, pos, {0.8f, 0.8f, 0.8f}, 2, Quat::euler(i * 7.0f, i * 11.0f, 0));
    p->setVelocity(m.body, {float(i % 7) - 3, 0, float(i % 5) - 2});
    bodies.push_back(m.body);
  }
  Snapshot s;
  for (int k = 0; k < steps; ++k) {
    p->step(kDt);
    for (const ContactEvent& e : p->contacts()) {
      s.events.push_back(e.a);
      s.events.push_back(e.b);
    }
  }
  for (BodyId b : bodies) {
    Vec3 x = p->bodyPosition(b), v = p->velocity(b), w = p->angularVelocity(b);
    Quat q = p->bodyRotation(b);
    for (float f : {x.x, x.y, x.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z}) s.values.push_back(f);
  }
  return s;
}

TEST(PhysicsWorld, TwoWorldsStayBitIdentical) {
  Snapshot a = runPile(1000), b = runPile(1000);
  ASSERT_EQ(a.values.size(), b.values.size());
  EXPECT_EQ(0, std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)));
  EXPECT_EQ(a.events, b.events);
  EXPECT_GT(a.events.size(), 80u);  // the bodies did collide
}

TEST(PhysicsWorld, BadInputLeavesStateAlone) {
  auto p = newWorld();
  Made m = addSphere(*p, {0, 5, 0});
  const float nan = std::nanf("");
  p->setBodyPose(m.body, {nan, 0, 0}, {});
  p->setVelocity(m.body, {0, nan, 0});
  p->addForce(m.body, {nan, 0, 0});
  p->setGravity({0, nan, 0});
  p->setMass(m.body, nan);
  p->step(nan);
  p->step(-1);
  p->step(0);
  EXPECT_EQ(p->bodyPosition(m.body), Vec3(0, 5, 0));
  EXPECT_EQ(p->velocity(m.body), Vec3());
  EXPECT_EQ(p->mass(m.body), 1.0f);
  run(*p, 5);
  EXPECT_TRUE(p->bodyPosition(m.body).isFinite());

  // Masses stay positive; a zero mass does not divide by zero.
  p->setMass(m.body, 0);
  EXPECT_GT(p->mass(m.body), 0);
  p->addForce(m.body, {1, 0, 0});
  run(*p, 2);
  EXPECT_TRUE(p->velocity(m.body).isFinite());
}

TEST(PhysicsWorld, UnknownIdsAreIgnored) {
  auto p = newWorld();
  for (uint32_t id : {0u, 77u}) {
    p->destroyBody(id);
    p->setBodyEnabled(id, false);
    p->setBodyPose(id, {1, 1, 1}, {});
    p->addForce(id, {1, 0, 0});
    p->addTorque(id, {1, 0, 0});
    p->setCenterOfMass(id, {0, 1, 0});
    p->sleep(id);
    p->wake(id);
    EXPECT_FALSE(p->isSleeping(id));
    EXPECT_EQ(p->bodyPosition(id), Vec3());
    EXPECT_EQ(p->mass(id), 0.0f);
    p->destroyCollider(id);
    p->setColliderEnabled(id, false);
    p->setColliderPose(id, {1, 0, 0}, {});
    p->attachCollider(id, 0, {}, {});
    p->setColliderLayer(id, 3);
    p->setColliderTrigger(id, true);
    EXPECT_EQ(p->colliderBody(id), 0u);
    p->destroyJoint(id);
    p->destroyWheel(id);
    p->setWheelInput(id, 10, 10, 10);
    EXPECT_FALSE(p->wheelState(id).grounded);
  }
  // Creating against a body that does not exist fails plainly.
  EXPECT_EQ(p->createCollider(boxDesc(77, {1, 1, 1})), 0u);
  EXPECT_EQ(p->createFixedJoint({77, 0}), 0u);
  WheelDesc w;
  w.body = 77;
  EXPECT_EQ(p->createWheel(w), 0u);
  EXPECT_EQ(p->bodyCount(), 0);
  EXPECT_EQ(p->colliderCount(), 0);
  p->step(kDt);
}

}  // namespace
}  // namespace bv::test
