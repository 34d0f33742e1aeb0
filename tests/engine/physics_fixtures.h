// Small scenes for the physics tests: a ground, boxes and spheres, stepping.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/physics/BulletPhysics.h"

namespace bv::test {

// Tests build a world, fill it through helpers that create a body and then a collider naming its
// id, and advance it in steps of kDt. The desc builders only fill in structs, so a test can alter
// one, say into a trigger, before createCollider. Body id 0 means no body, which makes the
// collider static.
constexpr float kDt = 0.02f;

inline std::unique_ptr<IPhysics> newWorld() { return makeBulletPhysics(); }

// A static box whose top face lies at y = top.
inline ColliderId addGround(IPhysics& p, float top = 0, float size = 100, int layer = 0) {
  ColliderDesc d;
  d.shape = ShapeType::Box;
  d.size = {size, 1, size};
  // The box is 1 high, so top = 0 centres it at -0.5, spanning -1 to 0.
  d.position = {0, top - 0.5f, 0};
  d.layer = layer;
  d.userData = 1000;
  return p.createCollider(d);
}

inline ColliderDesc boxDesc(BodyId body, Vec3 size, Vec3 localPos = {}, int layer = 0) {
  ColliderDesc d;
  d.shape = ShapeType::Box;
  d.size = size;
  d.body = body;
  // In the body's frame, or in world space when body is 0.
  d.position = localPos;
  d.layer = layer;
  return d;
}

inline ColliderDesc sphereDesc(BodyId body, float radius, Vec3 localPos = {}, int layer = 0) {
  ColliderDesc d;
  d.shape = ShapeType::Sphere;
  d.radius = radius;
  d.body = body;
  d.position = localPos;
  d.layer = layer;
  return d;
}

inline BodyDesc bodyAt(Vec3 pos, float mass = 1, Quat rot = {}) {
  BodyDesc d;
  d.position = pos;
  d.rotation = rot;
  d.mass = mass;
  d.angularDrag = 0;
  return d;
}

struct Made {
  BodyId body = 0;
  ColliderId collider = 0;
};

inline Made addBox(IPhysics& p, Vec3 pos, Vec3 size = {1, 1, 1}, float mass = 1, Quat rot = {}) {
  Made m;
  m.body = p.createBody(bodyAt(pos, mass, rot));
  m.collider = p.createCollider(boxDesc(m.body, size));
  return m;
}

inline Made addSphere(IPhysics& p, Vec3 pos, float radius = 0.5f, float mass = 1) {
  Made m;
  m.body = p.createBody(bodyAt(pos, mass));
  m.collider = p.createCollider(sphereDesc(m.body, radius));
  return m;
}

// Events from steps before the last are lost here; tests that count contacts or triggers step by
// themselves.
inline void run(IPhysics& p, int steps) {
  for (int i = 0; i < steps; ++i) p.step(kDt);
}

inline float angleDeg(Quat a, Quat b) { return angleBetween(a, b); }

// The local copies evaluate a and b once each, though tol is expanded three times.
#define EXPECT_VEC_NEAR(a, b, tol)    \
  do {                                \
    Vec3 va_ = (a), vb_ = (b);        \
    EXPECT_NEAR(va_.x, vb_.x, (tol)); \
    EXPECT_NEAR(va_.y, vb_.y, (tol)); \
    EXPECT_NEAR(va_.z, vb_.z, (tol)); \
  } while (0)

}  // namespace bv::test
