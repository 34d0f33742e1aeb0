// A camera: what the renderer draws the scene through.
//
// Plain data: field of view, clip planes and clear colour, read by the
// renderer each frame at the camera object's world pose. The main camera is
// the first active, enabled camera marked `isMain` (scene order); the
// renderer draws through it, and game code finds it with Camera::main().
#pragma once

#include "core/Component.h"
#include "core/Math.h"

namespace bv {

class World;

class Camera : public Comp<Camera> {
 public:
  // Vertical field of view in degrees, kept within [kMinFov, kMaxFov] (the
  // projection divides by tan(fov / 2)).
  float fieldOfView() const { return fov_; }
  void setFieldOfView(float degrees);
  static constexpr float kMinFov = 0.01f;
  static constexpr float kMaxFov = 179.0f;

  // Clip planes in world units; near is kept above 0 and far beyond near.
  float nearClip() const { return near_; }
  float farClip() const { return far_; }
  void setClipPlanes(float nearUnits, float farUnits);

  Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};  // RGBA behind everything
  float depth = 0;      // cameras draw in rising depth order
  bool isMain = true;   // a candidate for main()

  // The first active, enabled camera marked isMain, or null.
  static Camera* main(World& w);

 private:
  float fov_ = 60.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
};

}  // namespace bv
