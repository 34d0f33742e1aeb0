// A pick-up (gold or speed-up) on the road: a trigger volume with no
// behaviour of its own; the player car reads itemType and removes it.
#pragma once

#include "core/Component.h"

namespace bv {

class ItemObject : public Comp<ItemObject> {
 public:
  enum ItemType { Gold = 0, SpeedUp = 1 };

  ItemType itemType = Gold;
};

}  // namespace bv
