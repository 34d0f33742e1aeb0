// The part of every spawned object that spacing and streaming read.
//
// An ObjectSpawner measures each template once (CalcBound) and copies the
// template per row; the clone inherits the measured extents and gets its
// lane data from the spawner. The streaming pass reads minToCenterDist and
// centerToMaxDist to switch the clone on ahead of the car and to drop it
// behind. Traffic cars read the lane data for lane changes.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;

class CourseObject : public Comp<CourseObject> {
 public:
  float boundX = 0;           // width along x of the drawn extent, world units
  float boundZ = 0;           // length along z of the drawn extent
  float minToCenterDist = 0;  // reference z back to the rear of the extent
  float centerToMaxDist = 0;  // reference z forward to the front of the extent
  int lineCount = 0;          // lanes of the spawner that placed this clone
  float lineWidth = 0;        // lane width of that spawner
  int lineIndex = 0;          // lane of this clone, 0 = the template's own x
  int sameLineCount = 0;      // objects in this clone's row (1 for spawned clones)
  Ref<GameObject> player;     // the player car's object, set by the spawner
  bool isPassScoreUpObject = false;  // tells the player car when passed
  bool isPassScoreUp = false;        // that notification was given
  int activeLevel = 0;        // lowest stored level at which the template spawns

  // Measures the extent from the mesh renderers of this object and its shown
  // descendants (skinned ones do not count). With none, leaves the fields.
  void CalcBound();

  // What CalcBound would write, without writing it; false with no renderer.
  // The object counts as shown (a template measured while still hidden);
  // descendants hidden themselves do not count.
  struct Extent {
    float boundX = 0, boundZ = 0, minToCenterDist = 0, centerToMaxDist = 0;
  };
  bool measure(Extent& out) const;

  void tick() override;
  void visitRefs(RefVisitor& v) override { v(player); }
};

}  // namespace bv
