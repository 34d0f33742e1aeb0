// One assembly of the game scene from checked SceneData.
//
// construct() creates every object, component, reference and value with the
// scene's group objects hidden, so nothing is created (no hook runs) yet:
// the scene checks run on exactly this, in a scratch world. activate() then
// shows the groups in the order the game needs: services, the streaming
// root, the world (ground, markers, end line, cameras, stages, courses,
// templates), the wallet (which puts the player car in), the managers and
// last the screens. Templates stay hidden; the chasers' group is shown by
// the start controls once the level allows chasers.
//
// Internal to scene/. Split by concern: SceneAssembly.cpp (order),
// SceneAssemblyLook.cpp (materials, sounds, prefabs, meshes),
// SceneAssemblyObjects.cpp (objects from their descriptions),
// SceneAssemblyCars.cpp, SceneAssemblyStage.cpp (courses, spawners, ground),
// SceneAssemblyUi.cpp (screens and controls), SceneAssemblyManagers.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/World.h"
#include "core/audio/AudioClip.h"
#include "core/render/Material.h"
#include "core/render/Mesh.h"
#include "scene/SceneData.h"

namespace bv {

class ADManagerForThisGame;
class CarFollow;
class ChaseManager;
class Course;
class GarageScene;
class InGameUI;
class LevelUpManager;
class LocalNotification;
class ObjectSpawner;
class OfflineGold;
class OtherScenes;
class SaveMeUI;
class Shop;
class SmoothFollow;
class StageManager;
class StoreReview;
class StreamingManager;
class TimeStamp;
class UIButton;
class UIManager;
class WinACarScene;

// What an assembly made: the groups in activation order and the components
// that the checks and the wiring reach.
struct BuiltScene {
  std::vector<GameObject*> groups;  // shown in this order by activate()
  GameObject* chaseGroup = nullptr; // shown by the start controls
  GameObject* carsRoot = nullptr;
  GameObject* canvas = nullptr;
  StageManager* stage = nullptr;
  UIManager* ui = nullptr;
  Shop* shop = nullptr;
  LevelUpManager* upgrades = nullptr;
  ADManagerForThisGame* ads = nullptr;
  OfflineGold* offline = nullptr;
  TimeStamp* stamp = nullptr;
  OtherScenes* other = nullptr;
  GarageScene* garage = nullptr;
  WinACarScene* win = nullptr;
  ChaseManager* chase = nullptr;
  LocalNotification* notifications = nullptr;
  StoreReview* review = nullptr;
  StreamingManager* streaming = nullptr;
  SaveMeUI* saveMe = nullptr;
  InGameUI* inGame = nullptr;
  CarFollow* carFollow = nullptr;
  SmoothFollow* smoothFollow = nullptr;
  std::vector<Course*> courses, crossCourses;
  ObjectSpawner* npcSpawner = nullptr;
  ObjectSpawner* itemSpawner = nullptr;
};

class SceneAssembly {
 public:
  SceneAssembly(World& w, const SceneData& d) : w_(w), d_(d) {}

  BuiltScene construct();
  void activate(BuiltScene& b);

  // Templates of spawners sit this far back along z, out of every run's way.
  static constexpr float kTemplateZ = -20000.0f;

 private:
  // SceneAssembly.cpp
  GameObject* group(const std::string& name, Transform* parent, bool shown);
  // SceneAssemblyLook.cpp
  void makeTables();
  void addMesh(GameObject& g, const MeshData& m, const std::string& material);
  MeshPtr mesh(const MeshData& m);
  MaterialPtr material(const std::string& name) const;
  AudioClipPtr sound(const std::string& name) const;
  GameObject* prefab(const std::string& name) const;
  PhysicsMaterial physicsMaterial(const std::string& name) const;
  // SceneAssemblyObjects.cpp
  // `meshOnChild`: the object's own mesh goes on a child at its origin.
  GameObject* makeObject(const ObjectData& o, Transform* parent, bool meshOnChild = false);
  // Moves a spawner template's root to its rearmost drawn part, so that the
  // spawner's reference point is the object's own position.
  static void rebaseTemplate(GameObject& tpl);

  // SceneAssemblyCars.cpp
  void makeCars(BuiltScene& b, Transform* parent);
  GameObject* makeCar(const CarData& c, Transform* parent);

  // SceneAssemblyStage.cpp
  void makeStage(BuiltScene& b, Transform* world);
  ObjectSpawner* makeSpawner(const SpawnerData& s, Transform* parent, bool shown);
  Course* makeCourse(const CourseData& c, Transform* parent);
  void makeGround(Transform* world);

  // SceneAssemblyUi.cpp
  void makeUi(BuiltScene& b);
  void wireUi(BuiltScene& b);

  // SceneAssemblyManagers.cpp
  void makeServices(BuiltScene& b, Transform* parent);
  void makeCameraRig(BuiltScene& b, Transform* world);
  void makeStages(BuiltScene& b, Transform* world);
  void makeManagers(BuiltScene& b, Transform* parent);
  GameObject* makeCamera(const CameraData& c, const std::string& name, Transform* parent);

  World& w_;
  const SceneData& d_;
  std::map<std::string, MaterialPtr> materials_;
  std::map<std::string, AudioClipPtr> sounds_;
  std::map<std::string, GameObject*> prefabs_;
  std::map<std::string, MeshPtr> meshes_;  // by the shape's printed size
  // The same by the exact bits of the shape's values: spares printing the
  // key of a shape already seen.
  std::map<std::array<uint32_t, 4>, MeshPtr> meshesSeen_;
  std::map<std::string, GameObject*> carTemplates_;
  // Made with the world, handed to the stage manager with the managers.
  GameObject* forwardPivot_ = nullptr;
  GameObject* behindPivot_ = nullptr;
  GameObject* endLine_ = nullptr;
  GameObject* endLineEffect_ = nullptr;
  GameObject* garageStage_ = nullptr;
  GameObject* winStage_ = nullptr;
  GameObject* mainCamera_ = nullptr;
  // Widgets by binding name, filled while the screens are made.
  struct Bound {
    GameObject* object = nullptr;
    Component* widget = nullptr;
  };
  std::map<std::string, Bound> bound_;
  // Buttons by action, in the order they were made.
  std::vector<std::pair<std::string, UIButton*>> buttons_;
};

}  // namespace bv
