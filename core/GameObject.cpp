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
  // First the whole subtree takes its new state, so hooks that look below
  // their object (components in children) see it; then the hooks run,
  // parents before children.
  std::vector<GameObject*> changed;
  auto mark = [&](auto& self, GameObject* g, bool parentOn) -> void {
    const bool now = parentOn && g->activeSelf_;
    if (now == g->activeInHierarchy_) return;
    g->activeInHierarchy_ = now;
    changed.push_back(g);
    for (Transform* t : g->transform_.children_) self(self, t->gameObject(), now);
  };
  mark(mark, this, parentActive);
  if (changed.empty()) return;
  const bool on = changed.front()->activeInHierarchy_;
  std::vector<Ref<GameObject>> refs(changed.begin(), changed.end());
  for (auto& r : refs) {
    GameObject* g = r.get();
    // A hook may have re-shaped or re-shown things meanwhile.
    if (!g || g->destroyed_ || g->activeInHierarchy_ != on) continue;
    if (on)
      world_->activateTree(g);
    else
      world_->deactivateTree(g);
  }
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
