/*
 * Counts a release timer down each tick, clones the template once it is below zero, then prunes
 * chasers the player car has left behind. Pruning looks the car up again through the stage
 * manager, so a swapped car is followed, with the held player object as fallback. The first chaser
 * is released straight from onStart.
 */
#include "stage/ChaseManager.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "stage/CourseObject.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

void ChaseManager::onStart() {
  if (StageManager* sm = stageManager.get())
    if (vehicleController* c = sm->car()) player = c->gameObject();
  SpawnChaser();
}

void ChaseManager::SpawnChaser() {
  if (GameObject* tpl = chaserPrefab.get()) {
    GameObject* chaser = world().instantiate(*tpl);
    chaser->setActive(true);
    chaser->transform().setParent(&transform(), true);
    // The chaser's link to the player car: the one the stage manager has now.
    if (auto* npc = chaser->getComponent<NPCCar>()) {
      vehicleController* car = nullptr;
      if (StageManager* sm = stageManager.get()) car = sm->car();
      if (!car && player) car = player->getComponent<vehicleController>();
      if (car) npc->playerCar = car;
    }
    released_.push_back(chaser);
  }
  // Redrawn even without a template, so the timer keeps its rhythm.
  currentSpawnTime = Random::range(spawnTimeMin, spawnTimeMax);
}

void ChaseManager::dropChasersBehind() {
  // After a car swap the stage manager knows the current car.
  if (StageManager* sm = stageManager.get())
    if (vehicleController* c = sm->car()) player = c->gameObject();
  vehicleController* car = player ? player->getComponent<vehicleController>() : nullptr;
  // Clears dead handles first, so the loop below can use each object without a null test.
  released_.erase(std::remove_if(released_.begin(), released_.end(), [](const Ref<GameObject>& r) { return !r; }),
                  released_.end());
  if (!car) return;
  // With the car at z 100 and a behindDist of -20 the line is at 80: a chaser whose front is at 79
  // goes, one at 80 stays.
  const float behind = car->transform().position().z + car->behindDist;
  for (auto& r : released_) {
    GameObject* o = r.get();
    if (o->isDestroyed()) continue;
    // Not before it was placed: until its start it stands where the template stood.
    const auto* npc = o->getComponent<NPCCar>();
    if (npc && !npc->initialized()) continue;
    const auto* co = o->getComponent<CourseObject>();
    const float front = o->transform().position().z + (co ? co->centerToMaxDist : 0.0f);
    if (behind > front) world().destroy(o);
  }
}

void ChaseManager::tick() {
  // Tested before the subtraction, so a timer that drops below zero in this tick releases on the
  // next one.
  if (currentSpawnTime < 0) SpawnChaser();
  currentSpawnTime -= world().time().deltaTime();
  dropChasersBehind();
}

}  // namespace bv
