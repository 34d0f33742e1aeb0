/*
 * Builds the scene in a temporary world and runs the validators on the finished objects, returning
 * the first problem as text or an empty string. checkBuiltScene drives it: the stage comes first,
 * then each spawner at the level where it starts to run, then the spacing of the spawners' rows,
 * then the chasers, the managers and the random materials. The spawner checks walk the children of
 * the built courses and name them by their position in the scene data. The order matters, because
 * the row check passes over problems that an earlier step has reported.
 */
#include "scene/SceneValidation.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "economy/EconomyValidation.h"
#include "scene/SceneAssembly.h"
#include "scene/SceneData.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/CourseObject.h"
#include "stage/ObjectSpawner.h"
#include "stage/RandomMaterial.h"
#include "stage/StageManager.h"
#include "stage/StageValidation.h"
#include "ui/UIValidation.h"

namespace bv {

namespace {

// Reduces a validator's list to its first message; throughout this file an empty string means that
// nothing is wrong.
std::string first(const std::vector<std::string>& msgs) { return msgs.empty() ? std::string() : msgs.front(); }

// Adds the object's name to its place, giving for example "courses[0] (Town)"; a null object
// leaves the place alone.
std::string named(const GameObject* o, const std::string& where) {
  return o ? where + " (" + o->name() + ")" : where;
}

// Each spawner must have a template at the lowest level that runs it.
std::string spawnersAtTheirLevel(const BuiltScene& b, const SceneData& d) {
  // Looks only at direct children of the course. The index in the message counts the spawners, not
  // all children, so other objects in between do not shift it.
  auto course = [&](const Course& c, const std::string& where, int level) -> std::string {
    std::vector<ObjectSpawner*> spawners;
    const Transform& t = c.gameObject()->transform();
    for (int i = 0; i < t.childCount(); ++i)
      if (auto* s = t.child(i)->gameObject()->getComponent<ObjectSpawner>()) spawners.push_back(s);
    for (size_t i = 0; i < spawners.size(); ++i) {
      const std::string w = named(spawners[i]->gameObject(), where + ".objectSpawners[" + std::to_string(i) + "]");
      if (std::string m = first(validateSpawner(*spawners[i], level, w)); !m.empty()) return m;
    }
    return {};
  };
  // Course i first runs at level i * sameCourseCount + 1.
  for (size_t i = 0; i < b.courses.size(); ++i) {
    // With sameCourseCount 3, course 0 is checked at level 1 and course 2 at level 2 * 3 + 1 = 7.
    // A template that appears only later than that cannot fill the course when it first runs.
    const int level = static_cast<int>(i) * d.stage.sameCourseCount + 1;
    const std::string w = named(b.courses[i]->gameObject(), "courses[" + std::to_string(i) + "]");
    if (std::string m = course(*b.courses[i], w, level); !m.empty()) return m;
  }
  for (size_t i = 0; i < b.crossCourses.size(); ++i) {
    // A crossing without an entry counts as level 1, and entries below 1 are raised to 1. With
    // crossApearLevel [5] and two crossings, the levels are 5 and 1.
    const int level = i < d.stage.crossApearLevel.size() ? std::max(d.stage.crossApearLevel[i], 1) : 1;
    const std::string w = named(b.crossCourses[i]->gameObject(), "crossCourses[" + std::to_string(i) + "]");
    if (std::string m = course(*b.crossCourses[i], w, level); !m.empty()) return m;
  }
  if (std::string m = first(validateSpawner(*b.npcSpawner, 1, named(b.npcSpawner->gameObject(), "StageManager.npcSpawner")));
      !m.empty())
    return m;
  return first(validateSpawner(*b.itemSpawner, 1, named(b.itemSpawner->gameObject(), "StageManager.itemSpawner")));
}

// A spawner's rows must move on by a useful step: one that advances only a
// hair would fill a stretch with millions of rows in one frame.
constexpr float kMinRowAdvance = 0.5f;

// Adds the shortest active template to the smallest possible gap, the worst case for one row.
// Templates 4 and 0.2 long with a gap of 0.1 give 0.2 + 0.1 = 0.3, which is below 0.5 and is
// reported.
std::string rowsAdvance(const ObjectSpawner& sp, const std::string& where) {
  // -1 stands for no template seen yet; real lengths are never negative because of the clamping
  // below.
  float extent = -1;
  const Transform& t = sp.gameObject()->transform();
  for (int i = 0; i < t.childCount(); ++i) {
    const GameObject* o = t.child(i)->gameObject();
    const CourseObject* co = o->activeSelf() ? o->getComponent<CourseObject>() : nullptr;
    if (!co) continue;
    CourseObject::Extent e;
    // When the object cannot be measured, the distances stored on its CourseObject are used
    // instead.
    if (!co->measure(e)) {
      e.minToCenterDist = co->minToCenterDist;
      e.centerToMaxDist = co->centerToMaxDist;
    }
    // Each side is clamped at 0 on its own, so a negative side does not shorten the other: -1 and
    // 3 give 3, not 2.
    const float x = std::max(e.minToCenterDist, 0.0f) + std::max(e.centerToMaxDist, 0.0f);
    extent = extent < 0 ? x : std::min(extent, x);
  }
  if (extent < 0) return {};  // no template: reported by the stage's own check
  // Takes the smallest of all the values the spawner's mode can use. A negative gap counts as
  // well: a template of 5 with a gap of -4.8 advances only 0.2.
  const float gap = sp.useLevelDifficulty ? std::min({sp.betweenDistanceEasy.x, sp.betweenDistanceEasy.y,
                                                      sp.betweenDistanceHard.x, sp.betweenDistanceHard.y})
                                          : std::min(sp.betweenDistanceMin, sp.betweenDistanceMax);
  if (extent + gap >= kMinRowAdvance) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, ": rows must advance at least %g units (shortest template %g plus smallest gap %g)",
                kMinRowAdvance, extent, gap);
  return where + buf;
}

// Applies rowsAdvance to the spawners of every course and crossing, then to the two of the stage
// manager, and stops at the first problem.
std::string everySpawnerAdvances(const BuiltScene& b) {
  auto course = [&](const Course& c, const std::string& where) -> std::string {
    const Transform& t = c.gameObject()->transform();
    int index = 0;
    for (int i = 0; i < t.childCount(); ++i) {
      auto* s = t.child(i)->gameObject()->getComponent<ObjectSpawner>();
      if (!s) continue;
      // The index goes up only for children that carry a spawner, so the names agree with those of
      // spawnersAtTheirLevel.
      const std::string w = named(s->gameObject(), where + ".objectSpawners[" + std::to_string(index++) + "]");
      if (std::string m = rowsAdvance(*s, w); !m.empty()) return m;
    }
    return {};
  };
  for (size_t i = 0; i < b.courses.size(); ++i)
    if (std::string m = course(*b.courses[i], named(b.courses[i]->gameObject(), "courses[" + std::to_string(i) + "]"));
        !m.empty())
      return m;
  for (size_t i = 0; i < b.crossCourses.size(); ++i)
    if (std::string m = course(*b.crossCourses[i],
                               named(b.crossCourses[i]->gameObject(), "crossCourses[" + std::to_string(i) + "]"));
        !m.empty())
      return m;
  if (std::string m = rowsAdvance(*b.npcSpawner, named(b.npcSpawner->gameObject(), "StageManager.npcSpawner"));
      !m.empty())
    return m;
  return rowsAdvance(*b.itemSpawner, named(b.itemSpawner->gameObject(), "StageManager.itemSpawner"));
}

}  // namespace

std::string checkBuiltScene(const SceneData& d) {
  // The world is declared first and so destroyed last; the assembly and the pointers in the built
  // scene refer to it until the function ends.
  World scratch{Services{}};
  SceneAssembly a(scratch, d);
  BuiltScene b = a.construct();

  // The stage first, as every level would see it; then level by level.
  if (std::string m = first(validateStage(*b.stage, INT_MAX)); !m.empty()) return m;
  // Must come before the row check, which lets a spawner without any template pass. Both read the
  // spawners and courses through pointers without a null test, so construct() has to supply them.
  if (std::string m = spawnersAtTheirLevel(b, d); !m.empty()) return m;
  if (std::string m = everySpawnerAdvances(b); !m.empty()) return m;
  if (std::string m = first(validateChaseManager(*b.chase, "ChaseManager")); !m.empty()) return m;

  // All of these validators run while the list is being built, even if the first already fails;
  // the loop then returns the first message in list order. Only the save-me and in-game panels are
  // tested for null, and a missing one becomes a message of its own.
  const std::vector<std::vector<std::string>> checks = {
      validateShop(*b.shop, "Shop"),
      validateLevelUpManager(*b.upgrades, "LevelUpManager"),
      validateWinACarScene(*b.win, b.shop, "WinACarScene"),
      validateGarageScene(*b.garage, b.shop, "GarageScene"),
      validateOfflineGold(*b.offline, "OfflineGold"),
      validateTimeStamp(*b.stamp, "TimeStamp"),
      validateUIManager(*b.ui, "UIManager"),
      b.saveMe ? validateSaveMeUI(*b.saveMe, "SaveMeUI") : std::vector<std::string>{"SaveMeUI: no save-me panel"},
      b.inGame ? validateInGameUI(*b.inGame, "InGameUI") : std::vector<std::string>{"InGameUI: no in-game panel"},
      validateOtherScenes(*b.other, "OtherScenes"),
  };
  for (const auto& c : checks)
    if (!c.empty()) return c.front();

  // Random materials outside the spawners (prefabs, stages, the end line).
  for (RandomMaterial* rm : scratch.findObjectsOfType<RandomMaterial>(true))
    if (std::string m = first(validateRandomMaterial(*rm, rm->gameObject()->name())); !m.empty()) return m;
  return {};
}

}  // namespace bv
