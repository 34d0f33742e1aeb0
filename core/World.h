// The World: the loaded scene's objects, the frame loop and the services.
//
// One World lives for the whole process (a test may make its own). It owns
// every GameObject; scene loads destroy what is not kept across loads and
// build the next scene from a registered builder, while time and static
// fields go on. A frame runs, in this order:
//   input (written before frame()) -> zero or more physics steps, each: the
//   physics ticks, the world step, then the buffered contact and trigger
//   events -> SDK callbacks queued for the main thread -> frame ticks ->
//   stepped routines -> late ticks -> delayed destroys -> deferred
//   destruction -> a requested scene load.
// Everything runs on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/MainQueue.h"
#include "core/Routine.h"
#include "core/TickList.h"
#include "core/Time.h"

namespace bv {

class IPhysics;
class ISettingsStore;
class ILog;
class IClock;
class ILeaderboard;
class IAnalytics;
class IAdMediation;
class ISocial;
class IStoreReview;
class IAttribution;
class INotifications;
class IVibration;
class IScreenCapture;
class PhysicsBridge;
class Scheduler;
struct RenderSettings;

// What the game reaches the platform through. Not owned; any may be null
// where a test does not need it.
struct Services {
  IPhysics* physics = nullptr;
  ISettingsStore* store = nullptr;
  ILog* log = nullptr;
  IClock* clock = nullptr;
  ILeaderboard* leaderboard = nullptr;
  IAnalytics* analytics = nullptr;
  IAdMediation* ads = nullptr;
  ISocial* social = nullptr;
  IStoreReview* review = nullptr;
  IAttribution* attribution = nullptr;
  INotifications* notifications = nullptr;
  IVibration* vibration = nullptr;
  IScreenCapture* capture = nullptr;
};

// Fog and other scene-wide drawing settings, read by the renderer.
struct RenderSettings {
  bool fog = false;
  float fogDensity = 0.0f;
  float fogColor[3] = {0.7f, 0.75f, 0.8f};
  bool pointFilteredFont = false;
};

class World {
 public:
  explicit World(Services services = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Services& services() { return services_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  MainQueue& mainQueue() { return mainQueue_; }
  RenderSettings& renderSettings() { return render_; }
  PhysicsBridge* physicsBridge() { return bridge_.get(); }

  // Objects.
  GameObject* createObject(std::string name, Transform* parent = nullptr);
  // Clones a tree with its components at the template's world pose (no
  // parent), re-pointing every reference that leads inside the tree.
  GameObject* instantiate(GameObject& tpl);
  // ... as a child of `parent`, keeping the template's local values.
  GameObject* instantiate(GameObject& tpl, Transform* parent);
  // ... at a world pose, optionally under a parent.
  GameObject* instantiate(GameObject& tpl, Vec3 pos, Quat rot, Transform* parent = nullptr);
  // Destroyed at the end of this frame (with its children), or after
  // `delay` seconds of scaled time; the earliest schedule wins. Twice is harmless.
  void destroy(GameObject* obj, float delay = 0.0f);
  void destroy(Component* c);

  // The first active component of type T in the scene, or null.
  template <class T>
  T* findObjectOfType(bool includeHidden = false) const {
    for (auto& o : objects_) {
      if (o->destroyed_ || (!includeHidden && !o->activeInHierarchy_)) continue;
      if (auto* t = o->getComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeHidden = false) const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (o->destroyed_ || (!includeHidden && !o->activeInHierarchy_)) continue;
      for (auto* t : o->getComponents<T>()) out.push_back(t);
    }
    return out;
  }
  // The first object with that name (root objects first), or null.
  GameObject* find(const std::string& name) const;
  size_t objectCount() const { return objects_.size(); }
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // Scenes.
  using SceneBuilder = std::function<void(World&)>;
  void registerScene(const std::string& name, SceneBuilder builder);
  // Takes effect at the end of the current frame (or of the next one when
  // called between frames, e.g. from a UI click), never inside the caller.
  void loadScene(const std::string& name);
  void reloadScene() { loadScene(sceneName_); }
  const std::string& sceneName() const { return sceneName_; }
  // Builds a scene now (start-up and tests).
  void loadSceneNow(const std::string& name);

  // One whole frame of `unscaledDt` seconds.
  void frame(float unscaledDt);
  // Application hooks, delivered at once to every active component.
  void appPause(bool paused);
  void appFocus(bool focused);
  // "Application is playing": false once quitting began.
  bool isPlaying() const { return playing_; }
  void quit() { playing_ = false; }

  Scheduler& scheduler() { return *scheduler_; }
  size_t routineCount() const;
  // Objects waiting for a destroy(obj, delay) to fall due (read-only, for soak runs).
  size_t delayedDestroyCount() const { return delayed_.size(); }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class PhysicsBridge;

  void onComponentCreated(Component* c);
  void deliverEnable(Component* c, bool on);
  void activateTree(GameObject* o);
  void deactivateTree(GameObject* o);
  void drainStarts();
  void startMayBeDue(Component* c);
  // Puts c on, or takes it off, the tick lists of its hooks, as it now can or
  // cannot tick. Called after every change of what that depends on.
  void relist(Component* c);
  // Flags obj and everything below it destroyed, for freeing at the frame's end.
  void flagDestroyed(GameObject* obj);
  // relist for every created component of o (its active state changed).
  void relistComponents(GameObject* o);
  void physicsSteps();
  void runDelayedDestroys();
  void destroyPending();
  void destroyNow(GameObject* o);
  void compactLists();
  void removeDestroyedObjects();
  GameObject* addObject(std::string name);
  void poseChanged(GameObject* o, int mode);
  // Hands the queued pose changes to their listeners (before a physics step).
 public:
  void flushPoseChanges();

 private:
  GameObject* cloneTree(GameObject& tpl, Transform* parent, bool keepLocal, const Vec3* pos, const Quat* rot);

  Services services_;
  Time time_;
  Input input_;
  MainQueue mainQueue_;
  RenderSettings render_;
  std::unique_ptr<PhysicsBridge> bridge_;
  std::unique_ptr<Scheduler> scheduler_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  // Components not yet started that were created, shown or enabled since
  // they were last looked at: the only ones a start pass can start. A
  // min-heap on creation order, so that starts run in creation order.
  struct StartDue {
    uint64_t seq;
    RawRef comp;
  };
  static bool laterCreated(const StartDue& a, const StartDue& b) { return a.seq > b.seq; }
  std::vector<StartDue> startDue_;
  std::vector<StartDue> startLater_;  // became due behind a running pass
  uint64_t nextCreatedSeq_ = 0;
  // Components that can tick, one list per tick hook (see relist).
  TickList tickList_, physicsList_, lateList_;
  // Every created component with application hooks.
  std::vector<Component*> appList_;
  struct Delayed {
    RawRef obj;
    double due;  // scaled time
  };
  std::vector<Delayed> delayed_;
  // No entry of delayed_ is due before this (a lower bound: it may be earlier
  // than the earliest entry still there).
  double earliestDelayed_ = std::numeric_limits<double>::infinity();
  std::vector<RawRef> dueScratch_;  // the pass's due objects, room kept
  std::vector<RawRef> pendingDestroy_;
  std::vector<RawRef> poseQueue_;
  // Objects that lost a component destroyed alone this frame.
  std::vector<RawRef> lonelyOwners_;
  // Objects holding a pose listener that lives on another object.
  std::vector<RawRef> foreignListenerHosts_;
  bool anyDestroyed_ = false;
  bool anyObjectDestroyed_ = false;
  // Objects flagged destroyed since the list was last compacted, and their
  // places in it (scratch).
  std::vector<GameObject*> dyingObjects_;
  std::vector<size_t> dyingAt_;
  uint64_t nextObjectSerial_ = 0;

  std::map<std::string, SceneBuilder> scenes_;
  std::string sceneName_;
  std::string pendingScene_;
  bool inFrame_ = false;
  bool playing_ = true;
  bool tearingDown_ = false;
};

// A component's world, for code that has a component in hand.
inline World& Component::world() const { return go_->world(); }

}  // namespace bv
