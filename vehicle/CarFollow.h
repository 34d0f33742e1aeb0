// A pivot that trails the player's car at a fixed offset. It jumps to the
// car on start; after that only the car's physics tick moves it
// (UpdateFollow). The roster's car swap re-points `playerCar`.
#pragma once

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace bv {

class GameObject;

class CarFollow : public Comp<CarFollow> {
 public:
  Ref<GameObject> playerCar;  // the car to trail; found on start
  float distance = 0;         // along forwardVector, world units
  Vec3 forwardVector;         // direction of the offset, used normalised
  Vec3 addPos;                // extra world offset
  float interpValue = 0;      // fraction of the way to the target per update, clamped to [0, 1]

  void UpdateFollow();

  void onStart() override;
  void visitRefs(RefVisitor& v) override { v(playerCar); }
};

}  // namespace bv
