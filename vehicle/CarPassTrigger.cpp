/*
 * Passes trigger events on with the zone flag, or drops them while vehicle is empty.
 */
#include "vehicle/CarPassTrigger.h"

#include "vehicle/vehicleController.h"

namespace bv {

void CarPassTrigger::onTriggerEnter(Collider& other) {
  if (vehicle) vehicle->OnCarPassEnter(other, isForward);
}

void CarPassTrigger::onTriggerExit(Collider& other) {
  if (vehicle) vehicle->OnCarPassExit(other, isForward);
}

}  // namespace bv
