/*
 * Checks the values set in a scene and returns one readable message per problem; an empty list
 * means none was found. validateStage walks from the stage manager to its courses, crossings and
 * two shared spawners, and each spawner leads on to its templates and the cars and materials shown
 * in them. validateChaseManager is a separate entry that reuses the template check for the chaser.
 * The stored level travels down with the calls because it decides which templates count. A path
 * string grows on the way, so each message names the place it came from.
 */
#include "stage/StageValidation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/GameObject.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/CourseObject.h"
#include "stage/NPCCar.h"
#include "stage/ObjectSpawner.h"
#include "stage/RandomMaterial.h"
#include "stage/ShownParts.h"
#include "stage/StageManager.h"

namespace bv {

namespace {

std::string num(float v) {
  char buf[32];
  // to_chars writes the shortest text that reads back as the same float and adds no terminating
  // zero, so the string is built from the returned end pointer. 32 bytes are enough for any float.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string num(int v) { return std::to_string(v); }

// Adds the object's name to the path, giving for example "courses[0] (Bridge)"; without an object
// the path stays as it is.
std::string named(const GameObject* o, const std::string& where) {
  return o ? where + " (" + o->name() + ")" : where;
}

// Gathers messages instead of stopping at the first, so one pass can list several problems.
struct Report {
  std::vector<std::string> msgs;
  void add(std::string m) { msgs.push_back(std::move(m)); }
  void positive(const std::string& field, float v) {
    // Written as a negated comparison so that NaN, which fails every comparison, is reported too;
    // isfinite then catches infinity.
    if (!(v > 0) || !std::isfinite(v)) add(field + " must be > 0, got " + num(v));
  }
  void atLeast(const std::string& field, int v, int lo) {
    if (v < lo) add(field + " must be >= " + num(lo) + ", got " + num(v));
  }
  void notNegative(const std::string& field, float v) {
    // Zero passes here; negative values, NaN and infinity are reported.
    if (!(v >= 0) || !std::isfinite(v)) add(field + " must be >= 0, got " + num(v));
  }
  void append(std::vector<std::string> more) {
    for (auto& m : more) msgs.push_back(std::move(m));
  }
};

// Row advance of a template: its rear plus its front extent, as the spawner
// will measure it (scene-set values where it has nothing drawn).
float extentOf(const CourseObject& t) {
  CourseObject::Extent e;
  if (!t.measure(e)) {
    e.minToCenterDist = t.minToCenterDist;
    e.centerToMaxDist = t.centerToMaxDist;
  }
  // A negative extent counts as 0 and cannot cancel the other side: rear -1 and front 3 give 3,
  // not 2.
  return std::max(e.minToCenterDist, 0.0f) + std::max(e.centerToMaxDist, 0.0f);
}

void checkTemplateParts(const GameObject& tpl, const std::string& where, Report& r) {
  std::vector<NPCCar*> cars;
  collectShown(tpl, cars);
  for (NPCCar* c : cars) r.append(validateNPCCar(*c, named(c->gameObject(), where)));
  std::vector<RandomMaterial*> mats;
  collectShown(tpl, mats);
  for (RandomMaterial* m : mats) r.append(validateRandomMaterial(*m, named(m->gameObject(), where)));
}

void checkCourse(const Course& c, const std::string& where, int storedLevel, Report& r) {
  std::vector<ObjectSpawner*> spawners;
  collectShown(*c.gameObject(), spawners);
  // The index in the message is the position in the collected list.
  for (size_t i = 0; i < spawners.size(); ++i)
    r.append(validateSpawner(*spawners[i], storedLevel,
                             named(spawners[i]->gameObject(), where + ".objectSpawners[" + num(int(i)) + "]")));
  for (size_t i = 0; i < c.randomSpawners.size(); ++i)
    if (!c.randomSpawners[i]) r.add(where + ".randomSpawners[" + num(int(i)) + "] is not set");
}

}  // namespace

// Rebuilds the spawner's template choice for storedLevel, then checks gaps, row advance and
// template parts. Without a template it returns that single message, since the later checks have
// nothing to work on.
std::vector<std::string> validateSpawner(const ObjectSpawner& sp, int storedLevel, const std::string& where) {
  Report r;
  // The templates its creation will keep.
  std::vector<const CourseObject*> kept;
  // A filled list takes precedence and is not filtered by level. If it holds only empty entries,
  // nothing is kept and that is reported below.
  if (!sp.actualSpawnObjects.empty()) {
    for (auto& t : sp.actualSpawnObjects)
      if (t) kept.push_back(t.get());
  } else {
    std::vector<CourseObject*> found;
    collectShown(*sp.gameObject(), found);
    if (GameObject* group = sp.spawnObjectsRoot.get()) collectShown(*group, found);
    for (CourseObject* t : found)
      if (storedLevel >= t->activeLevel) kept.push_back(t);
  }
  if (kept.empty()) {
    r.add(where + ".actualSpawnObjects must hold a template allowed at level " + num(storedLevel) + ", got none");
    return r.msgs;
  }

  // Gaps: never negative, and rows must be able to move forward.
  float gapMax;
  // Only the gap fields selected by this flag are checked; bad values in the other set are not
  // reported.
  if (sp.useLevelDifficulty) {
    r.notNegative(where + ".betweenDistanceEasy.x", sp.betweenDistanceEasy.x);
    r.notNegative(where + ".betweenDistanceEasy.y", sp.betweenDistanceEasy.y);
    r.notNegative(where + ".betweenDistanceHard.x", sp.betweenDistanceHard.x);
    r.notNegative(where + ".betweenDistanceHard.y", sp.betweenDistanceHard.y);
    gapMax = std::max({sp.betweenDistanceEasy.x, sp.betweenDistanceEasy.y, sp.betweenDistanceHard.x,
                       sp.betweenDistanceHard.y});
  } else {
    r.notNegative(where + ".betweenDistanceMin", sp.betweenDistanceMin);
    r.notNegative(where + ".betweenDistanceMax", sp.betweenDistanceMax);
    gapMax = std::max(sp.betweenDistanceMin, sp.betweenDistanceMax);
  }
  float extentMax = 0;
  for (const CourseObject* t : kept) extentMax = std::max(extentMax, extentOf(*t));
  // A row moves forward by template extent plus gap, so it is stuck only if both are 0. The
  // largest values decide: templates of extent 0 and 4 with a gap of 0 pass.
  if (!(extentMax > 0) && !(gapMax > 0))
    r.add(where + ": rows cannot advance (every template has zero extent and the gap range is 0)");

  for (const CourseObject* t : kept) checkTemplateParts(*t->gameObject(), named(t->gameObject(), where + ".template"), r);
  return r.msgs;
}

std::vector<std::string> validateNPCCar(const NPCCar& car, const std::string& where) {
  Report r;
  // Score 0 is reported only for this combination; a car with a label prefab passes with any
  // score.
  if (car.arithmetic == NPCCar::DIVIDE && !car.arithmeticTextPrefab && car.score == 0)
    r.add(where + ".score must be non-zero for a DIVIDE car without a label, got 0");
  return r.msgs;
}

std::vector<std::string> validateRandomMaterial(const RandomMaterial& rm, const std::string& where) {
  Report r;
  if (rm.materials.empty()) r.add(where + ".materials must not be empty");
  return r.msgs;
}

std::vector<std::string> validateChaseManager(const ChaseManager& cm, const std::string& where) {
  Report r;
  r.positive(where + ".spawnTimeMin", cm.spawnTimeMin);
  r.positive(where + ".spawnTimeMax", cm.spawnTimeMax);
  // Everything below dereferences the prefab, so the check ends here without one.
  if (!cm.chaserPrefab) {
    r.add(where + ".chaserPrefab is not set");
    return r.msgs;
  }
  checkTemplateParts(*cm.chaserPrefab.get(), named(cm.chaserPrefab.get(), where + ".chaserPrefab"), r);
  // A chaser placed behind the look-behind would be removed as soon as it starts.
  const NPCCar* npc = cm.chaserPrefab->getComponent<NPCCar>();
  const StageManager* sm = cm.stageManager.get();
  // The distance matters only for a chaser that starts from behind, and can be judged only when
  // the stage manager and its rear pivot are set.
  if (npc && npc->isChasing && npc->startChasingFromBack && sm && sm->BehindPivot) {
    const float lookBehind = -sm->BehindPivot->transform().position().z;
    // The pivot's z is negative, so z = -30 means a look-behind of 30: a chasingDist of 29 passes
    // and 30 is reported.
    if (!(npc->chasingDist < lookBehind))
      r.add(where + ".chaserPrefab.chasingDist must be < the look-behind distance " + num(lookBehind) + ", got " +
            num(npc->chasingDist));
  }
  return r.msgs;
}

// Keeps going after each finding; null references are reported and skipped, so the remaining
// fields are still checked.
std::vector<std::string> validateStage(const StageManager& sm, int storedLevel) {
  Report r;
  const std::string me = "StageManager";
  r.atLeast(me + ".maxLevel", sm.maxLevel, 1);
  r.positive(me + ".levelLength.x", sm.levelLength.x);
  r.positive(me + ".levelLength.y", sm.levelLength.y);
  r.atLeast(me + ".sameCourseCount", sm.sameCourseCount, 1);
  // SpawnCourse rounds segment lengths down to whole multiples of this unit: length 70 with unit
  // 30 gives 60.
  r.positive(me + ".courseUnit", sm.courseUnit);
  r.notNegative(me + ".courseDistEasy.x", sm.courseDistEasy.x);
  r.notNegative(me + ".courseDistEasy.y", sm.courseDistEasy.y);
  r.notNegative(me + ".courseDistHard.x", sm.courseDistHard.x);
  r.notNegative(me + ".courseDistHard.y", sm.courseDistHard.y);
  if (!sm.forwardPivot) r.add(me + ".forwardPivot is not set");
  else r.positive(me + ".forwardPivot.z", sm.forwardPivot->transform().position().z);
  if (!sm.BehindPivot) {
    r.add(me + ".BehindPivot is not set");
  } else {
    const float z = sm.BehindPivot->transform().position().z;
    if (!(z < 0)) r.add(me + ".BehindPivot.z must be < 0, got " + num(z));
  }

  if (sm.courses.empty()) r.add(me + ".courses must hold at least one course, got none");
  for (size_t i = 0; i < sm.courses.size(); ++i) {
    const std::string where = "courses[" + num(int(i)) + "]";
    if (const Course* c = sm.courses[i].get()) checkCourse(*c, named(c->gameObject(), where), storedLevel, r);
    else r.add(where + " is not set");
  }

  if (sm.crossCourses.empty()) r.add(me + ".crossCourses must hold at least one crossing, got none");
  // SpawnCross pairs the two lists by index and stops at the shorter one, so surplus entries would
  // be ignored.
  if (sm.crossApearLevel.size() != sm.crossCourses.size())
    r.add(me + ".crossApearLevel must have one entry per crossing (" + num(int(sm.crossCourses.size())) +
          "), got " + num(int(sm.crossApearLevel.size())));
  bool firstLevelCrossing = false;
  for (size_t i = 0; i < sm.crossCourses.size(); ++i) {
    const std::string where = "crossCourses[" + num(int(i)) + "]";
    const Course* c = sm.crossCourses[i].get();
    if (!c) {
      r.add(where + " is not set");
      // An unset crossing cannot serve as the one for level 1, even if its level entry is low
      // enough.
      continue;
    }
    const std::string w = named(c->gameObject(), where);
    // SpawnCross moves the built road forward by this length, so 0 would add no road.
    r.positive(w + ".courseDist", c->courseDist);
    checkCourse(*c, w, storedLevel, r);
    // The index is tested first because the level list may be shorter than the crossing list.
    if (i < sm.crossApearLevel.size() && sm.crossApearLevel[i] <= 1) firstLevelCrossing = true;
  }
  // An empty crossing list has its own message above and is not reported twice.
  if (!sm.crossCourses.empty() && !firstLevelCrossing)
    r.add(me + ".crossApearLevel must allow a crossing at every level (an entry <= 1), got none");

  // These two spawners fill the segments of every course, so they are checked once here and not
  // per course.
  if (const ObjectSpawner* s = sm.npcSpawner.get()) r.append(validateSpawner(*s, storedLevel, named(s->gameObject(), me + ".npcSpawner")));
  else r.add(me + ".npcSpawner is not set");
  if (const ObjectSpawner* s = sm.itemSpawner.get()) r.append(validateSpawner(*s, storedLevel, named(s->gameObject(), me + ".itemSpawner")));
  else r.add(me + ".itemSpawner is not set");
  return r.msgs;
}

}  // namespace bv
