// Helpers for the scene tests: the shipped scene file as text and as JSON
// (to edit into broken variants), and a game world with the game scene
// registered and loaded.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "scene/SceneBuilder.h"
#include "scene/SceneData.h"
#include "support/GameFixture.h"

namespace bv::test {

using SceneJson = nlohmann::ordered_json;

inline std::string shippedSceneText() {
  std::ifstream in(defaultScenePath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline SceneJson shippedSceneJson() { return SceneJson::parse(shippedSceneText(), nullptr, true, true); }

// The shipped scene with one edit, loaded from text.
inline SceneLoad loadEdited(const std::function<void(SceneJson&)>& edit) {
  SceneJson j = shippedSceneJson();
  edit(j);
  return loadSceneDataFromText(j.dump(), "scene");
}

// The shipped data, loaded once for the whole test binary.
inline std::shared_ptr<const SceneData> shippedScene() {
  static std::shared_ptr<const SceneData> data = [] {
    SceneLoad l = loadSceneData(defaultScenePath());
    return l.data ? std::make_shared<const SceneData>(std::move(*l.data)) : nullptr;
  }();
  return data;
}

// A game world with "GameScene" registered from the shipped data.
struct SceneWorld : GameWorld {
  SceneWorld() {
    // The finger rests where the start button is: the car's drag anchor.
    world->input().setPointer(false, {270, 450});
    registerGameScene(*world, shippedScene());
  }
  void load() { world->loadSceneNow("GameScene"); }

  // The active object with this name under an object with `parentName`.
  GameObject* named(const std::string& name, const std::string& parentName) const {
    for (const auto& o : world->objects()) {
      if (o->isDestroyed() || o->name() != name) continue;
      Transform* p = o->transform().parent();
      if (p && p->gameObject()->name() == parentName) return o.get();
    }
    return nullptr;
  }
  UIButton* button(const std::string& name, const std::string& parentName) const {
    GameObject* o = named(name, parentName);
    return o ? o->getComponent<UIButton>() : nullptr;
  }
  // Clicks a button the way the front end does; false when it took no click.
  bool click(const std::string& name, const std::string& parentName) {
    UIButton* b = button(name, parentName);
    return b && b->click();
  }
};

}  // namespace bv::test
