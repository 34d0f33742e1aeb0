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
    // The tick lists follow at once, before any hook runs.
    g->world_->relistComponents(g);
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
  addOwnTypes(typeBitOf(*raw));
  components_.push_back(std::move(c));
  ++componentsVersion_;
  if (activeInHierarchy_) world_->onComponentCreated(raw);
}

void GameObject::addOwnTypes(uint64_t bits) {
  ownTypes_ |= bits;
  typesJoinParent();
}

void GameObject::typesJoinParent() {
  // Every ancestor's belowTypes_ holds its children's bits, so the walk
  // stops at the first one that already has them all.
  const uint64_t bits = ownTypes_ | belowTypes_;
  for (Transform* t = transform_.parent(); t; t = t->parent()) {
    GameObject* g = t->gameObject();
    if ((g->belowTypes_ & bits) == bits) break;
    g->belowTypes_ |= bits;
  }
}

void GameObject::setLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  for (size_t i = 0; i < poseListeners_.size(); ++i) poseListeners_[i]->onLayerChanged();
}

void GameObject::addPoseListener(Component* c) {
  if (std::find(poseListeners_.begin(), poseListeners_.end(), c) != poseListeners_.end()) return;
  poseListeners_.push_back(c);
  // A listener from another object can be destroyed without this one: the
  // World keeps this list clean of it.
  if (c->gameObject() != this && !hasForeignListener_) {
    hasForeignListener_ = true;
    world_->foreignListenerHosts_.push_back(rawRef());
  }
}

void GameObject::removePoseListener(Component* c) {
  poseListeners_.erase(std::remove(poseListeners_.begin(), poseListeners_.end(), c), poseListeners_.end());
}

}  // namespace bv
