#include "ui/RewardTime.h"

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

Ref<RewardTime> RewardTime::s_instance;

RewardTime& RewardTime::Instance(World& w) {
  RewardTime* inst = s_instance.get();
  // A test may run several worlds one after another: an instance belongs to one.
  if (!inst || inst->isDestroyed() || &inst->world() != &w) {
    GameObject* o = w.createObject("RewardTime");
    inst = o->addComponent<RewardTime>();
    o->setKeepAcrossLoads(true);
    s_instance = inst;
  }
  return *inst;
}

}  // namespace bv
