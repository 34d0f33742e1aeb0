// Gives its object's renderers a random material from a list on start.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/render/Material.h"

namespace bv {

class RandomMaterial : public Comp<RandomMaterial> {
 public:
  std::vector<MaterialPtr> materials;  // scene-set, non-empty

  void onStart() override;
};

}  // namespace bv
