// Vectors, rotations and the scalar helpers every component uses.
//
// Axes are left-handed: +x right, +y up, +z forward. A positive yaw turns +z
// toward +x. Euler angles are degrees, applied roll (z), then pitch (x), then
// yaw (y). Nothing here allocates or can produce a NaN from finite input.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bv {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// t is clamped to [0, 1].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Wraps a difference of angles (or anything periodic in 360) into (-180, 180].
float deltaAngle(float from, float to);
// Angle interpolation along the shorter arc, t clamped.
float lerpAngle(float a, float b, float t);
float moveTowards(float current, float target, float maxDelta);
float repeat(float t, float length);

// Float to int, truncating toward zero; saturates at the int limits, NaN gives 0.
int truncToInt(float v);
int truncToInt(double v);
// 32-bit sums and products that saturate instead of overflowing.
int satAdd(int a, int b);
int satSub(int a, int b);
int satMul(int a, int b);

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  // Unit vector, or zero for a (near) zero vector.
  Vec3 normalized() const {
    float len = length();
    if (len < 1e-5f) return zero();
    return *this / len;
  }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// t clamped to [0, 1].
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
// Unsigned angle between two vectors in degrees, 0 when either is zero.
float angleBetween(Vec3 a, Vec3 b);
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
// Turns `current` toward `target` by at most maxRadians, keeping its length
// (magnitude moves by at most maxLengthDelta toward the target's).
Vec3 rotateTowards(Vec3 current, Vec3 target, float maxRadians, float maxLengthDelta);

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quat identity() { return {0, 0, 0, 1}; }
  // Degrees; roll (z) first, then pitch (x), then yaw (y).
  static Quat euler(float pitchX, float yawY, float rollZ);
  static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
  static Quat angleAxis(float degrees, Vec3 axis);
  // Forward along `forward`, up as close to `up` as it can be. A zero forward
  // gives the identity; callers that must keep their rotation check first.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  static Quat fromToRotation(Vec3 from, Vec3 to);

  // Inline: poses are composed and normalised many times a step.
  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const;
  constexpr bool operator==(const Quat&) const = default;

  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < 1e-12f || !std::isfinite(n)) return identity();
    return {x / n, y / n, z / n, w / n};
  }
  // Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const;
  Vec3 forward() const { return *this * Vec3::forward(); }
  Vec3 right() const { return *this * Vec3::right(); }
  Vec3 up() const { return *this * Vec3::up(); }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
};

inline Vec3 Quat::operator*(Vec3 v) const {
  Vec3 q{x, y, z};
  Vec3 t = cross(q, v) * 2.0f;
  return v + t * w + cross(q, t);
}

// Angle in degrees between two rotations.
float angleBetween(Quat a, Quat b);
Quat slerp(Quat a, Quat b, float t);

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

// Axis-aligned box.
struct Bounds {
  Vec3 center;
  Vec3 extents;  // half sizes
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  void encapsulate(Vec3 p);
  void encapsulate(const Bounds& b);
};

}  // namespace bv
