// Components: the behaviour on a scene object.
//
// A component lives on exactly one GameObject and as long as it. The World
// calls its hooks: onCreate when its object is first active in the hierarchy
// (inside the call that made it so), onStart just before its first tick of
// any kind, then the ticks, the contact and trigger hooks, the application
// hooks and onDestroy at the end of the frame it was destroyed in. A hidden
// object's components get no ticks.
//
// Game components derive from Comp<Self> (or Comp<Self, Base>), which gives
// them copying for clones and tells the World which ticks they override, so
// the tick lists hold only components that have work to do. A component that
// holds Refs lists them in visitRefs() so clones re-point the inner ones.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "core/Ref.h"
#include "core/Routine.h"

namespace bv {

class GameObject;
class Transform;
class World;
class Collider;
struct Contact;

enum Hook : uint32_t {
  kHookTick = 1u << 0,
  kHookPhysicsTick = 1u << 1,
  kHookLateTick = 1u << 2,
  kHookContact = 1u << 3,
  kHookTrigger = 1u << 4,
  kHookApp = 1u << 5,
};
// The hooks a frame runs through the World's tick lists.
constexpr uint32_t kTickHooks = kHookTick | kHookPhysicsTick | kHookLateTick;

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& o) : Object(o), enabled_(o.enabled_), idleHooks_(o.idleHooks_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  Component* asComponent() override { return this; }
  GameObject* gameObject() const { return go_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled, on an object active in the hierarchy, not being destroyed.
  bool isActiveAndEnabled() const;
  bool isDestroyed() const { return destroyed_; }

  // A component says one of its tick hooks (kHookTick, kHookPhysicsTick,
  // kHookLateTick) has nothing to do until it says otherwise: the passes
  // skip it without a call, and it goes back to its creation place when it
  // wakes. A clone keeps the setting, as it keeps the fields that led to it.
  void setHooksIdle(uint32_t hooks, bool idle);
  uint32_t idleHooks() const { return idleHooks_; }

  template <class T>
  T* getComponent() const;

  // Starts a stepped routine owned by this component; it runs at once up to
  // its first wait.
  RoutineHandle startRoutine(Routine r);
  void stopAllRoutines();
  // Calls fn after `seconds` of scaled time, unless this component is gone.
  void invoke(float seconds, std::function<void()> fn);

  // Hooks.
  virtual void onCreate() {}
  virtual void onStart() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void tick() {}
  virtual void physicsTick() {}
  virtual void lateTick() {}
  virtual void onContactBegin(const Contact&) {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onAppPause(bool) {}
  virtual void onAppFocus(bool) {}
  virtual void onDestroy() {}
  // Pose listeners only (see GameObject::addPoseListener); mode as in
  // Transform::markDirty.
  virtual void onPoseChanged(int /*mode*/) {}
  // Pose listeners only: the object's layer changed.
  virtual void onLayerChanged() {}

  // Copy for a clone: field values, never identity.
  virtual std::unique_ptr<Component> cloneComponent() const = 0;
  virtual void visitRefs(RefVisitor&) {}
  uint32_t hookMask() const { return hooks_; }

 protected:
  uint32_t hooks_ = 0;

 private:
  friend class World;
  friend class GameObject;
  friend class TickList;
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool startDue_ = false;  // waits in the World's start queue
  bool enableDelivered_ = false;  // onEnable ran since the last onDisable
  uint8_t listed_ = 0;  // tick hooks whose World lists hold it (see World::relist)
  uint8_t idleHooks_ = 0;  // tick hooks it said have nothing to do (setHooksIdle)
  int routines_ = 0;  // tasks started by this component, for cheap cancels
  uint64_t createdSeq_ = 0;  // creation order: the order starts run in
};

template <class D, class Base>
constexpr uint32_t hookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&D::tick), void (Component::*)()>) m |= kHookTick;
  if constexpr (!std::is_same_v<decltype(&D::physicsTick), void (Component::*)()>) m |= kHookPhysicsTick;
  if constexpr (!std::is_same_v<decltype(&D::lateTick), void (Component::*)()>) m |= kHookLateTick;
  if constexpr (!std::is_same_v<decltype(&D::onContactBegin), void (Component::*)(const Contact&)>) m |= kHookContact;
  if constexpr (!std::is_same_v<decltype(&D::onTriggerEnter), void (Component::*)(Collider&)> ||
                !std::is_same_v<decltype(&D::onTriggerExit), void (Component::*)(Collider&)>)
    m |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&D::onAppPause), void (Component::*)(bool)> ||
                !std::is_same_v<decltype(&D::onAppFocus), void (Component::*)(bool)>)
    m |= kHookApp;
  return m;
}

template <class D, class Base = Component>
class Comp : public Base {
 public:
  Comp() { this->hooks_ = hookMaskOf<D, Base>(); }
  Comp(const Comp& o) : Base(o) { this->hooks_ = hookMaskOf<D, Base>(); }
  std::unique_ptr<Component> cloneComponent() const override {
    return std::make_unique<D>(static_cast<const D&>(*this));
  }
};

}  // namespace bv
