// A named scene object: an active flag, a layer, a Transform and components.
//
// The World owns every GameObject; an object owns its components. An object
// is active in the hierarchy when it and all its ancestors are shown.
// Components are created (onCreate) when their object is first active in the
// hierarchy: at once for an active object (also while cloning), at first
// show for a hidden one. Destruction is deferred to the end of the frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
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
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Self first, then descendants depth-first in child order. Hidden objects
  // are skipped (with their subtrees) unless includeHidden.
  template <class T>
  T* getComponentInChildren(bool includeHidden = false) const {
    if (!includeHidden && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (int i = 0; i < transform_.childCount(); ++i)
      if (auto* t = transform_.child(i)->gameObject()->getComponentInChildren<T>(includeHidden)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeHidden = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeHidden);
    return out;
  }
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeHidden) const {
    if (!includeHidden && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (int i = 0; i < transform_.childCount(); ++i)
      transform_.child(i)->gameObject()->collectInChildren<T>(out, includeHidden);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Components told when this object's world pose changes (physics proxies).
  void addPoseListener(Component* c);
  void removePoseListener(Component* c);
  const std::vector<Component*>& poseListeners() const { return poseListeners_; }

 private:
  friend class World;
  friend class Transform;
  void attach(std::unique_ptr<Component> c);
  void refreshActive(bool parentActive);

  World* world_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  int layer_ = 0;
  std::vector<Component*> poseListeners_;
  int8_t poseMode_ = -1;  // queued pose change (see Transform::markDirty), -1 = none
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool keepAcrossLoads_ = false;
};

template <class T>
T* Component::getComponent() const {
  return go_ ? go_->getComponent<T>() : nullptr;
}

}  // namespace bv
