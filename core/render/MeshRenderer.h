// Draws the mesh of the MeshFilter on its own object with its materials.
//
// World bounds are the filter's mesh bounds through the object's world pose;
// CalcBound-style measurements and the car rig read them.
#pragma once

#include "core/render/Renderer.h"

namespace bv {

class MeshFilter;

class MeshRenderer : public Comp<MeshRenderer, Renderer> {
 public:
  // The filter on the same object, or null.
  MeshFilter* meshFilter() const;
  Bounds worldBounds() const override;
};

}  // namespace bv
