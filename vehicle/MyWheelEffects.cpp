#include "vehicle/MyWheelEffects.h"

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

Ref<GameObject> MyWheelEffects::skidTrailsDetachedParent;

void MyWheelEffects::onStart() {
  if (!skidTrailsDetachedParent) skidTrailsDetachedParent = world().createObject("Skid Trails - Detached");
}

void MyWheelEffects::EmitTireSmoke() {
  if (!skidding_) startRoutine(StartSkidTrail());
}

Routine MyWheelEffects::StartSkidTrail() {
  skidding_ = true;
  // Without a template there is no trail to lay (the skid still counts).
  if (!SkidTrailPrefab) co_return;
  // A skid that starts again within the tenth of a second still finds the
  // last trail on the wheel. It is left on the road now: on the wheel it
  // would ride along, laying marks where nothing skids, for the rest of its
  // seven seconds, one more ribbon over the new one for each such restart.
  leaveTrail();
  m_SkidTrail = world().instantiate(*SkidTrailPrefab);
  while (!m_SkidTrail) co_await NextFrame();
  Transform& trail = m_SkidTrail->transform();
  trail.setParent(&transform(), true);
  trail.setLocalPosition(Vec3::zero());
  world().destroy(m_SkidTrail.get(), 7.0f);
  m_SkidTrail->setActive(true);  // the template is kept hidden in the scene
}

void MyWheelEffects::EndSkidTrail() {
  if (!skidding_) return;
  skidding_ = false;
  skidTime = 0;
}

void MyWheelEffects::tick() {
  // Left on the road 0.1 s after the skid ended, where it lies.
  if (!skidding_ && skidTime > 0.1f) leaveTrail();
  skidTime += world().time().deltaTime();
}

void MyWheelEffects::leaveTrail() {
  if (!m_SkidTrail) return;
  m_SkidTrail->transform().setParent(skidTrailsDetachedParent ? &skidTrailsDetachedParent->transform() : nullptr,
                                     true);
  m_SkidTrail.reset();
}

}  // namespace bv
