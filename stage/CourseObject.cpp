#include "stage/CourseObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "core/render/MeshRenderer.h"
#include "stage/CurrentCar.h"
#include "stage/ShownParts.h"
#include "vehicle/vehicleController.h"

namespace bv {


bool CourseObject::measure(Extent& out) const {
  // Exact type: skinned renderers are not mesh renderers and do not count.
  // The object and its shown descendants, also while the engine is still
  // marking them active (a spawner measures its templates on creation) and
  // for a template still hidden in the scene (the scene check).
  std::vector<MeshRenderer*> rs = shownParts<MeshRenderer>(*gameObject());
  if (rs.empty()) return false;
  float minZ = 1e11f, maxZ = -1e10f, minX = 1e11f, maxX = -1e10f, refZ = 1e11f;
  for (MeshRenderer* r : rs) {
    Bounds b = r->worldBounds();
    Vec3 lo = b.min(), hi = b.max();
    minZ = std::min(minZ, lo.z);
    maxZ = std::max(maxZ, hi.z);
    minX = std::min(minX, lo.x);
    maxX = std::max(maxX, hi.x);
    refZ = std::min(refZ, r->transform().position().z);
  }
  out.minToCenterDist = std::fabs(refZ - minZ);
  out.centerToMaxDist = std::fabs(maxZ - refZ);
  out.boundX = maxX - minX;
  out.boundZ = maxZ - minZ;
  return true;
}

void CourseObject::CalcBound() {
  Extent e;
  if (!measure(e)) return;
  boundX = e.boundX;
  boundZ = e.boundZ;
  minToCenterDist = e.minToCenterDist;
  centerToMaxDist = e.centerToMaxDist;
}

void CourseObject::tick() {
  // Most course objects never tell the car anything, and the rest only once:
  // then the tick has nothing left to do (the scene data sets the flag before
  // a clone goes live, and only this tick sets isPassScoreUp).
  if (!isPassScoreUpObject || isPassScoreUp) {
    setHooksIdle(kHookTick, true);
    return;
  }
  GameObject* p = currentPlayerObject(player);
  if (!p) return;
  if (transform().position().z < p->transform().position().z) {
    isPassScoreUp = true;
    if (auto* car = p->getComponent<vehicleController>()) car->PassScoreUp();
  }
}

}  // namespace bv
