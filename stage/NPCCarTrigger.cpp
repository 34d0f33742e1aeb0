/*
 * Overlaps with the trigger volume set and clear isBreakTime on the parent car, whose physicsTick
 * then fades its speed down or back up.
 */
#include "stage/NPCCarTrigger.h"

#include "core/GameObject.h"
#include "core/Layers.h"
#include "core/physics/Collider.h"
#include "stage/NPCCar.h"

namespace bv {

NPCCar* NPCCarTrigger::owner() {
  // The owner is looked up again at each event; without a parent the last handle stays, and a null
  // result makes both handlers return.
  if (Transform* p = transform().parent()) npcCar = p->gameObject()->getComponent<NPCCar>();
  return npcCar.get();
}

void NPCCarTrigger::onTriggerEnter(Collider& other) {
  NPCCar* car = owner();
  if (!car) return;
  GameObject* o = other.gameObject();
  const int layer = o->layer();
  if (layer == layers::NPCCar || layer == layers::NPC || (layer == layers::Obstacle && o != car->gameObject()))
    car->isBreakTime = true;
}

void NPCCarTrigger::onTriggerExit(Collider& other) {
  NPCCar* car = owner();
  if (!car) return;
  GameObject* o = other.gameObject();
  const int layer = o->layer();
  if ((layer == layers::NPCCar || layer == layers::NPC || layer == layers::Obstacle) && o != car->gameObject())
    car->isBreakTime = false;
}

}  // namespace bv
