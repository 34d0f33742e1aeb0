// The named tables of a build: materials, sound clips, physics materials,
// prefabs, and one shared mesh per procedural shape and size.
#include <cstdio>
#include <cstring>

#include "core/GameObject.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "scene/SceneAssembly.h"

namespace bv {

// ---- tables --------------------------------------------------------------------

void SceneAssembly::makeTables() {
  // Has to run before objects are assembled: material() and sound() answer null for a name not yet
  // copied here, while physicsMaterial() reads the description directly. Each material is made
  // once, so the objects naming it share one instance.
  for (const auto& [name, m] : d_.materials) {
    MaterialPtr p = Material::make(name, m.color);
    p->emissionOn = m.emissionOn;
    p->emission = m.emission;
    p->transparent = m.transparent;
    materials_[name] = p;
  }
  for (const auto& [name, s] : d_.sounds) sounds_[name] = AudioClip::make(name, s.length, s.synth);
}

MaterialPtr SceneAssembly::material(const std::string& name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

AudioClipPtr SceneAssembly::sound(const std::string& name) const {
  auto it = sounds_.find(name);
  return it == sounds_.end() ? nullptr : it->second;
}

GameObject* SceneAssembly::prefab(const std::string& name) const {
  auto it = prefabs_.find(name);
  return it == prefabs_.end() ? nullptr : it->second;
}

// An unknown name gives a default-constructed PhysicsMaterial, not null, because the result is a
// value that can go straight to a collider.
PhysicsMaterial SceneAssembly::physicsMaterial(const std::string& name) const {
  auto it = d_.physicsMaterials.find(name);
  return it == d_.physicsMaterials.end() ? PhysicsMaterial{} : it->second;
}

namespace {

// Copies the raw bits so that sizes can serve as an exact integer key; memcpy avoids the aliasing
// breach of a pointer cast.
uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

}  // namespace

// Looks in two places: the exact bits in meshesSeen_, then the printed text in meshes_. The first
// spares the formatting on repeats. The leading 1, 2 or 3 keeps shapes with equal numbers apart; a
// plane ignores size.y, and kind None gives null.
MeshPtr SceneAssembly::mesh(const MeshData& m) {
  std::array<uint32_t, 4> seen{};
  switch (m.kind) {
    case MeshKind::Box: seen = {1, bitsOf(m.size.x), bitsOf(m.size.y), bitsOf(m.size.z)}; break;
    case MeshKind::Plane: seen = {2, bitsOf(m.size.x), bitsOf(m.size.z), 0}; break;
    case MeshKind::Cylinder: seen = {3, bitsOf(m.radius), bitsOf(m.width), static_cast<uint32_t>(m.segments)}; break;
    case MeshKind::None: return nullptr;
  }
  if (auto it = meshesSeen_.find(seen); it != meshesSeen_.end()) return it->second;
  // One mesh per shape and size as printed, shared by every object that draws it.
  char key[128];
  switch (m.kind) {
    case MeshKind::Box: std::snprintf(key, sizeof key, "box %g %g %g", m.size.x, m.size.y, m.size.z); break;
    case MeshKind::Plane: std::snprintf(key, sizeof key, "plane %g %g", m.size.x, m.size.z); break;
    case MeshKind::Cylinder: std::snprintf(key, sizeof key, "cyl %g %g %d", m.radius, m.width, m.segments); break;
    case MeshKind::None: return nullptr;
  }
  auto it = meshes_.find(key);
  // Sizes whose bits differ may print alike: 1 and 1.0000001 both give "1" under %g, so the second
  // reuses the first mesh and its bits are remembered too.
  if (it != meshes_.end()) return meshesSeen_[seen] = it->second;
  MeshPtr made;
  switch (m.kind) {
    case MeshKind::Box: made = Mesh::box(m.size); break;
    case MeshKind::Plane: made = Mesh::plane(m.size.x, m.size.z); break;
    case MeshKind::Cylinder: made = Mesh::cylinder(m.radius, m.width, m.segments); break;
    case MeshKind::None: break;
  }
  meshes_[key] = made;
  meshesSeen_[seen] = made;
  return made;
}

// Kind None adds neither MeshFilter nor MeshRenderer. An unknown material name still adds both,
// with a null material passed on.
void SceneAssembly::addMesh(GameObject& g, const MeshData& m, const std::string& mat) {
  if (m.kind == MeshKind::None) return;
  g.addComponent<MeshFilter>()->setSharedMesh(mesh(m));
  g.addComponent<MeshRenderer>()->setSharedMaterial(material(mat));
}

}  // namespace bv
