// The record on every display car of the garage and the win-a-car screen:
// what the screen shows of the car. No behaviour.
#pragma once

#include "core/Component.h"

namespace bv {

class GarageCar : public Comp<GarageCar> {
 public:
  float speed = 0;    // the template's strength `level`
  int rankStar = -1;  // the template's star rank, 1..3 (-1 = none)
};

}  // namespace bv
