// Building the road: segments from the run's course, crossings between them.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/audio/AudioSource.h"
#include "stage/Course.h"
#include "stage/ObjectSpawner.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

void StageManager::buildCourse(Course& c, float begin, float end) {
  GameObject* o = c.gameObject();
  o->setActive(true);
  c.SpawnCourse(begin, end);
  o->setActive(false);
}

void StageManager::runSpawner(ObjectSpawner* s, float begin, float end) {
  if (!s) return;
  GameObject* o = s->gameObject();
  o->setActive(true);
  s->SpawnCourse(begin, end);
  o->setActive(false);
}

void StageManager::SpawnCourse(bool firstTime) {
  vehicleController* c = car();
  const float z = carZ();
  const float ahead = forwardPivot ? forwardPivot->transform().position().z : 0.0f;

  // 1. First build: seed, the run's course, the run set-up.
  if (firstTime) {
    Random::seed(level);
    const int n = static_cast<int>(courses.size());
    // A stored level of 0 or less must still give an index inside the list.
    const int group = (level - 1) / std::max(sameCourseCount, 1);
    currentCourseIndex = n > 0 ? ((group % n) + n) % n : 0;
    runSetUp();
  }

  // 2-3. End line and segment length; both lengths are drawn every time.
  levelEnd = computeLevelEnd();
  const float a = Random::range(courseDistEasy.x, courseDistEasy.y);
  const float b = Random::range(courseDistHard.x, courseDistHard.y);
  const float d = lerp(a, b, LevelRatio);

  // 4-5. The course and where this segment ends.
  currentCourse = currentCourseIndex < static_cast<int>(courses.size())
                      ? courses[static_cast<size_t>(currentCourseIndex)]
                      : Ref<Course>();
  float end;
  if (firstTime) {
    end = z + ahead;
  } else if (courseUnit > 0 && std::isfinite(courseUnit)) {
    end = currentCourseZ + courseUnit * static_cast<float>(truncToInt(d / courseUnit));
  } else {
    // No unit to round to (refused by the scene check): the plain length.
    end = currentCourseZ + std::max(d, 0.0f);
  }

  // 6. The course's own objects.
  if (Course* course = currentCourse.get()) buildCourse(*course, currentCourseZ, end);

  // 7. The first stretch gets no traffic and no items: this range is empty.
  if (firstTime) currentCourseZ = z + 2 * ahead;

  // 8. Traffic and items, until the level is cleared.
  if (!c || !c->isFinish) {
    runSpawner(npcSpawner.get(), currentCourseZ, end);
    runSpawner(itemSpawner.get(), currentCourseZ, end);
  }

  // 9.
  currentCourseZ = end;
  nowCross = false;
}

void StageManager::SpawnCross() {
  // 1. Crossings allowed at this level, in list order.
  std::vector<Course*> candidates;
  const size_t n = std::min(crossCourses.size(), crossApearLevel.size());
  for (size_t i = 0; i < n; ++i)
    if (Course* cc = crossCourses[i].get(); cc && crossApearLevel[i] <= level) candidates.push_back(cc);
  // None allowed (a stored level of 0 or less): the one that appears first.
  if (candidates.empty()) {
    int lowest = INT_MAX;
    Course* first = nullptr;
    for (size_t i = 0; i < n; ++i)
      if (Course* cc = crossCourses[i].get(); cc && crossApearLevel[i] < lowest) {
        lowest = crossApearLevel[i];
        first = cc;
      }
    if (first) candidates.push_back(first);
  }

  // 2-5.
  if (!candidates.empty()) {
    Course* pick = candidates[static_cast<size_t>(Random::range(0, static_cast<int>(candidates.size())))];
    currentCourse = pick;
    const float length = pick->courseDist;
    buildCourse(*pick, currentCourseZ, currentCourseZ + length);
    currentCourseZ += length;
  }
  nowCross = true;
}

}  // namespace bv
