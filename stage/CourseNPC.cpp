/*
 * Draws direction and pace at start, then moves the transform directly on each physics step until
 * contact with a car layer sets crash. After that the step only requests the death animation and
 * leaves motion to the rigidbody. Clip player, animator and rigidbody are each optional.
 */
#include "stage/CourseNPC.h"

#include "core/GameObject.h"
#include "core/Layers.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/physics/Contact.h"
#include "core/physics/Rigidbody.h"
#include "core/render/Animator.h"
#include "core/render/ClipPlayer.h"

namespace bv {

namespace {
constexpr float kWalkStep = 0.01f;        // z per physics step of an EXTRA pedestrian
constexpr float kWalkFadeSeconds = 0.1f;  // clip player cross-fade into walking
constexpr float kDeathTransition = 0.1f;  // animator fade, fraction of the state's length
}  // namespace

void CourseNPC::onStart() { Init(); }

void CourseNPC::Init() {
  const int c = Random::range(0, 2);
  // One draw sets both step and facing, so they agree: 1 walks towards +z at yaw 0, 0 towards -z
  // at yaw 180.
  move = c == 1 ? kWalkStep : -kWalkStep;
  if (moveType == EXTRA) transform().setRotation(Quat::euler(0, c == 1 ? 0.0f : 180.0f, 0));
  // Scales VECTOR steps only: a moveDist.x of 0.02 with a draw of 2.5 moves 0.05 per step.
  randomMove = Random::range(0.5f, 3.0f);
}

void CourseNPC::physicsTick() {
  auto* clips = getComponent<ClipPlayer>();
  auto* anim = getComponent<Animator>();
  if (crash) {
    if (anim) anim->crossFade(animationDeathName, kDeathTransition);
    return;
  }
  if (clips) clips->crossFade(animationName, kWalkFadeSeconds);
  if (anim) anim->play(animationName);
  Vec3 p = transform().position();
  if (moveType == EXTRA)
    p.z += move;
  else
    p += moveDist * randomMove;
  transform().setPosition(p);
}

void CourseNPC::onContactBegin(const Contact& c) {
  if (crash || !c.otherObject) return;
  const int layer = c.otherObject->layer();
  if (layer == layers::Car || layer == layers::NPCCar) Death();
}

void CourseNPC::Death() {
  crash = true;
  if (auto* rb = getComponent<Rigidbody>()) {
    rb->setUseGravity(true);
    rb->setConstraints(FreezeNone);
    // Wakes a sleeping body so that the gravity just enabled takes effect.
    rb->wakeUp();
  }
  if (auto* clips = getComponent<ClipPlayer>()) clips->play(animationDeathName);
}

}  // namespace bv
