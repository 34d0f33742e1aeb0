// Small scene pieces for the stage tests: drawn boxes whose renderer bounds
// the course objects measure, course templates, and a player car that
// stands still where a test puts it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "stage/Course.h"
#include "stage/CourseObject.h"
#include "stage/ObjectSpawner.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv::test {

// An object drawing a box of `size` centred on its position.
inline GameObject* drawnBox(World& w, const std::string& name, Vec3 pos, Vec3 size, Transform* parent = nullptr) {
  GameObject* o = w.createObject(name, parent);
  o->transform().setPosition(pos);
  o->addComponent<MeshFilter>()->setSharedMesh(Mesh::box(size));
  o->addComponent<MeshRenderer>();
  return o;
}

// A spawnable template: a CourseObject on a drawn box.
inline CourseObject* courseTemplate(World& w, Transform* parent, const std::string& name, Vec3 pos, Vec3 size,
                                    int activeLevel = 0) {
  GameObject* o = drawnBox(w, name, pos, size, parent);
  auto* co = o->addComponent<CourseObject>();
  co->activeLevel = activeLevel;
  return co;
}

// A player car that does not drive: the real controller with its ticks off
// and its rig removed, so a test moves the car object where it likes.
inline vehicleController* standInCar(World& w, float z, float forwardDist = 100, float behindDist = -30) {
  GameObject* o = w.createObject("PlayerCar");
  o->transform().setPosition({0, 0, z});
  auto* car = o->addComponent<vehicleController>();
  car->setEnabled(false);
  car->stopAllRoutines();
  for (GameObject* part : {car->physicsBody.get(), car->suspensionBody.get(), car->wheels.get()})
    if (part) w.destroy(part);
  car->forwardDist = forwardDist;
  car->behindDist = behindDist;
  return car;
}

inline void moveTo(vehicleController* car, float z) {
  Vec3 p = car->transform().position();
  car->transform().setPosition({p.x, p.y, z});
}

// The statics start each test as a fresh process would have them.
inline void resetStageStatics() {
  StageManager::score = 0;
  StageManager::LevelRatio = 0;
  StageManager::isResetScore = true;
  StageManager::stageManager.reset();
  StageManager::exInterstitialime = -1000;
}

}  // namespace bv::test


namespace bv {
class ISettingsStore;
class LevelUpManager;
class UIManager;
class UIText;
class UISlider;
}  // namespace bv

namespace bv::test {

// Widget reads for tests whose translation unit cannot include the widget
// headers next to the simulated SDKs (both define a HandlerList).
std::string textOf(const Ref<UIText>& t);
bool textShown(const Ref<UIText>& t);
float sliderValue(const Ref<UISlider>& s);

// A small run scene: a streaming root, a standing player car at the level
// start, courses and crossings whose spawners lay named road pieces, traffic
// and item spawners, the UI manager with its panels, the upgrade manager,
// and the stage manager wired to all of them (created hidden; start() shows
// it and then runs the first frame through the caller's driver).
struct MiniStage {
  struct Options {
    int courses = 3;
    std::vector<int> crossApearLevel{1};
    Vec2 courseDistEasy{100, 100}, courseDistHard{200, 200};
    float courseUnit = 50;
    Vec2 levelLength{1000, 3000};
    float forward = 100, behind = -30;
    float carZ = -5000;
    float roadPiece = 10;  // length of every road and crossing piece
    bool standInCar = true;  // false: the test puts a real car into the scene itself
  };

  World& w;
  ISettingsStore& store;
  Options opt;
  GameObject* root = nullptr;
  vehicleController* car = nullptr;
  StageManager* sm = nullptr;
  GameObject* smObj = nullptr;
  UIManager* ui = nullptr;
  LevelUpManager* lum = nullptr;
  std::vector<Course*> courses, crosses;
  ObjectSpawner* npc = nullptr;
  ObjectSpawner* item = nullptr;
  GameObject* endLine = nullptr;
  Ref<UIText> pauseText;

  MiniStage(World& world, ISettingsStore& st, Options o);

  // A hidden object (or a shown child of `parent`) holding a spawner of one
  // template named `piece`, `length` long.
  ObjectSpawner* spawner(const std::string& name, const std::string& piece, float length, float gap,
                         Transform* parent);
  Course* course(const std::string& name, const std::string& piece, float dist);
  // Shows the stage manager: its creation runs now, its start in the next frame.
  void show() { smObj->setActive(true); }

  // Objects under the streaming root whose name starts with `prefix`.
  int count(const std::string& prefix) const { return static_cast<int>(children(prefix).size()); }
  std::vector<GameObject*> children(const std::string& prefix = "") const {
    std::vector<GameObject*> out;
    for (int i = 0; i < root->transform().childCount(); ++i) {
      GameObject* o = root->transform().child(i)->gameObject();
      if (!o->isDestroyed() && o->name().rfind(prefix, 0) == 0) out.push_back(o);
    }
    return out;
  }
};

}  // namespace bv::test
