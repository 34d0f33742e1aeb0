// One stretch of road as authored: an inactive object whose spawners clone
// the stretch's own objects (road pieces, props, pedestrians, crossing
// traffic). The stage manager activates it around each build.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class ObjectSpawner;

class Course : public Comp<Course> {
 public:
  std::vector<Ref<ObjectSpawner>> objectSpawners;  // collected again at every build
  float courseDist = 0;                            // length along z, world units (crossings)
  std::vector<Ref<ObjectSpawner>> randomSpawners;  // of these only a random part runs

  // Runs the spawners over [begin, end] (world z); the course's object must be
  // active during the call.
  void SpawnCourse(float begin, float end);

  void onStart() override;
  void visitRefs(RefVisitor& v) override {
    v(objectSpawners);
    v(randomSpawners);
  }

 private:
  void collectSpawners();
  bool isRandom(const ObjectSpawner* s) const;
};

}  // namespace bv
