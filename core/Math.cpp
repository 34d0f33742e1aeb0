/*
 * Carries out the longer scalar, vector and rotation arithmetic as pure functions with no shared
 * state. Angles go in and come out in degrees, except in rotateTowards, which takes radians. The
 * scalar helpers feed the rest: repeat underlies the angle differences, and clamp keeps rounding
 * from pushing acos or asin out of range. Degenerate directions are dealt with before any division
 * by a length.
 */
#include "core/Math.h"

namespace bv {

float repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // Floor makes negatives wrap upward: t = -90 with length 360 gives 270. A tiny negative t can
  // round to length itself, so the upper end is reachable.
  return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float deltaAngle(float from, float to) {
  float d = repeat(to - from, 360.0f);
  // From 10 to 350 the wrapped difference is 340, which becomes -20, the shorter way round.
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

int truncToInt(double v) {
  // NaN would fail both range tests below, and casting it or an out-of-range value to int is
  // undefined, so all three checks come before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
int truncToInt(float v) { return truncToInt(static_cast<double>(v)); }

// The callers widen to 64 bits first, where no sum, difference or product of two ints can
// overflow.
static int saturate(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
int satAdd(int a, int b) { return saturate(int64_t{a} + b); }
int satSub(int a, int b) { return saturate(int64_t{a} - b); }
int satMul(int a, int b) { return saturate(int64_t{a} * b); }

float angleBetween(Vec3 a, Vec3 b) {
  float den = std::sqrt(a.sqrLength() * b.sqrLength());
  if (den < 1e-15f) return 0.0f;
  return std::acos(clamp(dot(a, b) / den, -1.0f, 1.0f)) * kRad2Deg;
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float len = d.length();
  if (len <= maxDelta || len == 0.0f) return target;
  return current + d / len * maxDelta;
}

Vec3 rotateTowards(Vec3 current, Vec3 target, float maxRadians, float maxLengthDelta) {
  float lenC = current.length(), lenT = target.length();
  // A near-zero vector has no direction to turn, so the move becomes a straight line.
  if (lenC < 1e-6f || lenT < 1e-6f) return moveTowards(current, target, maxLengthDelta);
  Vec3 c = current / lenC, t = target / lenT;
  float angle = std::acos(clamp(dot(c, t), -1.0f, 1.0f));
  // Length and direction advance independently, each under its own limit.
  float newLen = moveTowards(lenC, lenT, maxLengthDelta);
  if (angle <= maxRadians || angle < 1e-7f) return t * newLen;
  Vec3 axis = cross(c, t);
  if (axis.sqrLength() < 1e-12f) {
    // Opposite directions: any perpendicular axis serves.
    axis = cross(c, std::fabs(c.y) < 0.99f ? Vec3::up() : Vec3::right());
  }
  axis = axis.normalized();
  // Rodrigues about `axis` by maxRadians; the game's axes are left-handed
  // but the formula is the same (cross(c, t) points so that c turns to t).
  float s = std::sin(maxRadians), co = std::cos(maxRadians);
  Vec3 r = c * co + cross(axis, c) * s + axis * (dot(axis, c) * (1 - co));
  return r.normalized() * newLen;
}

Quat Quat::euler(float px, float py, float pz) {
  Quat qx = angleAxis(px, Vec3::right());
  Quat qy = angleAxis(py, Vec3::up());
  Quat qz = angleAxis(pz, Vec3::forward());
  // The rightmost factor acts first, hence roll, pitch, yaw. eulerAngles inverts exactly this
  // order, so the two must change together.
  return qy * qx * qz;
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.normalized();
  if (n.sqrLength() == 0.0f) return identity();
  // A quaternion holds half the turn: 90 degrees stores the sine and cosine of 45.
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

static float wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative remainder plus 360 can round to 360 itself, which must become 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of R = Ry * Rx * Rz.
  Quat q = normalized();
  // This is the sine of the pitch, the negated y of the forward vector: a pure 30 degree pitch
  // gives 0.5.
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  sinX = clamp(sinX, -1.0f, 1.0f);
  float ex, ey, ez;
  // Near the poles yaw and roll turn about the same axis, so only their combination is known; it
  // all goes to yaw and roll is set to 0.
  if (std::fabs(sinX) > 0.99999f) {
    // Forward is straight down or up; the up vector carries the heading.
    ex = std::copysign(90.0f, sinX);
    Vec3 up = q * Vec3::up();
    ey = sinX > 0 ? std::atan2(up.x, up.z) * kRad2Deg : std::atan2(-up.x, -up.z) * kRad2Deg;
    ez = 0.0f;
  } else {
    ex = std::asin(sinX) * kRad2Deg;
    ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
    ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
  }
  return {wrap360(ex), wrap360(ey), wrap360(ez)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrLength() == 0.0f) return identity();
  Vec3 r = cross(up, f);
  if (r.sqrLength() < 1e-10f) {
    // Forward parallel to up: pick any right that is perpendicular.
    r = cross(Vec3::forward(), f);
    if (r.sqrLength() < 1e-10f) r = cross(Vec3::right(), f);
  }
  r = r.normalized();
  // Up is rebuilt from the other two axes, so the caller's up need not be perpendicular to
  // forward.
  Vec3 u = cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  // Each branch solves first for a component that is large enough to divide by; s is four times
  // that component. For the identity matrix tr is 3, s is 4 and w is 1.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  if (a.sqrLength() == 0 || b.sqrLength() == 0) return identity();
  float d = dot(a, b);
  if (d > 0.999999f) return identity();
  // Opposite vectors have no usable cross product, so this makes a half turn about an axis
  // perpendicular to a, trying up when a lies along right.
  if (d < -0.999999f) {
    Vec3 axis = cross(Vec3::right(), a);
    if (axis.sqrLength() < 1e-6f) axis = cross(Vec3::up(), a);
    return angleAxis(180.0f, axis);
  }
  Vec3 c = cross(a, b);
  // Normalising (cross, 1 + dot) halves the angle without trigonometry: for perpendicular vectors
  // both parts have length 1, giving the 45 degree half angle of a 90 degree turn.
  return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

float angleBetween(Quat a, Quat b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(clamp(d, 0.0f, 1.0f)) * kRad2Deg;
}

Quat slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Negating b keeps its rotation but makes the blend take the shorter arc.
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // For nearly equal rotations the sine below approaches zero, so a normalised linear blend
  // replaces the division.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}.normalized();
  }
  float th = std::acos(d), s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// The box only grows from what it already covers, so a default Bounds keeps the origin inside.
void Bounds::encapsulate(Vec3 p) {
  Vec3 lo = min(), hi = max();
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  *this = fromMinMax(lo, hi);
}

void Bounds::encapsulate(const Bounds& b) {
  // Two opposite corners are enough to cover an axis-aligned box.
  encapsulate(b.min());
  encapsulate(b.max());
}

}  // namespace bv
