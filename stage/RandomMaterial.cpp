#include "stage/RandomMaterial.h"

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/render/MeshRenderer.h"
#include "core/render/SkinnedMeshRenderer.h"

namespace bv {

void RandomMaterial::onStart() {
  // An empty list is refused by the scene check; here it only means nothing to pick.
  if (materials.empty()) return;
  const int n = static_cast<int>(materials.size());
  auto pick = [&] { return materials[static_cast<size_t>(Random::range(0, n))]; };
  if (auto* r = gameObject()->getComponent<MeshRenderer>()) r->setMaterial(pick());
  if (auto* r = gameObject()->getComponent<SkinnedMeshRenderer>()) r->setMaterial(pick());
  if (auto* r = gameObject()->getComponentInChildren<SkinnedMeshRenderer>()) r->setMaterial(pick());
}

}  // namespace bv
