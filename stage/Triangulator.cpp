#include "stage/Triangulator.h"

#include <cmath>

namespace bv {

namespace {

float cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool samePoint(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

// p inside or on the counter-clockwise triangle (a, b, c).
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

}  // namespace

float Triangulator::signedArea2(const std::vector<Vec2>& pts) {
  double a = 0;
  const size_t n = pts.size();
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++)
    a += static_cast<double>(pts[j].x) * pts[i].y - static_cast<double>(pts[i].x) * pts[j].y;
  return static_cast<float>(a);
}

std::vector<int> Triangulator::Triangulate() const {
  std::vector<int> out;
  const int n = static_cast<int>(points_.size());
  if (n < 3) return out;
  for (const Vec2& p : points_)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;

  // Work on a counter-clockwise ring of indices.
  std::vector<int> ring(static_cast<size_t>(n));
  const bool ccw = signedArea2(points_) >= 0;
  for (int i = 0; i < n; ++i) ring[static_cast<size_t>(i)] = ccw ? i : n - 1 - i;

  auto P = [&](int ringPos) { return points_[static_cast<size_t>(ring[static_cast<size_t>(ringPos)])]; };

  auto isEar = [&](int m, int prev, int i, int next) {
    Vec2 a = P(prev), b = P(i), c = P(next);
    if (cross2(a, b, c) <= 0) return false;  // reflex or flat
    for (int k = 0; k < m; ++k) {
      if (k == prev || k == i || k == next) continue;
      Vec2 p = P(k);
      if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) continue;
      if (inTriangle(p, a, b, c)) return false;
    }
    return true;
  };

  while (ring.size() >= 3) {
    const int m = static_cast<int>(ring.size());
    int cut = -1;
    bool emit = true;
    for (int i = 0; i < m && cut < 0; ++i)
      if (isEar(m, (i + m - 1) % m, i, (i + 1) % m)) cut = i;
    if (cut < 0) {
      // No ear: drop a flat (collinear or repeated) corner without a
      // triangle; with none the outline is not simple and the rest goes.
      for (int i = 0; i < m && cut < 0; ++i)
        if (cross2(P((i + m - 1) % m), P(i), P((i + 1) % m)) == 0) cut = i;
      if (cut < 0) break;
      emit = false;
    }
    if (emit) {
      // Counter-clockwise in (x, z) is anticlockwise seen from above; the
      // mesh's front faces are clockwise, so the order is flipped.
      out.push_back(ring[static_cast<size_t>((cut + m - 1) % m)]);
      out.push_back(ring[static_cast<size_t>((cut + 1) % m)]);
      out.push_back(ring[static_cast<size_t>(cut)]);
    }
    ring.erase(ring.begin() + cut);
  }
  return out;
}

}  // namespace bv
