// vehicleController: skid effects, the boost fire and the two looping sounds.
#include <algorithm>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Rigidbody.h"
#include "core/render/ParticleEffect.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/vehicleController.h"

namespace bv {

void vehicleController::PlaySkid() {
  for (auto& fx : wheelEffect)
    if (fx) fx->EmitTireSmoke();
  skidSoundVol = std::min(skidSoundVol + 0.05f, 1.0f);
  if (skidSmokeEffect && skidSmokeEffect->isStopped()) skidSmokeEffect->play();
}

void vehicleController::StopSkid() {
  for (auto& fx : wheelEffect)
    if (fx) fx->EndSkidTrail();
  skidSoundVol = std::max(skidSoundVol - 0.1f, 0.0f);
  if (skidSmokeEffect && skidSmokeEffect->isPlaying()) skidSmokeEffect->stop();
}

void vehicleController::PlaySpeedUpFire() {
  if (!speedUpFire) return;
  for (const Ref<GameObject>* w : {&wheelLeftBack, &wheelRightBack}) {
    GameObject* fire = world().instantiate(*speedUpFire);
    world().destroy(fire, 10.0f);
    if (*w) {
      fire->transform().setParent(&(*w)->transform(), true);
      fire->transform().setLocalPosition(Vec3::zero());
    }
    fire->setActive(true);  // the template is kept hidden in the scene
  }
}

// A drifting car squeals at skidVolume; a crashing one at full level.
void vehicleController::skidSoundDriving() {
  if (skidSound) skidSound->setVolume(skidVolume * skidSoundVol);
}

void vehicleController::skidSoundNotDriving() {
  if (skidSound) skidSound->setVolume(skidSoundVol);
}

void vehicleController::engineSoundDriving(float speedRef) {
  const float s = rbody ? rbody->speed() : 0.0f;
  // A speed reference of 0 or less is reached at any speed.
  AccelSoundVol = speedRef > 0 ? std::min(1.0f, s / speedRef) : 1.0f;
  applyEngineSound();
}

void vehicleController::engineSoundFading() {
  AccelSoundVol = std::max(0.0f, AccelSoundVol - 0.1f);
  applyEngineSound();
}

void vehicleController::applyEngineSound() {
  if (!accelSound) return;
  accelSound->setVolume(AccelSoundVol * accelVolume);
  accelSound->setPitch(1.0f + AccelSoundVol);
}

}  // namespace bv
