/*
 * Builds the scene in two ordered steps, constructing then activating, and registers that build
 * under a scene name.
 */
#include "scene/SceneBuilder.h"

#include "core/World.h"
#include "scene/SceneAssembly.h"
#include "scene/SceneData.h"

namespace bv {

void buildGameScene(World& w, const SceneData& d) {
  SceneAssembly a(w, d);
  BuiltScene b = a.construct();
  a.activate(b);
}

void registerGameScene(World& w, std::shared_ptr<const SceneData> d) {
  // The lambda's shared pointer keeps the data alive between loads.
  w.registerScene("GameScene", [d = std::move(d)](World& world) { buildGameScene(world, *d); });
}

}  // namespace bv
