#include "core/World.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/Scheduler.h"
#include "core/physics/PhysicsBridge.h"

namespace bv {

World::World(Services services) : services_(services), scheduler_(std::make_unique<Scheduler>(*this)) {
  if (services_.physics) bridge_ = std::make_unique<PhysicsBridge>(*this, *services_.physics);
}

World::~World() {
  tearingDown_ = true;
  scheduler_->clear();
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->transform_.parent()) destroy(o.get());
  destroyPending();
  // Anything left (children re-parented during teardown) goes now.
  objects_.clear();
  scheduler_->clear();
  bridge_.reset();
}

// ---- objects ---------------------------------------------------------------

GameObject* World::addObject(std::string name) {
  objects_.push_back(std::make_unique<GameObject>(this, std::move(name)));
  GameObject* o = objects_.back().get();
  o->serial_ = nextObjectSerial_++;
  return o;
}

GameObject* World::createObject(std::string name, Transform* parent) {
  GameObject* o = addObject(std::move(name));
  if (parent) {
    o->transform_.parent_ = parent;
    parent->addChild(&o->transform_);
  }
  o->refreshActive(parent ? parent->gameObject()->activeInHierarchy() : true);
  return o;
}

GameObject* World::find(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->transform_.parent() && o->name() == name) return o.get();
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name() == name) return o.get();
  return nullptr;
}

namespace {
uint64_t key(RawRef r) { return (uint64_t{r.slot} << 32) | r.gen; }

class RemapVisitor : public RefVisitor {
 public:
  explicit RemapVisitor(const std::unordered_map<uint64_t, RawRef>& m) : map_(m) {}
  void visit(RawRef& r) override {
    if (!r) return;
    auto it = map_.find(key(r));
    if (it != map_.end()) r = it->second;
  }

 private:
  const std::unordered_map<uint64_t, RawRef>& map_;
};
}  // namespace

GameObject* World::cloneTree(GameObject& tpl, Transform* parent, bool keepLocal, const Vec3* pos, const Quat* rot) {
  std::unordered_map<uint64_t, RawRef> map;
  std::vector<GameObject*> made;
  // Pass 1: copy objects and components, building the old -> new map.
  auto copy = [&](auto& self, GameObject& src, GameObject* dstParent) -> GameObject* {
    GameObject* o = addObject(src.name());
    made.push_back(o);
    o->layer_ = src.layer_;
    o->activeSelf_ = src.activeSelf_;
    o->transform_.lpos_ = src.transform_.lpos_;
    o->transform_.lrot_ = src.transform_.lrot_;
    o->transform_.lscale_ = src.transform_.lscale_;
    if (dstParent) {
      o->transform_.parent_ = &dstParent->transform_;
      dstParent->transform_.addChild(&o->transform_);
    }
    map[key(src.rawRef())] = o->rawRef();
    for (auto& sc : src.components_) {
      if (sc->destroyed_) continue;
      std::unique_ptr<Component> cc = sc->cloneComponent();
      cc->go_ = o;
      cc->registerObject();
      map[key(sc->rawRef())] = cc->rawRef();
      o->ownTypes_ |= typeBitOf(*cc);
      o->components_.push_back(std::move(cc));
      ++o->componentsVersion_;
    }
    std::vector<Transform*> kids = src.transform_.children_;
    for (Transform* k : kids)
      if (!k->gameObject()->destroyed_) self(self, *k->gameObject(), o);
    // The copies below are complete: their bits go up into this one.
    for (Transform* k : o->transform_.children_) o->belowTypes_ |= k->owner_->ownTypes_ | k->owner_->belowTypes_;
    return o;
  };
  GameObject* root = copy(copy, tpl, nullptr);

  // Pass 2: re-point references that lead inside the copied tree.
  RemapVisitor v(map);
  for (GameObject* o : made)
    for (auto& c : o->components_) c->visitRefs(v);

  // Place the root.
  Transform& t = root->transform_;
  if (parent) {
    t.parent_ = parent;
    parent->addChild(&t);
    root->typesJoinParent();
  }
  if (pos) {
    t.dirty_ = true;
    t.setPositionAndRotation(*pos, rot ? *rot : Quat::identity());
  } else if (!keepLocal) {
    t.setPositionAndRotation(tpl.transform_.position(), tpl.transform_.rotation());
  } else {
    t.markDirty(2);
  }

  // Pass 3: creation hooks, now that every reference is in place.
  root->refreshActive(parent ? parent->gameObject()->activeInHierarchy() : true);
  return root;
}

GameObject* World::instantiate(GameObject& tpl) { return cloneTree(tpl, nullptr, false, nullptr, nullptr); }

GameObject* World::instantiate(GameObject& tpl, Transform* parent) {
  return cloneTree(tpl, parent, parent != nullptr, nullptr, nullptr);
}

GameObject* World::instantiate(GameObject& tpl, Vec3 pos, Quat rot, Transform* parent) {
  return cloneTree(tpl, parent, false, &pos, &rot);
}

void World::destroy(GameObject* obj, float delay) {
  if (!obj || obj->destroyed_) return;
  if (delay > 0.0f) {
    delayed_.push_back({obj->rawRef(), time_.time() + delay});
    earliestDelayed_ = std::min(earliestDelayed_, delayed_.back().due);
    return;
  }
  // Flag the whole subtree at once: no ticks, contacts or routines from now on.
  flagDestroyed(obj);
  pendingDestroy_.push_back(obj->rawRef());
  anyDestroyed_ = true;
  anyObjectDestroyed_ = true;
}

void World::flagDestroyed(GameObject* obj) {
  auto flag = [&](auto& self, GameObject* o) -> void {
    o->destroyed_ = true;
    dyingObjects_.push_back(o);
    ++o->componentsVersion_;
    for (auto& c : o->components_) {
      c->destroyed_ = true;
      if (c->listed_) relist(c.get());
    }
    for (Transform* k : o->transform_.children_) self(self, k->gameObject());
  };
  flag(flag, obj);
}

void World::destroy(Component* c) {
  if (!c || c->destroyed_) return;
  c->destroyed_ = true;
  if (c->listed_) relist(c);
  pendingDestroy_.push_back(c->rawRef());
  // Its object stays: only that object's lists need compacting.
  if (c->go_) {
    ++c->go_->componentsVersion_;
    lonelyOwners_.push_back(c->go_->rawRef());
  }
  anyDestroyed_ = true;
}

// ---- lifecycle -------------------------------------------------------------

void World::onComponentCreated(Component* c) {
  if (c->created_ || c->destroyed_) return;
  c->created_ = true;
  c->createdSeq_ = ++nextCreatedSeq_;
  if (c->hooks_ & kHookApp) appList_.push_back(c);
  relist(c);
  startMayBeDue(c);
  c->onCreate();
  if (c->enabled_ && !c->destroyed_ && c->go_->activeInHierarchy_) deliverEnable(c, true);
}

// onEnable and onDisable alternate: a component created inside a parent's
// hook while the tree is being shown must not hear onEnable twice.
void World::deliverEnable(Component* c, bool on) {
  // Every way a created component becomes active and enabled passes here.
  if (on && !c->started_) startMayBeDue(c);
  if (c->enableDelivered_ == on) return;
  c->enableDelivered_ = on;
  if (on)
    c->onEnable();
  else
    c->onDisable();
}

void World::activateTree(GameObject* o) {
  const size_t n = o->components_.size();
  for (size_t i = 0; i < n && o->activeInHierarchy_; ++i) {
    Component* c = o->components_[i].get();
    if (c->destroyed_) continue;
    if (!c->created_)
      onComponentCreated(c);
    else if (c->enabled_)
      deliverEnable(c, true);
  }
}

void World::deactivateTree(GameObject* o) {
  for (size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    if (!c->created_) continue;
    if (c->routines_) scheduler_->cancelOwner(c->rawRef());
    if (c->enabled_) deliverEnable(c, false);
  }
}

void World::startMayBeDue(Component* c) {
  if (c->startDue_) return;
  c->startDue_ = true;
  startDue_.push_back({c->createdSeq_, c->rawRef()});
  std::push_heap(startDue_.begin(), startDue_.end(), laterCreated);
}

void World::drainStarts() {
  // One pass over the components waiting for their start, in creation
  // order. Only those created, shown or enabled since they were last looked
  // at can be ready (every such change passes through startMayBeDue), so only
  // they are looked at. One that becomes due behind the pass (its turn has
  // gone by) waits for the next pass; one created or shown ahead of it still
  // gets its turn in this one.
  if (startDue_.empty()) return;
  uint64_t passed = 0;
  while (!startDue_.empty()) {
    std::pop_heap(startDue_.begin(), startDue_.end(), laterCreated);
    const StartDue d = startDue_.back();
    startDue_.pop_back();
    auto* c = static_cast<Component*>(ObjectTable::get(d.comp));
    if (!c) continue;  // freed
    if (d.seq < passed) {
      startLater_.push_back(d);
      continue;
    }
    passed = d.seq;
    c->startDue_ = false;
    if (c->destroyed_ || c->started_) continue;
    if (!c->enabled_ || !c->go_ || !c->go_->activeInHierarchy_) continue;  // waits for its first show
    c->started_ = true;
    c->onStart();
  }
  for (const StartDue& d : startLater_) {
    startDue_.push_back(d);
    std::push_heap(startDue_.begin(), startDue_.end(), laterCreated);
  }
  startLater_.clear();
}

void World::relist(Component* c) {
  // Can tick: created, enabled, on an object active in the hierarchy and not
  // being destroyed; of its hooks, those it has not called idle. Each of those
  // changes only where this is called after it (onComponentCreated,
  // setEnabled, setHooksIdle, refreshActive, destroy, destroyNow), so the
  // lists never hold a component that could not tick, nor miss one.
  const bool can = c->created_ && !c->destroyed_ && c->enabled_ && c->go_->activeInHierarchy_;
  const uint32_t want = can ? (c->hooks_ & kTickHooks & ~uint32_t{c->idleHooks_}) : 0;
  const uint32_t change = want ^ c->listed_;
  if (!change) return;
  c->listed_ = static_cast<uint8_t>(want);
  if (change & kHookTick) (want & kHookTick) ? tickList_.add(c) : tickList_.remove(c);
  if (change & kHookPhysicsTick) (want & kHookPhysicsTick) ? physicsList_.add(c) : physicsList_.remove(c);
  if (change & kHookLateTick) (want & kHookLateTick) ? lateList_.add(c) : lateList_.remove(c);
}

void World::relistComponents(GameObject* o) {
  for (auto& c : o->components_)
    if (c->created_ && (c->hooks_ & kTickHooks)) relist(c.get());
}

void World::appPause(bool paused) {
  for (size_t i = 0; i < appList_.size(); ++i) {
    Component* c = appList_[i];
    if (c->destroyed_ || !c->enabled_ || !c->go_->activeInHierarchy_) continue;
    c->onAppPause(paused);
  }
}

void World::appFocus(bool focused) {
  for (size_t i = 0; i < appList_.size(); ++i) {
    Component* c = appList_[i];
    if (c->destroyed_ || !c->enabled_ || !c->go_->activeInHierarchy_) continue;
    c->onAppFocus(focused);
  }
}

size_t World::routineCount() const { return scheduler_->liveCount(); }

// ---- frame -----------------------------------------------------------------

void World::physicsSteps() {
  const double fixed = time_.fixedDeltaTime_;
  time_.accumulator_ += time_.deltaTime_;
  int steps = 0;
  while (time_.accumulator_ + 1e-9 >= fixed) {
    if (steps >= time_.maxSteps_) {
      // Too far behind: drop the rest rather than spiral.
      time_.accumulator_ = 0;
      break;
    }
    time_.inPhysicsStep_ = true;
    drainStarts();
    physicsList_.run<&Component::physicsTick>();
    if (bridge_) bridge_->step(static_cast<float>(fixed));
    time_.inPhysicsStep_ = false;
    time_.accumulator_ -= fixed;
    ++steps;
  }
}

void World::frame(float unscaledDt) {
  inFrame_ = true;
  if (!(unscaledDt >= 0.0f)) unscaledDt = 0.0f;
  time_.unscaledDeltaTime_ = unscaledDt;
  time_.realtime_ += unscaledDt;
  time_.unscaledTime_ += unscaledDt;
  time_.deltaTime_ = std::min(unscaledDt, time_.maximumDeltaTime_) * time_.timeScale_;
  time_.time_ += time_.deltaTime_;
  ++time_.frameCount_;

  drainStarts();
  physicsSteps();
  mainQueue_.drain();
  drainStarts();
  tickList_.run<&Component::tick>();
  scheduler_->resumeAll();
  lateList_.run<&Component::lateTick>();
  runDelayedDestroys();
  destroyPending();
  scheduler_->compact();
  input_.endFrame();
  inFrame_ = false;

  if (!pendingScene_.empty()) {
    std::string next = std::move(pendingScene_);
    pendingScene_.clear();
    loadSceneNow(next);
  }
}

void World::runDelayedDestroys() {
  const double now = time_.time() + 1e-6;
  // Nothing is due before the earliest time on the list. (Entries of objects
  // freed meanwhile wait for the next pass; each one's time comes.)
  if (delayed_.empty() || earliestDelayed_ > now) return;
  std::vector<RawRef>& due = dueScratch_;
  due.clear();
  double earliest = std::numeric_limits<double>::infinity();
  delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                [&](const Delayed& d) {
                                  if (d.due > now && ObjectTable::get(d.obj)) {
                                    earliest = std::min(earliest, d.due);
                                    return false;
                                  }
                                  due.push_back(d.obj);
                                  return true;
                                }),
                 delayed_.end());
  earliestDelayed_ = earliest;
  for (RawRef r : due)
    if (auto* o = static_cast<GameObject*>(ObjectTable::get(r))) destroy(o);
}

void World::destroyNow(GameObject* o) {
  // Disable and destroy hooks, parents before children; routine frames go
  // before the destruction hooks.
  std::vector<GameObject*> tree;
  auto collect = [&](auto& self, GameObject* g) -> void {
    // Put under the object after its destroy call: it goes too (left
    // unflagged, it would outlive its freed parent).
    if (!g->destroyed_) {
      flagDestroyed(g);
      anyObjectDestroyed_ = true;
    }
    tree.push_back(g);
    for (Transform* k : g->transform_.children_) self(self, k->gameObject());
  };
  collect(collect, o);
  for (GameObject* g : tree)
    for (auto& c : g->components_)
      if (c->created_ && c->routines_) scheduler_->cancelOwner(c->rawRef());
  scheduler_->compact();
  for (GameObject* g : tree) {
    const bool wasActive = g->activeInHierarchy_;
    g->activeInHierarchy_ = false;
    if (wasActive) relistComponents(g);
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (!c->created_) continue;
      if (wasActive && c->enabled_) deliverEnable(c, false);
      c->onDestroy();
      // One added after its object's destroy call was not flagged then; the
      // list compaction below must still drop it before it is freed.
      c->destroyed_ = true;
    }
  }
  o->transform_.detachFromParent();
}

void World::destroyPending() {
  if (!anyDestroyed_) return;
  // Hooks may destroy more; keep going until the list is empty.
  for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
    Object* obj = ObjectTable::get(pendingDestroy_[i]);
    if (!obj) continue;
    if (auto* g = dynamic_cast<GameObject*>(obj)) {
      if (g->poseMode_ >= 0) g->poseMode_ = -1;
      destroyNow(g);
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
      if (c->go_->destroyed_) continue;  // goes with its object
      if (c->routines_) scheduler_->cancelOwner(c->rawRef());
      scheduler_->compact();
      if (c->created_) {
        if (c->enabled_ && c->go_->activeInHierarchy_) deliverEnable(c, false);
        c->onDestroy();
      }
    }
  }
  pendingDestroy_.clear();
  anyDestroyed_ = false;
  compactLists();
  // Free components destroyed alone (only their objects can hold any), then
  // whole objects.
  for (RawRef r : lonelyOwners_) {
    auto* o = static_cast<GameObject*>(ObjectTable::get(r));
    if (!o || o->destroyed_) continue;
    auto& cs = o->components_;
    ++o->componentsVersion_;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->destroyed_; }),
             cs.end());
  }
  lonelyOwners_.clear();
  if (anyObjectDestroyed_) {
    anyObjectDestroyed_ = false;
    removeDestroyedObjects();
  }
}

void World::removeDestroyedObjects() {
  // The list is in creation order, so the places of the destroyed objects
  // are found by their serials: the survivors are only moved down, never
  // read (reading every object's flag was a cache miss per object).
  std::vector<size_t>& at = dyingAt_;
  at.clear();
  bool found = true;
  for (GameObject* g : dyingObjects_) {
    auto it = std::lower_bound(objects_.begin(), objects_.end(), g->serial_,
                               [](const std::unique_ptr<GameObject>& o, uint64_t s) { return o->serial_ < s; });
    if (it == objects_.end() || it->get() != g) {
      found = false;
      break;
    }
    at.push_back(static_cast<size_t>(it - objects_.begin()));
  }
  dyingObjects_.clear();
  if (!found) {
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; }),
                   objects_.end());
    return;
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  // Freed in list order, as a stable removal would.
  size_t write = at.empty() ? objects_.size() : at[0];
  for (size_t k = 0; k < at.size(); ++k) {
    objects_[at[k]].reset();
    const size_t end = k + 1 < at.size() ? at[k + 1] : objects_.size();
    for (size_t r = at[k] + 1; r < end; ++r) objects_[write++] = std::move(objects_[r]);
  }
  objects_.resize(write);
}

void World::compactLists() {
  auto dead = [](Component* c) { return c == nullptr || c->destroyed_; };
  // The tick lists dropped their destroyed components at the destroy call.
  appList_.erase(std::remove_if(appList_.begin(), appList_.end(), dead), appList_.end());
  // A listener sits on its own object's list, or on a host that took a
  // listener from elsewhere; an object going away takes its list with it.
  auto compact = [&](GameObject* o) {
    auto& pl = o->poseListeners_;
    pl.erase(std::remove_if(pl.begin(), pl.end(), dead), pl.end());
  };
  for (RawRef r : lonelyOwners_)
    if (auto* o = static_cast<GameObject*>(ObjectTable::get(r))) compact(o);
  size_t live = 0;
  for (size_t i = 0; i < foreignListenerHosts_.size(); ++i) {
    auto* o = static_cast<GameObject*>(ObjectTable::get(foreignListenerHosts_[i]));
    if (!o || o->destroyed_) continue;
    compact(o);
    foreignListenerHosts_[live++] = foreignListenerHosts_[i];
  }
  foreignListenerHosts_.resize(live);
}

// ---- pose changes for the physics bridge ------------------------------------

void World::poseChanged(GameObject* o, int mode) {
  if (o->poseMode_ < 0) {
    o->poseMode_ = static_cast<int8_t>(mode);
    poseQueue_.push_back(o->rawRef());
  } else if (mode > o->poseMode_) {
    o->poseMode_ = static_cast<int8_t>(mode);
  }
}

void World::flushPoseChanges() {
  for (size_t i = 0; i < poseQueue_.size(); ++i) {
    auto* o = static_cast<GameObject*>(ObjectTable::get(poseQueue_[i]));
    if (!o || o->poseMode_ < 0) continue;
    const int mode = o->poseMode_;
    o->poseMode_ = -1;
    if (o->destroyed_) continue;
    for (size_t k = 0; k < o->poseListeners_.size(); ++k) o->poseListeners_[k]->onPoseChanged(mode);
  }
  poseQueue_.clear();
}

// ---- scenes ----------------------------------------------------------------

void World::registerScene(const std::string& name, SceneBuilder builder) { scenes_[name] = std::move(builder); }

void World::loadScene(const std::string& name) { pendingScene_ = name; }

void World::loadSceneNow(const std::string& name) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) return;
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->transform_.parent() && !o->keepAcrossLoads_) destroy(o.get());
  destroyPending();
  delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                [](const Delayed& d) { return !ObjectTable::get(d.obj); }),
                 delayed_.end());
  sceneName_ = name;
  SceneBuilder builder = it->second;  // the builder may register scenes
  builder(*this);
}

}  // namespace bv
