// Which car is the player's right now.
//
// The garage may swap the player car after spawners, traffic and
// pedestrians took a handle to it; the old car is destroyed at the end of
// that frame. Everything in the stage reads the car through here: the stage
// manager's playerCar when there is a stage manager, else the handle the
// component holds. The handle is re-pointed on the way.
#pragma once

#include "core/Ref.h"

namespace bv {

class GameObject;
class vehicleController;

// The current player car, or null (none, or the held one is going).
vehicleController* currentPlayerCar(Ref<vehicleController>& held);
// The same for a handle to the car's object; a handle that was never set
// stays unset (null).
GameObject* currentPlayerObject(Ref<GameObject>& held);

}  // namespace bv
