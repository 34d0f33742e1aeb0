// Small scenes for the economy and screen tests: car templates with a body
// and four wheels (optionally colour variants), and helpers that add a
// component on a hidden object so its fields are set before creation runs.
#pragma once

#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Material.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/platform/HeadlessDriver.h"
#include "engine/sdk/FixedClock.h"
#include "engine/sdk/SimVibration.h"
#include "engine/sdk/StdLog.h"
#include "engine/store/MemoryStore.h"
#include "stage/VehicleMaterial.h"
#include "vehicle/vehicleController.h"

namespace bv::test::econ {

// A world with real physics, an in-memory store, a kept log, a settable
// clock and a counting vibration; no other SDK. (support/GameFixture.h
// cannot be used together with the UI widget headers: engine/sdk and
// core/ui each define a bv::HandlerList.)
struct EconWorld {
  std::unique_ptr<IPhysics> physics = makeBulletPhysics();
  MemoryStore store;
  StdLog log;
  FixedClock clock;
  std::unique_ptr<World> world;
  std::unique_ptr<SimVibration> vibration;
  std::unique_ptr<HeadlessDriver> driver;

  EconWorld() {
    Services s;
    s.physics = physics.get();
    s.store = &store;
    s.log = &log;
    s.clock = &clock;
    world = std::make_unique<World>(s);
    vibration = std::make_unique<SimVibration>(world->mainQueue());
    world->services().vibration = vibration.get();
    driver = std::make_unique<HeadlessDriver>(*world);
  }
  ~EconWorld() { world.reset(); }

  World& w() { return *world; }
  void frames(int n) { driver->run(static_cast<uint64_t>(n)); }
  void seconds(float s) { driver->run(static_cast<uint64_t>(s * 60.0f + 0.5f)); }
};

// T on a new hidden object: set its fields, then show() it.
template <class T>
T* addHidden(World& w, const std::string& name, Transform* parent = nullptr) {
  GameObject* o = w.createObject(name, parent);
  o->setActive(false);
  return o->addComponent<T>();
}

inline void show(Component* c) { c->gameObject()->setActive(true); }

struct CarDesc {
  std::string name;
  int variants = -1;   // colour variants; -1 = no VehicleMaterial at all
  float level = 0.25f;
  int rankStar = 1;
};

// A hidden car template under `root`: body "<name> body" with material
// "<name>-base"; variant i has material "<name>-<i>".
inline GameObject* addCarTemplate(World& w, GameObject& root, const CarDesc& desc) {
  GameObject* tpl = w.createObject(desc.name, &root.transform());
  tpl->setActive(false);
  auto* car = tpl->addComponent<vehicleController>();
  car->level = desc.level;
  car->rankStar = desc.rankStar;
  GameObject* body = w.createObject(desc.name + " body", &tpl->transform());
  body->transform().setLocalPosition({0, 0.6f, 0});
  body->addComponent<MeshFilter>()->setMesh(Mesh::box({1.6f, 0.8f, 3.6f}));
  body->addComponent<MeshRenderer>()->setSharedMaterial(Material::make(desc.name + "-base"));
  car->vehicleBody = body;
  const Vec3 wheelAt[4] = {{-0.8f, 0.4f, -1.3f}, {-0.8f, 0.4f, 1.3f}, {0.8f, 0.4f, -1.3f}, {0.8f, 0.4f, 1.3f}};
  Ref<GameObject>* slot[4] = {&car->wheelLeftBack, &car->wheelLeftFront, &car->wheelRightBack, &car->wheelRightFront};
  for (int i = 0; i < 4; ++i) {
    GameObject* wheelObj = w.createObject(desc.name + " wheel" + std::to_string(i), &tpl->transform());
    wheelObj->transform().setLocalPosition(wheelAt[i]);
    wheelObj->addComponent<MeshFilter>()->setMesh(Mesh::cylinder(0.4f, 0.3f));
    wheelObj->addComponent<MeshRenderer>();
    *slot[i] = wheelObj;
  }
  if (desc.variants >= 0) {
    auto* vm = tpl->addComponent<VehicleMaterial>();
    for (int i = 0; i < desc.variants; ++i) vm->materials.push_back(Material::make(desc.name + "-" + std::to_string(i)));
  }
  return tpl;
}

inline GameObject* makeCarsRoot(World& w, const std::vector<CarDesc>& cars, Vec3 at = {}) {
  GameObject* root = w.createObject("Cars");
  root->transform().setPosition(at);
  for (const CarDesc& c : cars) addCarTemplate(w, *root, c);
  return root;
}

// The roster example: A (3 colours) = 0..2, B (no VehicleMaterial) = 3, C (2 colours) = 4..5.
inline std::vector<CarDesc> abcRoster() {
  return {{"A", 3, 0.1f, 1}, {"B", -1, 0.5f, 2}, {"C", 2, 0.9f, 3}};
}

// Name of the shared material on the first mesh renderer at or below `o`.
inline std::string bodyMaterialName(const GameObject* o) {
  if (!o) return "<none>";
  auto* r = o->getComponentInChildren<MeshRenderer>(true);
  return r && r->sharedMaterial() ? r->sharedMaterial()->name : "<none>";
}

// Active, live player cars (clones) in the world.
inline int liveCars(World& w) {
  int n = 0;
  for (auto* c : w.findObjectsOfType<vehicleController>())
    if (!c->isDestroyed()) ++n;
  return n;
}

}  // namespace bv::test::econ
