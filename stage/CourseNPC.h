// A pedestrian: walks along z (EXTRA) or along a step vector (VECTOR) every
// physics step until the player car or a traffic car hits it; then it falls
// and tumbles freely and never walks again. The player car's reaction to the
// hit (score, energy, cries) is the car's own.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace bv {

class vehicleController;

class CourseNPC : public Comp<CourseNPC> {
 public:
  enum MoveType { EXTRA = 0, VECTOR = 1 };

  MoveType moveType = EXTRA;
  Vec3 moveDist;                // step of a VECTOR pedestrian per physics step (x randomMove)
  float move = 0;               // z step of an EXTRA pedestrian per physics step
  bool crash = false;           // hit: falling or lying
  bool isGirl = false;          // read by the player car for the cries
  std::string animationName = "Walking";
  std::string animationDeathName = "Death_02";
  Ref<vehicleController> playerCar;  // set by the spawner
  float randomMove = 0.5f;      // scale of moveDist, drawn in [0.5, 3] at start

  void Init();
  void Death();

  void onStart() override;
  void physicsTick() override;
  void onContactBegin(const Contact& c) override;
  void visitRefs(RefVisitor& v) override { v(playerCar); }
};

}  // namespace bv
