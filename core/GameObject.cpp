#include "core/GameObject.h"

#include <algorithm>

#include "core/World.h"

namespace bv {

GameObject::GameObject(World* world, std::string name) : world_(world), name_(std::move(name)), transform_(this) {
  registerObject();
}

GameObject::~GameObject() {
  // Components go first so that a Ref to one never outlives its object's slot.
  components_.clear();
  unregisterObject();
}

void GameObject::setActive(bool on) {
  if (on == activeSelf_) return;
  activeSelf_ = on;
  Transform* p = transform_.parent();
  refreshActive(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now)
    world_->activateTree(this);
  else
    world_->deactivateTree(this);
  // Hooks may re-shape the hierarchy; walk a snapshot and re-check parents.
  std::vector<Transform*> kids = transform_.children_;
  for (Transform* t : kids)
    if (t->parent() == &transform_) t->gameObject()->refreshActive(activeInHierarchy_);
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->go_ = this;
  raw->registerObject();
  components_.push_back(std::move(c));
  if (activeInHierarchy_) world_->onComponentCreated(raw);
}

void GameObject::setLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  for (size_t i = 0; i < poseListeners_.size(); ++i) poseListeners_[i]->onLayerChanged();
}

void GameObject::addPoseListener(Component* c) {
  if (std::find(poseListeners_.begin(), poseListeners_.end(), c) == poseListeners_.end()) poseListeners_.push_back(c);
}

void GameObject::removePoseListener(Component* c) {
  poseListeners_.erase(std::remove(poseListeners_.begin(), poseListeners_.end(), c), poseListeners_.end());
}

}  // namespace bv
