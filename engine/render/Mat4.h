// A 4x4 float matrix in OpenGL's column-major layout, and the few
// transforms the renderer needs: a pose to a matrix, the camera's view and
// its projection.
//
// Axes follow core/Math.h: left-handed, +x right, +y up, +z forward. The
// view looks along +z, which matches OpenGL's normalised device space (z
// into the screen), so the projection keeps the sign of z and front faces
// (clockwise seen from the front, see core/render/Mesh.h) stay clockwise on
// screen.
#pragma once

#include "core/Math.h"

namespace bv {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  static Mat4 identity() { return {}; }
  // Translation * rotation * scale.
  static Mat4 trs(Vec3 pos, Quat rot, Vec3 scale);
  // The inverse of a pose without scale: world to view space.
  static Mat4 view(Vec3 eye, Quat rot);
  // Vertical field of view in degrees; near and far > 0. Maps view z = near
  // to -1 and z = far to +1.
  static Mat4 perspective(float fovYDegrees, float aspect, float nearZ, float farZ);
  // Pixels (origin bottom-left) to clip space.
  static Mat4 ortho(float width, float height);

  Mat4 operator*(const Mat4& o) const;
  Vec3 transformPoint(Vec3 p) const;   // w assumed 1, no divide
  Vec3 transformVector(Vec3 v) const;  // the 3x3 part only
  // Clip-space position with the perspective divide; w <= 0 reports false.
  bool project(Vec3 p, Vec3& ndc) const;
};

// The six planes of a view-projection matrix, each (normal, d) with the
// inside where dot(n, p) + d >= 0.
struct Frustum {
  float planes[6][4] = {};
  static Frustum fromViewProj(const Mat4& vp);
  // False only when the sphere lies wholly outside one plane.
  bool sphereVisible(Vec3 center, float radius) const;
};

}  // namespace bv
