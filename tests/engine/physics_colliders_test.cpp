// Colliders: compounds in the body's frame, static colliders, layers,
// enabling, materials, contact offset.
#include "physics_fixtures.h"

namespace bv::test {
namespace {

TEST(PhysicsColliders, PosesAreInTheBodysFrame) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({5, 5, 5}, 1, Quat::angleAxis(90, {0, 1, 0})));
  p->setUseGravity(b, false);
  ColliderDesc d = boxDesc(b, {1, 1, 1}, {2, 0, 0});
  d.center = {0, 0.5f, 0};
  d.scale = {2, 2, 2};
  ColliderId c = p->createCollider(d);
  // Local +x turns to world -z; the centre is scaled with the object.
  Bounds bb = p->colliderBounds(c);
  EXPECT_VEC_NEAR(bb.center, Vec3(5, 6, 3), 1e-5f);
  EXPECT_VEC_NEAR(bb.extents, Vec3(1, 1, 1), 1e-5f);
  p->setBodyPose(b, {0, 5, 0}, {});
  EXPECT_VEC_NEAR(p->colliderBounds(c).center, Vec3(2, 6, 0), 1e-5f);
  p->setColliderPose(c, {-2, 0, 0}, {});
  EXPECT_VEC_NEAR(p->colliderBounds(c).center, Vec3(-2, 6, 0), 1e-5f);
  auto hit = p->raycast({-2, 20, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 13, 1e-4f);
}

TEST(PhysicsColliders, ABodyTurnsWithTheInertiaOfWhereItsCollidersAreNow) {
  // Colliders moved within a body (several times before a step, as wheels
  // are) leave it turning exactly as a body built with them there.
  for (ForceMode mode : {ForceMode::Force, ForceMode::Impulse, ForceMode::Acceleration}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto p = newWorld();
    auto make = [&](Vec3 second) {
      BodyId b = p->createBody(bodyAt({0, 50, 0}, 2));
      p->setUseGravity(b, false);
      p->createCollider(boxDesc(b, {1, 1, 1}));
      ColliderId c = p->createCollider(boxDesc(b, {1, 1, 1}, second));
      return std::pair(b, c);
    };
    auto [moved, c] = make({0.5f, 0, 0});
    auto [built, unused] = make({0, 0, 4});
    (void)unused;
    for (float x : {1.0f, 2.0f, 3.0f}) p->setColliderPose(c, {x, 0, 0}, Quat::angleAxis(10 * x, {0, 1, 0}));
    p->setColliderPose(c, {0, 0, 4}, {});
    for (BodyId b : {moved, built}) p->addTorque(b, {3, 1, 2}, mode);
    p->step(kDt);
    EXPECT_VEC_NEAR(p->angularVelocity(moved), p->angularVelocity(built), 1e-5f);
    EXPECT_GT(p->angularVelocity(built).length(), 0.01f);
    // The move itself shows at once: bounds and rays need no step.
    p->setColliderPose(c, {0, 0, -4}, {});
    auto hit = p->raycast(p->bodyPosition(moved) + Vec3(0, 10, -4), {0, -1, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, c);
  }
}

TEST(PhysicsColliders, CollidersOfOneBodyNeverTouch) {
  auto p = newWorld();
  BodyId b = p->createBody(bodyAt({0, 5, 0}));
  p->setUseGravity(b, false);
  p->createCollider(boxDesc(b, {1, 1, 1}));
  p->createCollider(boxDesc(b, {1, 1, 1}, {0.3f, 0, 0}));
  ColliderDesc t = sphereDesc(b, 1);
  t.isTrigger = true;
  p->createCollider(t);
  for (int i = 0; i < 30; ++i) {
    p->step(kDt);
    EXPECT_TRUE(p->contacts().empty());
    EXPECT_TRUE(p->triggers().empty());
  }
  EXPECT_EQ(p->velocity(b), Vec3());
  EXPECT_EQ(p->bodyPosition(b), Vec3(0, 5, 0));
}

TEST(PhysicsColliders, StaticColliderMovedByItsPose) {
  auto p = newWorld();
  ColliderId ground = addGround(*p);
  Made m = addBox(*p, {0, 0.5f, 0});
  run(*p, 200);
  EXPECT_NEAR(p->bodyPosition(m.body).y, 0.5f, 0.02f);
  ASSERT_TRUE(p->isSleeping(m.body));
  // Moving the ground away wakes the resting box and lets it fall.
  p->setColliderPose(ground, {0, -0.5f, 200}, {});
  run(*p, 20);
  EXPECT_LT(p->bodyPosition(m.body).y, 0);
  // Moved under the falling box, it catches it, with a contact.
  p->setColliderPose(ground, {0, -10.5f, 0}, {});
  bool touched = false;
  for (int i = 0; i < 100; ++i) {
    p->step(kDt);
    for (const ContactEvent& e : p->contacts()) touched |= (e.a == ground || e.b == ground);
  }
  EXPECT_TRUE(touched);
  EXPECT_NEAR(p->bodyPosition(m.body).y, -9.5f, 0.05f);
}

TEST(PhysicsColliders, LayerMatrixPerCollider) {
  auto p = newWorld();
  addGround(*p, 0, 100, 2);
  EXPECT_TRUE(p->layerCollision(1, 2));
  p->setLayerCollision(1, 2, false);
  EXPECT_FALSE(p->layerCollision(2, 1));
  // A body whose lower collider is on layer 1 rests on its upper one.
  BodyId b = p->createBody(bodyAt({0, 3, 0}));
  p->createCollider(boxDesc(b, {1, 1, 1}, {0, -1, 0}, 1));
  p->createCollider(boxDesc(b, {1, 1, 1}, {0, 1, 0}, 0));
  Made through = addSphere(*p, {3, 1, 0});
  p->setColliderLayer(through.collider, 1);
  int contacts = 0;
  for (int i = 0; i < 150; ++i) {
    p->step(kDt);
    contacts += static_cast<int>(p->contacts().size());
  }
  EXPECT_NEAR(p->bodyPosition(b).y, -0.5f, 0.03f);
  EXPECT_LT(p->bodyPosition(through.body).y, -5);
  EXPECT_EQ(contacts, 1);
  // The matrix can be changed back at run time.
  p->setLayerCollision(1, 2, true);
  Made caught = addSphere(*p, {-3, 1, 0});
  p->setColliderLayer(caught.collider, 1);
  run(*p, 100);
  EXPECT_NEAR(p->bodyPosition(caught.body).y, 0.5f, 0.02f);
}

TEST(PhysicsColliders, DisabledColliderLetsTheBodyThrough) {
  auto p = newWorld();
  ColliderId ground = addGround(*p);
  Made m = addBox(*p, {0, 0.5f, 0});
  p->setColliderEnabled(ground, false);
  run(*p, 20);
  EXPECT_LT(p->bodyPosition(m.body).y, 0);
  p->setBodyPose(m.body, {0, 2, 0}, {});
  p->setVelocity(m.body, {});
  p->setColliderEnabled(ground, true);
  run(*p, 150);
  EXPECT_NEAR(p->bodyPosition(m.body).y, 0.5f, 0.02f);
  // Disabled on the body's side, likewise.
  p->setColliderEnabled(m.collider, false);
  run(*p, 20);
  EXPECT_LT(p->bodyPosition(m.body).y, 0);
}

TEST(PhysicsColliders, BouncinessFromMaterials) {
  auto peak = [](float bounce, Combine mode) {
    auto p = newWorld();
    ColliderId g = addGround(*p);
    Made m = addSphere(*p, {0, 3, 0});
    PhysicsMaterial mat;
    mat.bounciness = bounce;
    mat.bounceCombine = mode;
    p->setColliderMaterial(m.collider, mat);
    PhysicsMaterial hard;
    hard.bounciness = 0;
    p->setColliderMaterial(g, hard);
    bool landed = false;
    float top = 0;
    for (int i = 0; i < 200; ++i) {
      p->step(kDt);
      landed |= !p->contacts().empty();
      if (landed) top = std::max(top, p->bodyPosition(m.body).y);
    }
    return top;
  };
  EXPECT_LT(peak(0, Combine::Average), 0.6f);
  EXPECT_LT(peak(1, Combine::Minimum), 0.6f);  // min(1, 0) = 0
  EXPECT_GT(peak(1, Combine::Maximum), 2.0f);  // max(1, 0) = 1
  float half = peak(1, Combine::Average);      // (1 + 0) / 2
  EXPECT_GT(half, 0.8f);
  EXPECT_LT(half, 2.0f);
}

TEST(PhysicsColliders, ContactOffsetForOldAndNewColliders) {
  auto p = newWorld();
  EXPECT_FLOAT_EQ(p->defaultContactOffset(), 0.01f);
  addGround(*p);
  Made old = addBox(*p, {0, 0.5f, 0});
  p->setDefaultContactOffset(0.001f);
  EXPECT_FLOAT_EQ(p->defaultContactOffset(), 0.001f);
  Made fresh = addBox(*p, {3, 0.5f, 0});
  p->setDefaultContactOffset(-1);  // ignored
  EXPECT_FLOAT_EQ(p->defaultContactOffset(), 0.001f);
  // Both still rest on the ground and fall asleep there, each touching it
  // from one contact begin on, without flicker.
  int begins = 0;
  for (int i = 0; i < 300; ++i) {
    p->step(kDt);
    begins += static_cast<int>(p->contacts().size());
  }
  EXPECT_EQ(begins, 2);
  for (BodyId b : {old.body, fresh.body}) {
    EXPECT_NEAR(p->bodyPosition(b).y, 0.5f, 0.01f);
    EXPECT_TRUE(p->isSleeping(b));
  }
}

TEST(PhysicsColliders, AttachAndTriggerSwitch) {
  auto p = newWorld();
  addGround(*p);
  Made m = addBox(*p, {0, 3, 0});
  ColliderDesc d = boxDesc(0, {1, 1, 1}, {5, 0.5f, 0});
  ColliderId c = p->createCollider(d);
  EXPECT_EQ(p->colliderBody(c), 0u);
  p->attachCollider(c, m.body, {2, 0, 0}, {});
  EXPECT_EQ(p->colliderBody(c), m.body);
  EXPECT_VEC_NEAR(p->colliderBounds(c).center, Vec3(2, 3, 0), 1e-5f);
  p->attachCollider(c, 99, {}, {});  // unknown body: ignored
  EXPECT_EQ(p->colliderBody(c), m.body);
  // As a trigger it holds nothing up: the body rests on its own box only.
  p->setColliderShape(c, ShapeType::Box, 0, {1, 4, 1}, {}, {1, 1, 1});
  p->setColliderTrigger(c, true);
  run(*p, 150);
  EXPECT_NEAR(p->bodyPosition(m.body).y, 0.5f, 0.02f);
  // Solid again, it is pushed out of the ground.
  p->setColliderTrigger(c, false);
  run(*p, 60);
  EXPECT_GT(p->colliderBounds(c).min().y, -0.1f);
}

// A small fast sphere against a thin wall: with continuous collision it is
// stopped at the wall, and the hit is one contact begin.
TEST(PhysicsColliders, ContinuousCollisionStopsFastBodies) {
  auto p = newWorld();
  ColliderId wall = p->createCollider(boxDesc(0, {0.1f, 4, 4}, {5, 0, 0}));
  Made m = addSphere(*p, {0, 0, 0}, 0.1f);
  p->setUseGravity(m.body, false);
  p->setContinuousCollision(m.body, true);
  p->setVelocity(m.body, {150, 0, 0});
  int begins = 0;
  for (int i = 0; i < 20; ++i) {
    p->step(kDt);
    for (const ContactEvent& e : p->contacts()) begins += (e.a == wall || e.b == wall);
  }
  EXPECT_LT(p->bodyPosition(m.body).x, 5);
  EXPECT_EQ(begins, 1);
}

}  // namespace
}  // namespace bv::test
