/*
 * Places the pivot on the car at start, then moves it a fraction of the remaining way per call.
 */
#include "vehicle/CarFollow.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "vehicle/vehicleController.h"

namespace bv {

void CarFollow::onStart() {
  if (auto* car = world().findObjectOfType<vehicleController>()) playerCar = car->gameObject();
  if (playerCar) transform().setPosition(playerCar->transform().position());
}

void CarFollow::UpdateFollow() {
  if (!playerCar) return;
  const Vec3 target = playerCar->transform().position() + addPos + forwardVector.normalized() * distance;
  // Not scaled by time: with interpValue 0.25, a target 8 units away brings a 2-unit step.
  transform().setPosition(lerp(transform().position(), target, clamp01(interpValue)));
}

}  // namespace bv
