/*
 * Flattens the object tree into one list per kind of component. collect() empties the lists,
 * gathers the roots and hands each to visit(), which recurses through the children and carries the
 * enclosing widget's rectangle and depth down with it. visit() asks kindOf() which list a
 * component belongs to, so the order within a list is the order of visiting. The kind cache
 * outlives a walk, while the lists are refilled by each one.
 */
#include "engine/render/SceneWalk.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/render/MeshRenderer.h"
#include "core/render/ParticleEffect.h"
#include "core/render/SkinnedMeshRenderer.h"
#include "core/render/TextLabel3D.h"
#include "core/render/TrailRenderer.h"

namespace bv {

// The cast chain runs only on a cache miss, and its answer is stored even when it is Other. The
// first match wins; visit() relies on it for its unchecked static_cast.
SceneWalk::Kind SceneWalk::kindOf(const Component& c) {
  const std::type_index t(typeid(c));
  auto it = kinds_.find(t);
  if (it != kinds_.end()) return it->second;
  Kind k = Kind::Other;
  if (dynamic_cast<const MeshRenderer*>(&c)) k = Kind::Mesh;
  else if (dynamic_cast<const SkinnedMeshRenderer*>(&c)) k = Kind::Skinned;
  else if (dynamic_cast<const TrailRenderer*>(&c)) k = Kind::Trail;
  else if (dynamic_cast<const ParticleEffect*>(&c)) k = Kind::Particles;
  else if (dynamic_cast<const TextLabel3D*>(&c)) k = Kind::Label;
  else if (dynamic_cast<const AudioSource*>(&c)) k = Kind::Audio;
  else if (dynamic_cast<const Widget*>(&c)) k = Kind::Widget;
  kinds_.emplace(t, k);
  return k;
}

void SceneWalk::collect(World& w) {
  meshRenderers.clear();
  skinnedRenderers.clear();
  trails.clear();
  particles.clear();
  labels.clear();
  audioSources.clear();
  widgets.clear();
  // Roots first into a list of their own: the walk must not depend on
  // objects() staying put while it runs (it does; this is cheap insurance).
  roots_.clear();
  // Only parentless objects start a walk; the rest are reached through their parents, so none is
  // visited twice.
  for (const auto& o : w.objects())
    if (!o->isDestroyed() && o->activeInHierarchy() && o->transform().parent() == nullptr) roots_.push_back(o.get());
  const UIRect screen = Widget::referenceScreen();
  for (GameObject* r : roots_) visit(r, screen, 0);
}

void SceneWalk::visit(GameObject* o, const UIRect& parentRect, int widgetDepth) {
  if (o->isDestroyed() || !o->activeInHierarchy()) return;
  // Without a widget here, the parent's values pass through unchanged: in panel, plain object,
  // button, the panel has depth 0 and the button gets depth 1 and the panel's rectangle.
  UIRect childRect = parentRect;
  int childDepth = widgetDepth;
  bool hasWidget = false;
  for (const auto& up : o->components()) {
    Component* c = up.get();
    if (c->isDestroyed()) continue;
    const Kind k = kindOf(*c);
    if (!c->enabled() && k != Kind::Widget) continue;
    switch (k) {
      case Kind::Mesh: meshRenderers.push_back(static_cast<MeshRenderer*>(c)); break;
      case Kind::Skinned: skinnedRenderers.push_back(static_cast<SkinnedMeshRenderer*>(c)); break;
      case Kind::Trail: trails.push_back(static_cast<TrailRenderer*>(c)); break;
      case Kind::Particles: particles.push_back(static_cast<ParticleEffect*>(c)); break;
      case Kind::Label: labels.push_back(static_cast<TextLabel3D*>(c)); break;
      case Kind::Audio: audioSources.push_back(static_cast<AudioSource*>(c)); break;
      case Kind::Widget: {
        // The first widget on an object lays out its children, enabled or
        // not (as Widget::screenRect does); only enabled ones are drawn.
        auto* wd = static_cast<Widget*>(c);
        // Every widget on this object is laid out in parentRect, so a second one is a sibling of
        // the first, not nested in it.
        const UIRect r = wd->layoutIn(parentRect);
        if (c->enabled()) widgets.push_back({wd, r, widgetDepth});
        if (!hasWidget) {
          childRect = r;
          childDepth = widgetDepth + 1;
          hasWidget = true;
        }
        break;
      }
      case Kind::Other: break;
    }
  }
  const Transform& t = o->transform();
  for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), childRect, childDepth);
}

}  // namespace bv
