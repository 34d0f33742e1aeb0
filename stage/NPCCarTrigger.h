// The front trigger volume of a traffic car: the owner brakes while another
// car, a pedestrian or an obstacle is inside it.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class NPCCar;

class NPCCarTrigger : public Comp<NPCCarTrigger> {
 public:
  Ref<NPCCar> npcCar;  // the owner, taken from the parent

  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void visitRefs(RefVisitor& v) override { v(npcCar); }

 private:
  NPCCar* owner();
};

}  // namespace bv
