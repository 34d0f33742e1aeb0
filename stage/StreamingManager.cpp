#include "stage/StreamingManager.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "stage/CourseObject.h"
#include "stage/CurrentCar.h"
#include "vehicle/vehicleController.h"

namespace bv {

void StreamingManager::onStart() { playerCar = world().findObjectOfType<vehicleController>(); }

// The common case, first and inline: the same child at this index and
// nothing on it changed since the lookup.
inline CourseObject* StreamingManager::courseObjectOf(size_t index, GameObject& child) {
  if (index < cache_.size()) {
    const Entry& e = cache_[index];
    if (e.fresh && e.child == child.rawRef() && e.version == child.componentsVersion()) return e.found;
  }
  return lookUp(index, child);
}

CourseObject* StreamingManager::lookUp(size_t index, GameObject& child) {
  if (index >= cache_.size()) cache_.resize(index + 1);
  Entry& e = cache_[index];
  const RawRef ref = child.rawRef();
  const uint32_t version = child.componentsVersion();
  if (e.child == ref) {
    // Nothing on the child changed since the lookup: the Ref still names it.
    if (e.fresh && e.version == version) return e.found;
    e.fresh = false;
    return e.courseObject.get();
  }
  // New at this index. When children before it in the list went, its entry
  // sits a few places on; with nothing on it changed since, that lookup
  // is still what a lookup now would find.
  for (size_t k = index + 1; k < cache_.size() && k <= index + kLookAhead; ++k) {
    const Entry& f = cache_[k];
    if (f.child == ref && f.fresh && f.version == version) {
      e = f;
      return e.found;
    }
  }
  e.child = ref;
  e.found = child.getComponent<CourseObject>();
  e.courseObject = e.found;
  e.version = version;
  e.fresh = true;
  return e.found;
}

void StreamingManager::physicsTick() {
  vehicleController* car = currentPlayerCar(playerCar);
  if (!car) return;
  const float carZ = car->transform().position().z;
  const float ahead = carZ + car->forwardDist;
  const float behind = carZ + car->behindDist;
  Transform& root = transform();
  // Destruction waits for the end of the frame, so the indices stay valid.
  // The count is read anew each time: a child's creation hooks, run by
  // showing it, may add objects under the root.
  for (int i = 0; i < root.childCount(); ++i) {
    // The children lie all over the heap: their transforms are asked for
    // eight places on, their objects four (hints only).
    if (i + 8 < root.childCount()) __builtin_prefetch(root.child(i + 8));
    if (i + 4 < root.childCount()) __builtin_prefetch(root.child(i + 4)->gameObject());
    GameObject* child = root.child(i)->gameObject();
    if (child->isDestroyed()) continue;
    CourseObject* co = courseObjectOf(static_cast<size_t>(i), *child);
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
