// Relay on one of the two near-pass trigger volumes that ride with the car:
// hands trigger enters and exits to the car with the zone it came from.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class vehicleController;

class CarPassTrigger : public Comp<CarPassTrigger> {
 public:
  bool isForward = false;          // the forward zone (true) or the back zone
  Ref<vehicleController> vehicle;  // the car it reports to

  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void visitRefs(RefVisitor& v) override { v(vehicle); }
};

}  // namespace bv
