/*
 * Adds up frame time and requests destruction once; done_ stops later ticks from repeating it.
 */
#include "stage/AutoDestroy.h"

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

void AutoDestroy::tick() {
  if (done_) return;
  currentTime += world().time().deltaTime();
  if (currentTime > destroyTime) {
    done_ = true;
    world().destroy(gameObject());
  }
}

}  // namespace bv
