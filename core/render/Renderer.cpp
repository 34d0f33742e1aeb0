/*
 * Manages material slots and boxes bounds in world space. owned_ runs parallel to materials_ and
 * must keep its length; assigning shared materials resets the flags, so the next request copies
 * again.
 */
#include "core/render/Renderer.h"

#include "core/Transform.h"

namespace bv {

void Renderer::setSharedMaterial(MaterialPtr m) {
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
    owned_.push_back(false);
  } else {
    materials_[0] = std::move(m);
    owned_[0] = false;
  }
}

MaterialPtr Renderer::material() {
  if (materials_.empty() || !materials_[0]) return nullptr;
  if (!owned_[0]) {
    // The copy replaces the slot's pointer, so sharedMaterial() returns it from then on.
    materials_[0] = materials_[0]->copy();
    owned_[0] = true;
  }
  return materials_[0];
}

void Renderer::setMaterial(MaterialPtr m) {
  setSharedMaterial(std::move(m));
  // The call above guarantees that slot 0 exists.
  owned_[0] = materials_[0] != nullptr;
}

void Renderer::setSharedMaterials(std::vector<MaterialPtr> ms) {
  materials_ = std::move(ms);
  owned_.assign(materials_.size(), false);
}

std::vector<MaterialPtr> Renderer::materials() {
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i] && !owned_[i]) {
      materials_[i] = materials_[i]->copy();
      owned_[i] = true;
    }
  return materials_;
}

Bounds Renderer::transformBounds(const Bounds& local, const Transform& t) {
  const Vec3 lo = local.min(), hi = local.max();
  Bounds out{t.transformPoint(lo), Vec3::zero()};
  // The bits of i pick each corner: 5 takes high x, low y, high z. Corner 0 already started the
  // box.
  for (int i = 1; i < 8; ++i) {
    const Vec3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    out.encapsulate(t.transformPoint(c));
  }
  return out;
}

}  // namespace bv
