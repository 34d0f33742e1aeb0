/*
 * Builds the renderer's matrices and derives culling planes from them. A quaternion becomes three
 * rotated axes, which trs scales and stores as columns, while view stores the same axes as rows to
 * undo the pose. Vectors are columns, so products apply right to left: projection * view takes a
 * world point to clip space, and planes taken from that product are in world space.
 */
#include "engine/render/Mat4.h"

#include <cmath>

namespace bv {

namespace {

// Columns of the rotation matrix of a unit quaternion (Hamilton product, as
// Quat::operator*(Vec3) rotates).
void rotationColumns(Quat q, Vec3& cx, Vec3& cy, Vec3& cz) {
  // The products below give a pure rotation for unit length only.
  q = q.normalized();
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // A quarter turn about y has y = w = 0.7071, so yy = wy = 0.5: cx becomes (0, 0, -1) and cz (1,
  // 0, 0), turning forward to the right.
  cx = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
  cy = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
  cz = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
}

}  // namespace

Mat4 Mat4::trs(Vec3 pos, Quat rot, Vec3 s) {
  Vec3 cx, cy, cz;
  rotationColumns(rot, cx, cy, cz);
  cx *= s.x;
  cy *= s.y;
  cz *= s.z;
  Mat4 r;
  r.m[0] = cx.x, r.m[1] = cx.y, r.m[2] = cx.z, r.m[3] = 0;
  r.m[4] = cy.x, r.m[5] = cy.y, r.m[6] = cy.z, r.m[7] = 0;
  r.m[8] = cz.x, r.m[9] = cz.y, r.m[10] = cz.z, r.m[11] = 0;
  r.m[12] = pos.x, r.m[13] = pos.y, r.m[14] = pos.z, r.m[15] = 1;
  return r;
}

Mat4 Mat4::view(Vec3 eye, Quat rot) {
  Vec3 cx, cy, cz;
  rotationColumns(rot, cx, cy, cz);
  // The transpose of the rotation, then minus the rotated eye.
  Mat4 r;
  r.at(0, 0) = cx.x, r.at(0, 1) = cx.y, r.at(0, 2) = cx.z;
  r.at(1, 0) = cy.x, r.at(1, 1) = cy.y, r.at(1, 2) = cy.z;
  r.at(2, 0) = cz.x, r.at(2, 1) = cz.y, r.at(2, 2) = cz.z;
  // With no rotation and the eye at (0, 0, 5), at(2, 3) is -5, so world z 7 becomes view z 2.
  r.at(0, 3) = -dot(cx, eye);
  r.at(1, 3) = -dot(cy, eye);
  r.at(2, 3) = -dot(cz, eye);
  return r;
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float n, float f) {
  const float t = 1.0f / std::tan(fovYDegrees * kDeg2Rad * 0.5f);
  Mat4 r;
  // A new Mat4 is the identity, whose 1 at (3, 3) would otherwise be added to w.
  for (float& v : r.m) v = 0;
  r.at(0, 0) = t / (aspect > 0 ? aspect : 1.0f);
  r.at(1, 1) = t;
  // For n = 1 and f = 3 this is 2 and the next term -3: z = 1 gives (2 - 3) / 1 = -1, z = 3 gives
  // (6 - 3) / 3 = 1.
  r.at(2, 2) = (f + n) / (f - n);
  r.at(2, 3) = -2.0f * f * n / (f - n);
  // Copies view z into w, so the divide shrinks distant things and points behind the camera get a
  // negative w.
  r.at(3, 2) = 1.0f;
  return r;
}

Mat4 Mat4::ortho(float w, float h) {
  Mat4 r;
  // At width 800, x = 0 lands on -1 and x = 800 on 800 * 2 / 800 - 1 = 1.
  r.at(0, 0) = 2.0f / (w > 0 ? w : 1.0f);
  r.at(1, 1) = 2.0f / (h > 0 ? h : 1.0f);
  r.at(2, 2) = -1.0f;
  r.at(0, 3) = -1.0f;
  r.at(1, 3) = -1.0f;
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rw = 0; rw < 4; ++rw) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(rw, k) * o.at(k, c);
      r.at(rw, c) = s;
    }
  return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
  return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
          at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
          at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vec3 Mat4::transformVector(Vec3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

bool Mat4::project(Vec3 p, Vec3& ndc) const {
  const float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // Written as a negation so that a NaN w is refused too; ndc is then left untouched.
  if (!(w > 1e-6f)) return false;
  const Vec3 c = transformPoint(p);
  ndc = c / w;
  return true;
}

Frustum Frustum::fromViewProj(const Mat4& vp) {
  Frustum f;
  // Gribb & Hartmann: row 3 plus or minus rows 0, 1, 2.
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 2; ++s) {
      float* p = f.planes[i * 2 + s];
      const float sign = s == 0 ? 1.0f : -1.0f;
      // Clip space keeps -w <= x <= w, so w + x >= 0 is the left plane and w - x >= 0 the right;
      // bottom, top, near and far follow.
      for (int c = 0; c < 4; ++c) p[c] = vp.at(3, c) + sign * vp.at(i, c);
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // Unit normals make plane values true distances, which sphereVisible compares with a radius.
      if (len > 0)
        for (int c = 0; c < 4; ++c) p[c] /= len;
    }
  return f;
}

// With radius 2, a plane value of -1.5 keeps the sphere and -2.5 drops it. A sphere beyond a
// corner may pass every plane, so true means only possibly visible.
bool Frustum::sphereVisible(Vec3 c, float r) const {
  for (const auto& p : planes)
    if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -r) return false;
  return true;
}

}  // namespace bv
