// One wheel of the player's car, on its wheel collider object under the
// physics body: probes the ground straight down, reports contact into the
// car's touch flag for this wheel, hangs the wheel mesh within its
// suspension range and spins it with the car's forward speed. The rig adds
// it and sets the two links, the wheel's flag and the hang distance; the
// rest is derived on start.
#pragma once

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace bv {

class GameObject;
class vehicleController;

class wheel : public Comp<wheel> {
 public:
  Ref<GameObject> vehicleObj;    // the car's own object (holds the vehicleController)
  Ref<GameObject> wheelObj;      // the wheel mesh this wheel moves
  float wheelHangDistance = 1;   // suspension travel factor
  float suspensionRange = 0;     // radius x 0.5 x wheelHangDistance, world units
  float radius = 0;              // of this object's sphere collider
  Vec3 goalPos;                  // target local position of the wheel mesh
  Vec3 WheelstartPos;            // local position of the wheel mesh at start
  bool touchGround = false;      // current ground contact
  bool wheelLB = false, wheelLF = false, wheelRB = false, wheelRF = false;  // which wheel this is

  // Sets the contact and writes it into the car's flag for this wheel.
  void setTouchGround(bool b);

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(vehicleObj);
    v(wheelObj);
    v(car_);
  }

 private:
  vehicleController* car();
  Ref<vehicleController> car_;  // found from vehicleObj
};

}  // namespace bv
