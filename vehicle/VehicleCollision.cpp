/*
 * Passes contacts and trigger enters on, or drops them while vehicle is empty.
 */
#include "vehicle/VehicleCollision.h"

#include "vehicle/vehicleController.h"

namespace bv {

void VehicleCollision::onContactBegin(const Contact& contact) {
  if (vehicle) vehicle->OnColl(contact);
}

void VehicleCollision::onTriggerEnter(Collider& other) {
  if (vehicle) vehicle->OnTrigger(other);
}

}  // namespace bv
