/*
 * Turns held keys into at most one torque and one force per tick on the object's Rigidbody.
 */
#include "vehicles_extra/Car.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Rigidbody.h"

namespace bv {

void Car::tick() {
  auto* rb = getComponent<Rigidbody>();
  if (!rb) return;
  const Input& in = world().input();
  // Left wins over right, Z over X.
  if (in.keyHeld(Key::Left))
    rb->addTorque({0.0f, -torque, 0.0f});
  else if (in.keyHeld(Key::Right))
    rb->addTorque({0.0f, torque, 0.0f});
  // Tested apart from the arrows, so turning and pushing can act together.
  if (in.keyHeld(Key::Z))
    rb->addRelativeForce({0.0f, 0.0f, -accel});
  else if (in.keyHeld(Key::X))
    rb->addRelativeForce({0.0f, 0.0f, breakPow});
}

}  // namespace bv
