/*
 * Builds world-space boxes and spheres from collider descriptions and answers ray, bounds and
 * overlap queries on them in closed form. boxHalfExtents and sphereRadius are the one source of
 * sizes: volume, inertia and makeWorldShape all go through them, so mass and collision geometry
 * agree. A WorldShape then feeds worldAabb and overlaps, which picks its test from the pair of
 * types. No state is kept, but poses must hold a pure rotation and ray directions must have unit
 * length.
 */
#include "engine/physics/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace bv::phys {
namespace {

// A NaN or infinite input becomes 0, which the size functions later raise to kMinExtent. A
// mirrored scale counts by its magnitude.
btScalar safeAbs(float v) {
  btScalar a = std::fabs(v);
  return std::isfinite(a) ? a : btScalar(0);
}

btVector3 absScale(const ColliderDesc& d) { return {safeAbs(d.scale.x), safeAbs(d.scale.y), safeAbs(d.scale.z)}; }

// Clamping the centre in the box's own frame gives the nearest box point; a centre inside clamps
// to itself and so overlaps at distance 0. With half 1, centre x = 1.5 and r = 0.5, q.x is 1 and
// 0.25 <= 0.25 counts as touching.
bool sphereBox(const btVector3& c, btScalar r, const WorldShape& box) {
  btVector3 p = box.pose.invXform(c);
  btVector3 q(std::clamp(p.x(), -box.half.x(), box.half.x()), std::clamp(p.y(), -box.half.y(), box.half.y()),
              std::clamp(p.z(), -box.half.z(), box.half.z()));
  return (p - q).length2() <= r * r;
}

// Separating axis test of two oriented boxes (15 axes). The epsilon keeps
// the edge-edge axes of nearly parallel boxes from giving false separations.
bool boxBox(const WorldShape& a, const WorldShape& b) {
  const btMatrix3x3& A = a.pose.getBasis();
  const btMatrix3x3& B = b.pose.getBasis();
  btScalar R[3][3], AR[3][3];
  const btScalar eps = 1e-6f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // R holds the cosines between the axes of a and b, which lets the whole test run in a's
      // frame.
      R[i][j] = A.getColumn(i).dot(B.getColumn(j));
      AR[i][j] = std::fabs(R[i][j]) + eps;
    }
  btVector3 tw = b.pose.getOrigin() - a.pose.getOrigin();
  btScalar t[3] = {tw.dot(A.getColumn(0)), tw.dot(A.getColumn(1)), tw.dot(A.getColumn(2))};
  const btVector3& ea = a.half;
  const btVector3& eb = b.half;
  btScalar ra, rb;
  // Face axes of a: its own reach is one half extent, while b's is the sum of its half extents
  // projected on that axis.
  for (int i = 0; i < 3; ++i) {
    ra = ea[i];
    rb = eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  // Face axes of b: column i of R projects the centre offset onto b's axis i.
  for (int i = 0; i < 3; ++i) {
    ra = ea[0] * AR[0][i] + ea[1] * AR[1][i] + ea[2] * AR[2][i];
    rb = eb[i];
    if (std::fabs(t[0] * R[0][i] + t[1] * R[1][i] + t[2] * R[2][i]) > ra + rb) return false;
  }
  // A0 x B0..B2
  ra = ea[1] * AR[2][0] + ea[2] * AR[1][0];
  // Each box's half extent along its own crossed axis drops out, being perpendicular to the
  // product. The axes are not normalised: both sides of the comparison scale by the same length.
  rb = eb[1] * AR[0][2] + eb[2] * AR[0][1];
  if (std::fabs(t[2] * R[1][0] - t[1] * R[2][0]) > ra + rb) return false;
  ra = ea[1] * AR[2][1] + ea[2] * AR[1][1];
  rb = eb[0] * AR[0][2] + eb[2] * AR[0][0];
  if (std::fabs(t[2] * R[1][1] - t[1] * R[2][1]) > ra + rb) return false;
  ra = ea[1] * AR[2][2] + ea[2] * AR[1][2];
  rb = eb[0] * AR[0][1] + eb[1] * AR[0][0];
  if (std::fabs(t[2] * R[1][2] - t[1] * R[2][2]) > ra + rb) return false;
  // A1 x B0..B2
  ra = ea[0] * AR[2][0] + ea[2] * AR[0][0];
  rb = eb[1] * AR[1][2] + eb[2] * AR[1][1];
  if (std::fabs(t[0] * R[2][0] - t[2] * R[0][0]) > ra + rb) return false;
  ra = ea[0] * AR[2][1] + ea[2] * AR[0][1];
  rb = eb[0] * AR[1][2] + eb[2] * AR[1][0];
  if (std::fabs(t[0] * R[2][1] - t[2] * R[0][1]) > ra + rb) return false;
  ra = ea[0] * AR[2][2] + ea[2] * AR[0][2];
  rb = eb[0] * AR[1][1] + eb[1] * AR[1][0];
  if (std::fabs(t[0] * R[2][2] - t[2] * R[0][2]) > ra + rb) return false;
  // A2 x B0..B2
  ra = ea[0] * AR[1][0] + ea[1] * AR[0][0];
  rb = eb[1] * AR[2][2] + eb[2] * AR[2][1];
  if (std::fabs(t[1] * R[0][0] - t[0] * R[1][0]) > ra + rb) return false;
  ra = ea[0] * AR[1][1] + ea[1] * AR[0][1];
  rb = eb[0] * AR[2][2] + eb[2] * AR[2][0];
  if (std::fabs(t[1] * R[0][1] - t[0] * R[1][1]) > ra + rb) return false;
  ra = ea[0] * AR[1][2] + ea[1] * AR[0][2];
  rb = eb[0] * AR[2][1] + eb[1] * AR[2][0];
  if (std::fabs(t[1] * R[0][2] - t[0] * R[1][2]) > ra + rb) return false;
  return true;
}

}  // namespace

// Slab test in the box's frame: the latest entry and the earliest exit over the three axes bound
// the hit. With half 1, a start at x = -3 and direction +x, t runs from 2 to 4, so the hit is at 2
// with normal -x. The outputs are written only on a hit.
bool rayBoxEnter(const btTransform& pose, const btVector3& half, const btVector3& o, const btVector3& d, btScalar maxT,
                 btScalar& tOut, btVector3& nOut) {
  const btMatrix3x3& basis = pose.getBasis();
  btVector3 lo = pose.invXform(o);
  btVector3 ld = d * basis;  // basis^T d
  btScalar tMin = -BT_LARGE_FLOAT, tMax = BT_LARGE_FLOAT;
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    btScalar h = half[i];
    // A ray parallel to this pair of faces never crosses them, so it misses if it starts outside
    // them and otherwise sets no limit. This also avoids dividing by almost zero.
    if (std::fabs(ld[i]) < btScalar(1e-12)) {
      if (lo[i] < -h || lo[i] > h) return false;
      continue;
    }
    btScalar inv = btScalar(1) / ld[i];
    btScalar t1 = (-h - lo[i]) * inv, t2 = (h - lo[i]) * inv;
    btScalar faceSign = ld[i] > 0 ? btScalar(-1) : btScalar(1);  // the face the ray enters
    if (t1 > t2) std::swap(t1, t2);
    // The strict comparison gives an exact edge or corner hit to the lower axis. That axis alone
    // supplies the normal.
    if (t1 > tMin) {
      tMin = t1;
      axis = i;
      sign = faceSign;
    }
    tMax = std::min(tMax, t2);
    if (tMin > tMax) return false;
  }
  if (axis < 0 || tMin < 0 || tMin > maxT) return false;  // inside, behind or too far
  btVector3 ln(0, 0, 0);
  ln[axis] = sign;
  tOut = tMin;
  nOut = basis * ln;
  return true;
}

bool raySphereEnter(const btVector3& c, btScalar radius, const btVector3& o, const btVector3& d, btScalar maxT,
                    btScalar& tOut, btVector3& nOut) {
  // Through the point of closest approach: no cancellation for far origins.
  btVector3 oc = o - c;
  btScalar r2 = radius * radius;
  if (oc.length2() < r2) return false;  // starts inside
  btScalar along = -oc.dot(d);          // distance to the point of closest approach
  // Relative to the sphere's centre. h2 is the squared half chord: radius 1 and a start 3 away,
  // aimed at the centre, give along 3, h2 1 and t 2.
  btVector3 closest = oc + d * along;
  btScalar h2 = r2 - closest.length2();
  if (h2 < 0) return false;
  btScalar t = along - std::sqrt(h2);
  if (along < 0 || t > maxT) return false;  // sphere behind the origin, or too far
  // Rounding can put t just below 0 for a start on the surface.
  t = std::max(t, btScalar(0));
  tOut = t;
  btVector3 n = o + d * t - c;
  // A hit point that coincides with the centre has no direction to normalise.
  nOut = n.length2() > 0 ? n.normalized() : -d;
  return true;
}

btVector3 boxHalfExtents(const ColliderDesc& d) {
  btVector3 s = absScale(d);
  btVector3 h(safeAbs(d.size.x) * s.x(), safeAbs(d.size.y) * s.y(), safeAbs(d.size.z) * s.z());
  h *= btScalar(0.5);
  // A flat or invalid side still gets thickness: size 0 gives a half extent of 0.0001.
  for (int i = 0; i < 3; ++i) h[i] = std::max(h[i], btScalar(kMinExtent));
  return h;
}

// A sphere stays round under uneven scale: radius 0.5 with scale (1, 2, -3) gives 1.5.
btScalar sphereRadius(const ColliderDesc& d) {
  btVector3 s = absScale(d);
  btScalar k = std::max(s.x(), std::max(s.y(), s.z()));
  return std::max(safeAbs(d.radius) * k, btScalar(kMinExtent));
}

// Unlike the sizes, the offset keeps the sign of the scale, so centre x = 2 under scale -1 lands
// at -2. A vector that fails isFinite is replaced as a whole, not by component.
btVector3 shapeOffset(const ColliderDesc& d) {
  Vec3 c = d.center.isFinite() ? d.center : Vec3{};
  btVector3 s(d.scale.isFinite() ? d.scale.x : 1, d.scale.isFinite() ? d.scale.y : 1,
              d.scale.isFinite() ? d.scale.z : 1);
  return {c.x * s.x(), c.y * s.y(), c.z * s.z()};
}

btScalar shapeVolume(const ColliderDesc& d) {
  if (d.shape == ShapeType::Sphere) {
    btScalar r = sphereRadius(d);
    return btScalar(4.0 / 3.0 * 3.14159265358979) * r * r * r;
  }
  btVector3 h = boxHalfExtents(d);
  return 8 * h.x() * h.y() * h.z();
}

btVector3 shapeInertia(const ColliderDesc& d, btScalar m) {
  if (d.shape == ShapeType::Sphere) {
    btScalar r = sphereRadius(d);
    btScalar i = btScalar(0.4) * m * r * r;
    return {i, i, i};
  }
  btVector3 h = boxHalfExtents(d);
  btVector3 h2 = h * h;
  // With half extents the usual m/12 becomes m/3: a unit cube of mass 6 gives (0.25 + 0.25) * 2 =
  // 1 on each axis.
  return btVector3(h2.y() + h2.z(), h2.x() + h2.z(), h2.x() + h2.y()) * (m / 3);
}

// The pose is used as given and shapeOffset is not applied here, so it must already sit at the
// shape's centre. Only the size field of the shape's own type is filled.
WorldShape makeWorldShape(const ColliderDesc& d, const btTransform& pose) {
  WorldShape w;
  w.type = d.shape;
  w.pose = pose;
  if (d.shape == ShapeType::Sphere)
    w.radius = sphereRadius(d);
  else
    w.half = boxHalfExtents(d);
  return w;
}

void worldAabb(const WorldShape& s, btVector3& lo, btVector3& hi) {
  btVector3 c = s.pose.getOrigin();
  btVector3 e;
  if (s.type == ShapeType::Sphere) {
    e = btVector3(s.radius, s.radius, s.radius);
  } else {
    // Row i of the absolute basis gives the box's reach along world axis i. Half extents of 1
    // turned 45 degrees about z reach about 1.414 in x and y.
    const btMatrix3x3& b = s.pose.getBasis();
    for (int i = 0; i < 3; ++i)
      e[i] = std::fabs(b[i][0]) * s.half.x() + std::fabs(b[i][1]) * s.half.y() + std::fabs(b[i][2]) * s.half.z();
  }
  lo = c - e;
  hi = c + e;
}

bool overlaps(const WorldShape& a, const WorldShape& b) {
  if (a.type == ShapeType::Sphere && b.type == ShapeType::Sphere) {
    btScalar r = a.radius + b.radius;
    return (a.pose.getOrigin() - b.pose.getOrigin()).length2() <= r * r;
  }
  if (a.type == ShapeType::Sphere) return sphereBox(a.pose.getOrigin(), a.radius, b);
  if (b.type == ShapeType::Sphere) return sphereBox(b.pose.getOrigin(), b.radius, a);
  return boxBox(a, b);
}

}  // namespace bv::phys
