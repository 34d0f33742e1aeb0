/*
 * Chooses the local box and the pose that carries it into the world; of the bones, only rootBone
 * affects the result.
 */
#include "core/render/SkinnedMeshRenderer.h"

#include "core/GameObject.h"

namespace bv {

Bounds SkinnedMeshRenderer::localBounds() const {
  if (hasLocalBounds_) return localBounds_;
  return mesh_ ? mesh_->bounds() : Bounds{};
}

Bounds SkinnedMeshRenderer::worldBounds() const {
  // Bounds that were set count even without a mesh.
  if (!hasLocalBounds_ && !mesh_) return {transform().position(), Vec3::zero()};
  const GameObject* root = rootBone.get();
  return transformBounds(localBounds(), root ? root->transform() : transform());
}

}  // namespace bv
