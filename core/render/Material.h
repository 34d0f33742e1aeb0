// A surface look: a name, a colour and an optional emission.
//
// Materials are shared by std::shared_ptr and compared by pointer: two
// renderers that hold the same pointer share one material, and a change to it
// shows on both. A renderer's material() makes that renderer its own copy
// once (see Renderer); sharedMaterial() is the shared one. The renderer reads
// these fields each frame; nothing here draws.
#pragma once

#include <memory>
#include <string>

#include "core/Math.h"

namespace bv {

class Material {
 public:
  Material() = default;
  explicit Material(std::string n, Color c = {}) : name(std::move(n)), color(c) {}

  static std::shared_ptr<Material> make(std::string name, Color c = {}) {
    return std::make_shared<Material>(std::move(name), c);
  }
  // A separate material with the same values (the renderer's own copy).
  std::shared_ptr<Material> copy() const { return std::make_shared<Material>(*this); }

  std::string name;
  Color color;                   // RGBA, multiplied with the vertex colours
  bool emissionOn = false;       // glows with `emission` regardless of light
  Color emission{0, 0, 0, 1};    // RGB used when emissionOn
  bool transparent = false;      // drawn after the opaque pass, blended by alpha
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace bv
