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
  for (Camera* c : w.findObjectsOfType<Camera>())
    if (c->isMain && c->enabled()) return c;
  return nullptr;
}

}  // namespace bv
