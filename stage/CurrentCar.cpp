/*
 * Both lookups prefer the stage manager's car and write it back into the caller's handle. Without
 * one, the held handle serves unless its target is already being destroyed.
 */
#include "stage/CurrentCar.h"

#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

vehicleController* currentPlayerCar(Ref<vehicleController>& held) {
  if (StageManager* sm = StageManager::stageManager.get()) {
    if (vehicleController* c = sm->car()) {
      if (!(held == c)) held = c;
      return c;
    }
  }
  vehicleController* c = held.get();
  return c && !c->isDestroyed() ? c : nullptr;
}

GameObject* currentPlayerObject(Ref<GameObject>& held) {
  // Tests raw() rather than get(), so that only an unset handle stops here.
  if (!held.raw()) return nullptr;
  if (StageManager* sm = StageManager::stageManager.get()) {
    if (vehicleController* c = sm->car()) {
      if (!(held == c->gameObject())) held = c->gameObject();
      return c->gameObject();
    }
  }
  GameObject* o = held.get();
  return o && !o->isDestroyed() ? o : nullptr;
}

}  // namespace bv
