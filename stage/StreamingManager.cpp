#include "stage/StreamingManager.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "stage/CourseObject.h"
#include "stage/CurrentCar.h"
#include "vehicle/vehicleController.h"

namespace bv {

void StreamingManager::onStart() { playerCar = world().findObjectOfType<vehicleController>(); }

CourseObject* StreamingManager::courseObjectOf(int index, GameObject& child) {
  if (static_cast<size_t>(index) >= cache_.size()) cache_.resize(static_cast<size_t>(index) + 1);
  Entry& e = cache_[static_cast<size_t>(index)];
  if (!(e.child == child.rawRef())) {
    e.child = child.rawRef();
    e.courseObject = child.getComponent<CourseObject>();
  }
  return e.courseObject.get();
}

void StreamingManager::physicsTick() {
  vehicleController* car = currentPlayerCar(playerCar);
  if (!car) return;
  const float carZ = car->transform().position().z;
  const float ahead = carZ + car->forwardDist;
  const float behind = carZ + car->behindDist;
  Transform& root = transform();
  // Destruction waits for the end of the frame, so the indices stay valid.
  for (int i = 0; i < root.childCount(); ++i) {
    GameObject* child = root.child(i)->gameObject();
    if (child->isDestroyed()) continue;
    CourseObject* co = courseObjectOf(i, *child);
    if (!co) continue;
    const float z = child->transform().position().z;
    if (!child->activeSelf()) {
      if (ahead > z - co->minToCenterDist) child->setActive(true);
    } else if (behind > z + co->centerToMaxDist) {
      // Also after the level clear: the finished car rolls on and the road
      // keeps being built, so what lies behind must still go.
      world().destroy(child);
    }
  }
  if (cache_.size() > static_cast<size_t>(root.childCount())) cache_.resize(static_cast<size_t>(root.childCount()));
}

}  // namespace bv
