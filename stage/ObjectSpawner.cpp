#include "stage/ObjectSpawner.h"

#include <cmath>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/sdk/ILog.h"
#include "core/store/ISettingsStore.h"
#include "stage/CourseNPC.h"
#include "stage/CourseObject.h"
#include "stage/CurrentCar.h"
#include "stage/NPCCar.h"
#include "stage/ShownParts.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

// Traffic cars and pedestrians on `o` learn who the player is.
void handPlayer(GameObject* o, const Ref<vehicleController>& car) {
  if (auto* npc = o->getComponent<NPCCar>()) npc->playerCar = car;
  if (auto* ped = o->getComponent<CourseNPC>()) ped->playerCar = car;
}

}  // namespace

void ObjectSpawner::addTemplate(CourseObject* t, int storedLevel, bool fromRoot) {
  t->CalcBound();
  if (fromRoot) t->gameObject()->setActive(false);
  if (storedLevel >= t->activeLevel) actualSpawnObjects.push_back(t);
}

void ObjectSpawner::onCreate() {
  // 1-2: the car and the templates below the spawner; clones go to the streaming root.
  playerCar = world().findObjectOfType<vehicleController>();
  spawnObjects.clear();
  // Shown parts, not the hierarchy's active flags: those are not set yet
  // below an object whose creation hooks are running.
  for (CourseObject* t : shownParts<CourseObject>(*gameObject())) spawnObjects.push_back(t);
  if (auto* sm = world().findObjectOfType<StreamingManager>()) activeObjectRoot = sm->gameObject();

  // 3-4: measure once, keep what the stored level allows.
  ISettingsStore* store = world().services().store;
  const int storedLevel = store ? store->get("Level") : 0;
  for (auto& t : spawnObjects)
    if (CourseObject* c = t.get()) addTemplate(c, storedLevel, false);

  // 5: a group of further templates, used through one clone of it.
  if (GameObject* group = spawnObjectsRoot.get()) {
    GameObject* copy = world().instantiate(*group);
    spawnObjectsRoot = copy;
    copy->setActive(true);
    spawnObjects.clear();
    for (CourseObject* t : shownParts<CourseObject>(*copy)) spawnObjects.push_back(t);
    for (auto& t : spawnObjects)
      if (CourseObject* c = t.get()) addTemplate(c, storedLevel, true);
    copy->setActive(false);
  }
}

int ObjectSpawner::pickLane() {
  // The list 0..n-1 with n-1 entries removed at random; the one left is the lane.
  std::vector<int> lanes(static_cast<size_t>(lineCount));
  for (int i = 0; i < lineCount; ++i) lanes[static_cast<size_t>(i)] = i;
  for (int k = 0; k < lineCount - 1; ++k)
    lanes.erase(lanes.begin() + Random::range(0, static_cast<int>(lanes.size())));
  return lanes.front();
}

float ObjectSpawner::drawGap() const {
  if (useLevelDifficulty) {
    float easy = Random::range(betweenDistanceEasy.x, betweenDistanceEasy.y);
    float hard = Random::range(betweenDistanceHard.x, betweenDistanceHard.y);
    return lerp(easy, hard, StageManager::LevelRatio);
  }
  return Random::range(betweenDistanceMin, betweenDistanceMax);
}

void ObjectSpawner::SpawnCourse(float begin, float end) {
  // Re-read the car each build: the garage may have swapped it since creation.
  vehicleController* car = currentPlayerCar(playerCar);
  if (actualSpawnObjects.empty()) return;  // refused by the scene check; nothing to place
  Transform* root = activeObjectRoot ? &activeObjectRoot->transform() : nullptr;

  float z = begin + noSpawnBeginDist;
  const float limit = end - noSpawnEndDist;
  float furthest = z;
  int stuck = 0;
  for (;;) {
    if (lineCount <= 0) lineCount = 1;
    const int c = pickLane();
    CourseObject* t = actualSpawnObjects[static_cast<size_t>(
                                             Random::range(0, static_cast<int>(actualSpawnObjects.size())))]
                          .get();
    if (!t) return;  // a template was removed from the scene
    GameObject* to = t->gameObject();
    // The clone is made from the hidden template, so it is born hidden: the
    // same clone as one made shown and hidden at once, but its bodies and
    // colliders are only built when the streaming pass first shows it, and
    // the template's are not switched on and off for every row (a segment
    // builds about four times faster). Templates stay hidden between rows.
    if (to->activeSelf()) to->setActive(false);
    const float rear = std::max(t->minToCenterDist, 0.0f);
    const float front = std::max(t->centerToMaxDist, 0.0f);
    handPlayer(to, playerCar);
    const float zr = z + rear;
    if (spawnAtEndLine ? !(zr < limit) : !(zr + front < limit)) return;
    const float jx = Random::range(-lineRandWidth / 2, lineRandWidth / 2);
    const float jz = Random::range(-lineRandHeight / 2, lineRandHeight / 2);
    const Vec3 p = to->transform().position();
    float x;
    if (alignLeftToLine)
      x = Random::range(alignX.x, alignX.y) + t->boundX / 2;
    else if (alignRightToLine)
      x = Random::range(alignX.x, alignX.y) - t->boundX / 2;
    else
      x = p.x + lineWidth * static_cast<float>(c) + jx;

    // At (x, y, z) with the template's rotation, under the streaming root.
    GameObject* clone = world().instantiate(*to, Vec3{x, p.y, zr + jz}, to->transform().rotation(), root);
    if (auto* co = clone->getComponent<CourseObject>()) {
      co->lineCount = lineCount;
      co->lineIndex = c;
      co->lineWidth = lineWidth;
      co->sameLineCount = 1;
      if (car) co->player = car->gameObject();
    }
    handPlayer(clone, playerCar);

    const float next = zr + front + drawGap();
    // Bad data (every extent and the gap 0, negative gaps, a float too large
    // to move) must not hang the frame: give up after a run of rows that did
    // not get further than any row before.
    if (!(next > furthest)) {
      if (++stuck >= kMaxStuckRows) {
        if (auto* log = world().services().log)
          log->line("ObjectSpawner " + gameObject()->name() + ": rows do not advance, build stopped");
        return;
      }
    } else {
      stuck = 0;
      furthest = next;
    }
    z = next;
  }
}

}  // namespace bv
