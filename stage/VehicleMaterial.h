// The colour variants of a car template. No behaviour: the car roster counts
// each variant as a car of its own and paints the body with the chosen one.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/render/Material.h"

namespace bv {

class VehicleMaterial : public Comp<VehicleMaterial> {
 public:
  std::vector<MaterialPtr> materials;  // one per colour variant
};

}  // namespace bv
