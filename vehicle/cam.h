// A stand-alone chase camera: follows a given car on its own physics tick,
// looks at the car's physics body and widens its field of view with the
// car's forward speed. It keeps the car it was given across a car swap.
#pragma once

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace bv {

class Camera;
class GameObject;

class cam : public Comp<cam> {
 public:
  Ref<GameObject> carObj;            // the car (holds a vehicleController)
  Vec3 lookAtOffset;                 // added to the look-at point
  Vec3 followPosition = {0, 2, -5};  // camera offset from the car
  bool useCarRotation = true;        // followPosition in the car's frame (else world axes)
  float followSpeed = 5;             // per second
  float FieldOfViewEffect = 0;       // degrees added per unit of forward speed

  void onStart() override;
  void tick() override;
  void physicsTick() override;
  void visitRefs(RefVisitor& v) override {
    v(carObj);
    v(lookPos);
    v(myCam);
  }

 private:
  Ref<GameObject> lookPos;  // the car's physics body
  Vec3 goalPos;             // the current follow goal
  Ref<Camera> myCam;        // the camera on this object
  float initFOV = 0;        // its field of view at start
};

}  // namespace bv
