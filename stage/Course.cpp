/*
 * Collects the spawners beneath this object anew for each build, then runs the fixed ones and a
 * random share of the listed ones over the given range. If either list is empty, no draw takes
 * place and whatever was collected runs.
 */
#include "stage/Course.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Random.h"
#include "stage/ObjectSpawner.h"

namespace bv {

void Course::onStart() { collectSpawners(); }

void Course::collectSpawners() {
  objectSpawners.clear();
  for (ObjectSpawner* s : gameObject()->getComponentsInChildren<ObjectSpawner>()) objectSpawners.push_back(s);
}

bool Course::isRandom(const ObjectSpawner* s) const {
  return std::any_of(randomSpawners.begin(), randomSpawners.end(),
                     [&](const Ref<ObjectSpawner>& r) { return r.get() == s; });
}

void Course::SpawnCourse(float begin, float end) {
  collectSpawners();
  if (randomSpawners.empty() || objectSpawners.empty()) {
    for (auto& s : objectSpawners)
      if (ObjectSpawner* sp = s.get()) sp->SpawnCourse(begin, end);
    return;
  }
  int ran = 0;
  for (auto& s : objectSpawners) {
    ObjectSpawner* sp = s.get();
    if (!sp) continue;
    if (isRandom(sp)) {
      if (Random::range(0, 2) != 0) continue;
      ++ran;
    }
    sp->SpawnCourse(begin, end);
  }
  // When no listed spawner won its draw, one is picked so the random part is not left out; with
  // two of them that happens one time in four.
  if (ran == 0) {
    const int n = static_cast<int>(randomSpawners.size());
    if (ObjectSpawner* sp = randomSpawners[static_cast<size_t>(Random::range(0, n))].get()) sp->SpawnCourse(begin, end);
  }
}

}  // namespace bv
