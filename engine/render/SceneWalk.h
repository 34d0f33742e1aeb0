// One walk over the scene per frame that collects what the front end draws
// and plays: renderers, trails, particle effects, 3D labels, sound sources
// and UI widgets.
//
// The walk goes depth-first from the root objects in scene order, children
// in order, and skips every hidden subtree, so templates kept hidden in the
// scene cost nothing. Widgets come out in that order too, which is the UI's
// drawing order (later ones on top). Each component's kind is looked up once
// per dynamic type, not cast for every kind on every frame. The lists keep
// their capacity: after the first frames a walk allocates nothing. Pointers
// are good until the next World::frame().
#pragma once

#include <cstdint>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/ui/Widget.h"

namespace bv {

class World;
class GameObject;
class Component;
class MeshRenderer;
class SkinnedMeshRenderer;
class TrailRenderer;
class ParticleEffect;
class TextLabel3D;
class AudioSource;

class SceneWalk {
 public:
  struct WidgetEntry {
    Widget* widget;
    UIRect rect;  // reference pixels, laid out in the nearest widget ancestor
    int depth;    // nesting depth among widgets (0 = a top-level panel)
  };

  // Refills every list from `w`'s active objects.
  void collect(World& w);

  std::vector<MeshRenderer*> meshRenderers;
  std::vector<SkinnedMeshRenderer*> skinnedRenderers;
  std::vector<TrailRenderer*> trails;
  std::vector<ParticleEffect*> particles;
  std::vector<TextLabel3D*> labels;
  std::vector<AudioSource*> audioSources;
  std::vector<WidgetEntry> widgets;  // drawing order

 private:
  enum class Kind : uint8_t { Other, Mesh, Skinned, Trail, Particles, Label, Audio, Widget };
  Kind kindOf(const Component& c);
  void visit(GameObject* o, const UIRect& parentRect, int widgetDepth);

  std::unordered_map<std::type_index, Kind> kinds_;
  std::vector<GameObject*> roots_;
};

}  // namespace bv
