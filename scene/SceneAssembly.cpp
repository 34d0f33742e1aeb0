// The order of the assembly: the groups, what goes into each, and the order
// in which they are shown.
#include "scene/SceneAssembly.h"

#include "core/GameObject.h"
#include "core/physics/PhysicsBridge.h"
#include "stage/StreamingManager.h"

namespace bv {

// ---- order ---------------------------------------------------------------------

BuiltScene SceneAssembly::construct() {
  BuiltScene b;
  makeTables();
  w_.renderSettings().fogColor[0] = d_.fogColor.r;
  w_.renderSettings().fogColor[1] = d_.fogColor.g;
  w_.renderSettings().fogColor[2] = d_.fogColor.b;
  if (PhysicsBridge* ph = physicsOf(w_))
    for (auto [a, b] : d_.ignoredLayerPairs) ph->engine().setLayerCollision(a, b, false);

  // Prefabs first: everything else may point at them. Each is a hidden root.
  for (const auto& [name, o] : d_.prefabs) {
    GameObject* p = makeObject(o, nullptr);
    p->setActive(false);
    prefabs_[name] = p;
  }

  GameObject* services = group("Services", nullptr, false);
  GameObject* streaming = group("StreamingRoot", nullptr, false);
  GameObject* world = group("World", nullptr, false);
  GameObject* managers = group("Managers", nullptr, false);
  b.groups = {services, streaming, world, managers};

  makeServices(b, &services->transform());
  b.streaming = streaming->addComponent<StreamingManager>();
  // The stages' cameras come before the chase camera: the first active
  // camera draws, and a stage is shown only with its screen.
  makeStages(b, &world->transform());
  makeCameraRig(b, &world->transform());
  makeStage(b, &world->transform());
  makeCars(b, &world->transform());
  makeManagers(b, &managers->transform());
  makeUi(b);
  b.groups.push_back(b.canvas);
  wireUi(b);
  return b;
}

void SceneAssembly::activate(BuiltScene& b) {
  for (GameObject* g : b.groups) g->setActive(true);
}

GameObject* SceneAssembly::group(const std::string& name, Transform* parent, bool shown) {
  GameObject* g = w_.createObject(name, parent);
  g->setActive(shown);
  return g;
}

}  // namespace bv
