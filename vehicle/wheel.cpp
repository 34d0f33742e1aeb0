/*
 * Casts one ray down from the wheel per tick and turns the hit distance into the gap below the
 * sphere, which then decides both the contact flag and how far the mesh hangs. onStart has to run
 * first, because radius, suspensionRange and WheelstartPos feed those steps.
 */
#include "vehicle/wheel.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/PhysicsBridge.h"
#include "vehicle/vehicleController.h"

namespace bv {

// Retries the lookup on each call until it succeeds, then keeps the result in car_.
vehicleController* wheel::car() {
  if (!car_ && vehicleObj) car_ = vehicleObj->getComponent<vehicleController>();
  return car_.get();
}

void wheel::onStart() {
  if (wheelObj) WheelstartPos = wheelObj->transform().localPosition();
  auto* sphere = getComponent<SphereCollider>();
  radius = sphere ? sphere->radius() : 0.0f;
  touchGround = false;
  suspensionRange = radius * 0.5f * wheelHangDistance;
}

void wheel::setTouchGround(bool b) {
  touchGround = b;
  vehicleController* c = car();
  if (!c) return;
  if (wheelLB)
    c->touchLB = b;
  else if (wheelLF)
    c->touchLF = b;
  else if (wheelRB)
    c->touchRB = b;
  else if (wheelRF)
    c->touchRF = b;
}

void wheel::tick() {
  // 1-2. Probe the ground straight below this wheel.
  Transform& t = transform();
  float d = 10;
  std::optional<RaycastHit> hit;
  if (PhysicsBridge* b = physicsOf(world()))
    hit = b->raycast(t.position(), -t.up(), std::numeric_limits<float>::infinity());
  if (hit) {
    // With radius 0.4 and hang distance 1 the range is 0.2: a hit at 0.55 leaves 0.15, contact;
    // one at 0.7 leaves 0.3, none.
    d = hit->distance - radius;
    if (d <= suspensionRange && !touchGround) setTouchGround(true);
    if (d > suspensionRange && touchGround) setTouchGround(false);
  } else if (touchGround) {
    setTouchGround(false);
  }

  if (!wheelObj) return;
  Transform& mesh = wheelObj->transform();
  const float dt = world().time().deltaTime();
  // 3-4. Hang the mesh within the suspension range; it rises faster than it drops.
  goalPos = {WheelstartPos.x, WheelstartPos.y - std::min(std::max(d, 0.0f), suspensionRange), WheelstartPos.z};
  const Vec3 lp = mesh.localPosition();
  const float c = lp.y < goalPos.y ? 14.0f : 10.0f;
  // At a frame time of 0.02 a rising mesh covers 0.28 of the remaining way; the clamp keeps a long
  // frame from overshooting the goal.
  mesh.setLocalPosition(lerp(lp, goalPos, clamp01(dt * c)));
  // 5. Spin with the car's forward speed.
  if (vehicleController* v = car()) mesh.rotate(Vec3::right(), v->zVel * dt * 100.0f, Space::Self);
}

}  // namespace bv
