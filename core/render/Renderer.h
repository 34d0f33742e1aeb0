// What every drawn component has: its materials and its world bounds.
//
// MeshRenderer and SkinnedMeshRenderer both derive from Renderer and not from
// each other, so asking an object for a MeshRenderer never finds a skinned
// one. The renderer walks the scene's Renderer components each frame and
// reads materials and bounds; game code reads bounds for sizes of things.
//
// Materials: sharedMaterial() is the material as assigned, possibly shared
// with other renderers; material() gives this renderer its own copy the first
// time it is asked (later calls return that copy), so a change to it shows on
// this renderer alone. A clone starts with the same pointers and makes its own
// copy when asked in turn.
#pragma once

#include <memory>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/render/Material.h"

namespace bv {

class GameObject;
class Transform;

class Renderer : public Component {
 public:
  Renderer() = default;
  // Instance copies stay with the original: the clone shares the pointers
  // and copies them for itself when asked.
  Renderer(const Renderer& o)
      : Component(o), probeAnchor(o.probeAnchor), materials_(o.materials_), owned_(o.materials_.size(), false) {}

  // The first material slot.
  MaterialPtr sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void setSharedMaterial(MaterialPtr m);
  // This renderer's own copy of the first slot (made on first use); null
  // when the slot is empty.
  MaterialPtr material();
  // Uses `m` as this renderer's own material, without copying it.
  void setMaterial(MaterialPtr m);

  // All slots.
  const std::vector<MaterialPtr>& sharedMaterials() const { return materials_; }
  void setSharedMaterials(std::vector<MaterialPtr> ms);
  // Own copies of every slot, made as for material().
  std::vector<MaterialPtr> materials();

  // Axis-aligned world box of what is drawn: the local box's eight corners
  // through the world pose (position, rotation, lossy scale). With nothing to
  // draw: a zero box at the object's position.
  virtual Bounds worldBounds() const = 0;
  // Drawn this frame: enabled, on an object active in the hierarchy.
  bool isVisible() const { return isActiveAndEnabled(); }

  // Lighting and fog are sampled at this object's position when set, else at
  // the bounds centre (so the parts of one car light alike).
  Ref<GameObject> probeAnchor;

  void visitRefs(RefVisitor& v) override { v(probeAnchor); }

  // The eight corners of `local` through `t`'s world pose, boxed.
  static Bounds transformBounds(const Bounds& local, const Transform& t);

 private:
  std::vector<MaterialPtr> materials_;
  std::vector<bool> owned_;  // slot i holds this renderer's own copy
};

}  // namespace bv
