// Relay on the car's physics body and suspension body: hands their contacts
// and trigger enters to the car's vehicleController. The rig adds it.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class vehicleController;

class VehicleCollision : public Comp<VehicleCollision> {
 public:
  Ref<vehicleController> vehicle;  // the car it reports to

  void onContactBegin(const Contact& contact) override;
  void onTriggerEnter(Collider& other) override;
  void visitRefs(RefVisitor& v) override { v(vehicle); }
};

}  // namespace bv
