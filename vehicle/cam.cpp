/*
 * Eases the camera towards an offset from the car in the physics tick and sets its field of view
 * in the frame tick, both skipped without a car.
 */
#include "vehicle/cam.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "vehicle/vehicleController.h"

namespace bv {

void cam::onStart() {
  world().time().setTargetFrameRate(60);
  if (carObj)
    if (auto* car = carObj->getComponent<vehicleController>()) lookPos = car->physicsBody;
  myCam = getComponent<Camera>();
  if (myCam) initFOV = myCam->fieldOfView();
}

void cam::tick() {
  if (!myCam || !carObj) return;
  auto* car = carObj->getComponent<vehicleController>();
  if (!car) return;
  // From 60 degrees at start the view ranges from 60 to 150, so reversing does not narrow it.
  myCam->setFieldOfView(clamp(initFOV + car->zVel * FieldOfViewEffect, initFOV, 2.5f * initFOV));
}

void cam::physicsTick() {
  if (!carObj) return;
  const Transform& car = carObj->transform();
  if (useCarRotation)
    goalPos = car.position() + car.forward() * followPosition.z + car.up() * followPosition.y +
              car.right() * followPosition.x;
  else
    goalPos = car.position() + followPosition;
  Transform& me = transform();
  // At speed 5 and a 0.02 s step, a tenth of the gap is closed.
  me.setPosition(lerp(me.position(), goalPos, clamp01(followSpeed * world().time().deltaTime())));
  if (lookPos) me.lookAt(lookPos->transform().position() + lookAtOffset, Vec3::up());
}

}  // namespace bv
