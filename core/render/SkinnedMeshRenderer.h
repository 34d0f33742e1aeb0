// Draws a mesh bent by bones (pedestrians). Not a MeshRenderer: it holds its
// own mesh, and asking for a MeshRenderer never finds it.
//
// The renderer poses the mesh from the bone objects' world poses. Its world
// bounds are its local bounds (the mesh's unless set) through the root
// bone's world pose, or its own object's without a root bone.
#pragma once

#include <vector>

#include "core/render/Mesh.h"
#include "core/render/Renderer.h"

namespace bv {

class SkinnedMeshRenderer : public Comp<SkinnedMeshRenderer, Renderer> {
 public:
  const MeshPtr& sharedMesh() const { return mesh_; }
  void setSharedMesh(MeshPtr m) { mesh_ = std::move(m); }

  // Overrides the mesh's bounds (a walking figure reaches past its rest pose).
  void setLocalBounds(const Bounds& b) {
    localBounds_ = b;
    hasLocalBounds_ = true;
  }
  // The set bounds, else the mesh's, else a zero box.
  Bounds localBounds() const;
  Bounds worldBounds() const override;

  Ref<GameObject> rootBone;            // bounds follow it; null = own object
  std::vector<Ref<GameObject>> bones;  // in the mesh's bone index order

  void visitRefs(RefVisitor& v) override {
    Renderer::visitRefs(v);
    v(rootBone);
    v(bones);
  }

 private:
  MeshPtr mesh_;
  Bounds localBounds_;
  bool hasLocalBounds_ = false;
};

}  // namespace bv
