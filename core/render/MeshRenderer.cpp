/*
 * Looks the filter up on each call and uses the mesh's stored bounds, so they must be recalculated
 * after vertices move.
 */
#include "core/render/MeshRenderer.h"

#include "core/GameObject.h"
#include "core/render/MeshFilter.h"

namespace bv {

MeshFilter* MeshRenderer::meshFilter() const { return getComponent<MeshFilter>(); }

Bounds MeshRenderer::worldBounds() const {
  const MeshFilter* f = meshFilter();
  if (!f || !f->sharedMesh()) return {transform().position(), Vec3::zero()};
  return transformBounds(f->sharedMesh()->bounds(), transform());
}

}  // namespace bv
