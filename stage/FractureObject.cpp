#include "stage/FractureObject.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Rigidbody.h"

namespace bv {

void FractureObject::onContactBegin(const Contact&) {
  if (auto* rb = getComponent<Rigidbody>()) rb->setUseGravity(true);
  // The first schedule wins in the world too; the flag only saves the call.
  if (hit_) return;
  hit_ = true;
  world().destroy(gameObject(), kLifeAfterHit);
}

}  // namespace bv
