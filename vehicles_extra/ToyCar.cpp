/*
 * Reads the input into power, steer and brake each tick, then passes them to whichever wheels are
 * linked: the front pair steers, all four brake, the rear pair drives.
 */
#include "vehicles_extra/ToyCar.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Rigidbody.h"
#include "core/physics/WheelCollider.h"

namespace bv {

void ToyCar::onStart() {
  // Low and slightly forward, so the toy does not tip over in turns.
  if (auto* rb = getComponent<Rigidbody>()) rb->setCenterOfMass({0.0f, -0.5f, 0.3f});
}

void ToyCar::tick() {
  const Input& in = world().input();
  auto* rb = getComponent<Rigidbody>();
  power = in.axisVertical() * enginePower * world().time().deltaTime() * kTorqueFactor;
  steer = in.axisHorizontal() * maxSteer;
  // A mass of 1000 at ratio 0.1 brakes with 100; without a Rigidbody it stays 0.
  brake = in.keyHeld(Key::Space) && rb ? rb->mass() * brakeRatio : 0.0f;

  for (WheelCollider* w : {FrontLeft.get(), FrontRight.get()})
    if (w) w->setSteerAngle(steer);
  const bool braking = brake > 0.0f;
  for (WheelCollider* w : {FrontLeft.get(), FrontRight.get(), RearLeft.get(), RearRight.get()})
    if (w) w->setBrakeTorque(braking ? brake : 0.0f);
  // Braking cuts the drive, so motor and brake don't work against each other.
  for (WheelCollider* w : {RearLeft.get(), RearRight.get()})
    if (w) w->setMotorTorque(braking ? 0.0f : power);
}

}  // namespace bv
