// Fills a stretch of road [begin, end] along z with clones of its templates.
//
// Templates are the CourseObjects below the spawner (and in one clone of
// spawnObjectsRoot), measured once at the spawner's creation and filtered by
// the stored level. Each row takes one random template, one lane (or an
// edge), and advances by the object's own extent plus a gap that follows the
// level ratio. Clones go, inactive, under the streaming root; the streaming
// pass switches them on.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Input.h"
#include "core/Ref.h"

namespace bv {

class CourseObject;
class GameObject;
class vehicleController;

class ObjectSpawner : public Comp<ObjectSpawner> {
 public:
  float betweenDistanceMin = 0;     // gap range without useLevelDifficulty, world units
  float betweenDistanceMax = 0;
  bool useLevelDifficulty = false;  // gap follows the level ratio
  Vec2 betweenDistanceEasy;         // (min, max) gap at level ratio 0
  Vec2 betweenDistanceHard;         // (min, max) gap at level ratio 1
  float lineWidth = 0;              // distance between lane centres along x
  int lineCount = 0;                // lanes; <= 0 becomes 1 at the first build
  float lineRandWidth = 0;          // width of the random x offset range
  float lineRandHeight = 0;         // width of the random z offset range
  float noSpawnBeginDist = 0;       // the first rear starts this far after begin
  float noSpawnEndDist = 0;         // the row limit lies this far before end
  bool spawnAtEndLine = false;      // a row needs only its reference z before the limit
  Ref<GameObject> spawnObjectsRoot; // optional group of further templates (cloned once)
  Ref<vehicleController> playerCar; // found at creation
  std::vector<Ref<CourseObject>> spawnObjects;        // templates found at creation
  Ref<GameObject> activeObjectRoot;                   // parent of the clones: the streaming root
  bool alignLeftToLine = false;     // place by the left edge (wins over right)
  bool alignRightToLine = false;    // place by the right edge
  Vec2 alignX;                      // (min, max) range of the edge x
  std::vector<Ref<CourseObject>> actualSpawnObjects;  // templates allowed at the stored level

  // Places clones over [begin, end] (world z). The spawner's object must be
  // active during the call.
  void SpawnCourse(float begin, float end);

  void onCreate() override;
  void visitRefs(RefVisitor& v) override {
    v(spawnObjectsRoot);
    v(playerCar);
    v(spawnObjects);
    v(activeObjectRoot);
    v(actualSpawnObjects);
  }

  // Rows in a row that may fail to move z forward before a build gives up
  // (bad scene data must not hang a frame).
  static constexpr int kMaxStuckRows = 64;

 private:
  void addTemplate(CourseObject* t, int storedLevel, bool fromRoot);
  int pickLane();
  float drawGap() const;
};

}  // namespace bv
