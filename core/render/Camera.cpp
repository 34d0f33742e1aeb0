#include "core/render/Camera.h"

#include "core/World.h"

namespace bv {

void Camera::setFieldOfView(float degrees) {
  if (std::isnan(degrees)) return;
  fov_ = clamp(degrees, kMinFov, kMaxFov);
}

void Camera::setClipPlanes(float nearUnits, float farUnits) {
  if (std::isnan(nearUnits) || std::isnan(farUnits)) return;
  near_ = std::max(nearUnits, 1e-4f);
  far_ = std::max(farUnits, near_ * 1.001f);
}

Camera* Camera::main(World& w) {
  // The first candidate in scene order, as findObjectsOfType lists them,
  // without building the list: the renderer asks every frame.
  auto candidate = [](const Camera& c) { return c.isMain && c.enabled(); };
  for (auto& o : w.objects()) {
    if (o->isDestroyed() || !o->activeInHierarchy()) continue;
    if (Camera* c = o->findComponent<Camera>(candidate)) return c;
  }
  return nullptr;
}

}  // namespace bv
