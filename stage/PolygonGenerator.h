// Builds a flat ground mesh from marker objects: their (x, z) outline is
// triangulated facing up and their world positions become the vertices.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;

class PolygonGenerator : public Comp<PolygonGenerator> {
 public:
  // Adds a mesh renderer and a mesh filter holding the new mesh to this
  // object (another pair at every call) and returns this object. Markers
  // that no longer exist are left out of the outline.
  GameObject* CreatePolygon(const std::vector<Ref<GameObject>>& markers);
};

}  // namespace bv
