// Holds the mesh that a MeshRenderer on the same object draws.
//
// sharedMesh() is the mesh as assigned, possibly shared with other filters
// (every clone of a template shares its template's mesh). mesh() gives this
// filter its own copy the first time it is asked, for code that edits the
// geometry of one object only.
#pragma once

#include "core/Component.h"
#include "core/render/Mesh.h"

namespace bv {

class MeshFilter : public Comp<MeshFilter> {
 public:
  MeshFilter() = default;
  // A clone shares the mesh and copies it for itself when asked.
  MeshFilter(const MeshFilter& o) : Comp(o), mesh_(o.mesh_) {}

  const MeshPtr& sharedMesh() const { return mesh_; }
  void setSharedMesh(MeshPtr m) {
    mesh_ = std::move(m);
    owned_ = false;
  }
  // This filter's own copy (made on first use); null without a mesh.
  MeshPtr mesh();
  // Uses `m` as this filter's own mesh, without copying it.
  void setMesh(MeshPtr m) {
    mesh_ = std::move(m);
    owned_ = mesh_ != nullptr;
  }

 private:
  MeshPtr mesh_;
  bool owned_ = false;
};

}  // namespace bv
