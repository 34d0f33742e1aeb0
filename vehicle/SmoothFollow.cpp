/*
 * Computes the camera pose from the target's yaw and position, damping angle and height
 * separately.
 */
#include "vehicle/SmoothFollow.h"

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

void SmoothFollow::UpdateFollow() {
  if (!target) return;
  // Inside the physics tick this is the physics step.
  const float h = world().time().deltaTime();
  Transform& me = transform();
  const Transform& t = target->transform();
  const Vec3 tp = t.position();

  const float wantedAngle = t.eulerAngles().y;
  const float wantedHeight = tp.y + height;
  // Turns the shorter way round, from 350 to 10 degrees through 0.
  const float angle = lerpAngle(me.eulerAngles().y, wantedAngle, rotationDamping * h);
  const float y = lerp(me.position().y, wantedHeight, heightDamping * h);

  Vec3 p = tp - (Quat::euler(0, angle, 0) * Vec3::forward()) * distance;
  // Replaces the target's height with the damped one before the camera is placed.
  p.y = y;
  me.setPosition(p);
  me.lookAt(tp, Vec3::up());
}

}  // namespace bv
