/*
 * Puts the copy in place of the shared pointer, so sharedMesh() returns it too.
 */
#include "core/render/MeshFilter.h"

namespace bv {

MeshPtr MeshFilter::mesh() {
  if (mesh_ && !owned_) {
    mesh_ = std::make_shared<Mesh>(*mesh_);
    owned_ = true;
  }
  return mesh_;
}

}  // namespace bv
