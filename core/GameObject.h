// A named scene object: an active flag, a layer, a Transform and components.
//
// The World owns every GameObject; an object owns its components. An object
// is active in the hierarchy when it and all its ancestors are shown.
// Components are created (onCreate) when their object is first active in the
// hierarchy: at once for an active object (also while cloning), at first
// show for a hidden one. Destruction is deferred to the end of the frame.
//
// Finding components by type goes through componentCast (a remembered
// dynamic_cast) and, below an object, through type masks (TypeMask.h): an
// object keeps the type bits of its components and of its descendants, so a
// search skips the subtrees that hold nothing of the type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/ComponentCast.h"
#include "core/TypeMask.h"
#include "core/Layers.h"
#include "core/Transform.h"

namespace bv {

class World;

class GameObject : public Object {
 public:
  GameObject(World* world, std::string name);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  World& world() const { return *world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Shows or hides; showing may run creation hooks inside this call.
  void setActive(bool on);

  int layer() const { return layer_; }
  // Does not recurse into children.
  void setLayer(int layer);
  bool isLayer(const char* name) const { return layer_ == layerFromName(name); }

  // True from the destroy call until the object is gone.
  bool isDestroyed() const { return destroyed_; }
  void setKeepAcrossLoads(bool keep) { keepAcrossLoads_ = keep; }
  bool keepAcrossLoads() const { return keepAcrossLoads_; }

  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  // The first component of type T (or derived) on this object, or null.
  template <class T>
  T* getComponent() const {
    if (!(ownTypes_ & typeMaskOf<T>())) return nullptr;
    return firstOwn<T>();
  }
  // The first component of type T on this object for which pred(T&) holds.
  template <class T, class Pred>
  T* findComponent(Pred&& pred) const {
    if (!(ownTypes_ & typeMaskOf<T>())) return nullptr;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = componentCast<T>(c.get()); t && pred(*t)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    if (ownTypes_ & typeMaskOf<T>()) collectOwn<T>(out);
    return out;
  }
  // Self first, then descendants depth-first in child order. Hidden objects
  // are skipped (with their subtrees) unless includeHidden.
  template <class T>
  T* getComponentInChildren(bool includeHidden = false) const {
    return findBelow<T>(includeHidden, typeMaskOf<T>());
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeHidden = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeHidden);
    return out;
  }
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeHidden) const {
    collectBelow<T>(out, includeHidden, typeMaskOf<T>());
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Moves on whenever this object's components change (one added, destroyed
  // or freed): a component looked up here stays the answer while it holds.
  uint32_t componentsVersion() const { return componentsVersion_; }

  // Components told when this object's world pose changes (physics proxies).
  void addPoseListener(Component* c);
  void removePoseListener(Component* c);
  const std::vector<Component*>& poseListeners() const { return poseListeners_; }

 private:
  friend class World;
  friend class Transform;
  void attach(std::unique_ptr<Component> c);
  void refreshActive(bool parentActive);
  // Type bits: a component arrived / this object went under a parent.
  void addOwnTypes(uint64_t bits);
  void typesJoinParent();

  template <class T>
  T* firstOwn() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = componentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void collectOwn(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
  }
  template <class T>
  T* findBelow(bool includeHidden, uint64_t mask) const {
    if (!includeHidden && !activeInHierarchy_) return nullptr;
    if (ownTypes_ & mask)
      if (auto* t = firstOwn<T>()) return t;
    if (belowTypes_ & mask)
      for (Transform* k : transform_.children_)
        if (auto* t = k->gameObject()->findBelow<T>(includeHidden, mask)) return t;
    return nullptr;
  }
  template <class T>
  void collectBelow(std::vector<T*>& out, bool includeHidden, uint64_t mask) const {
    if (!includeHidden && !activeInHierarchy_) return;
    if (ownTypes_ & mask) collectOwn<T>(out);
    if (belowTypes_ & mask)
      for (Transform* k : transform_.children_) k->gameObject()->collectBelow<T>(out, includeHidden, mask);
  }

  World* world_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  int layer_ = 0;
  std::vector<Component*> poseListeners_;
  uint32_t componentsVersion_ = 0;
  int8_t poseMode_ = -1;  // queued pose change (see Transform::markDirty), -1 = none
  bool hasForeignListener_ = false;  // a pose listener of another object is on the list
  // Type bits (TypeMask.h) of this object's components and of everything
  // below it; only ever added to, so they may claim more than is there.
  uint64_t ownTypes_ = 0;
  uint64_t belowTypes_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool keepAcrossLoads_ = false;
  uint64_t serial_ = 0;  // creation order in its world: the world's list is sorted by it
};

template <class T>
T* Component::getComponent() const {
  return go_ ? go_->getComponent<T>() : nullptr;
}

}  // namespace bv
