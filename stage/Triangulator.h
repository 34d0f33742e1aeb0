// Ear clipping of a simple 2D polygon given as an ordered point list (either
// winding). Returns three point indices per triangle, wound so that with the
// points taken as (x, z) every triangle faces up (+y) in the engine's mesh
// convention. Fewer than three points give no triangles. Degenerate input
// (repeated or collinear points, a self-touching outline) never loops: what
// cannot be clipped as an ear is dropped.
#pragma once

#include <vector>

#include "core/Input.h"

namespace bv {

class Triangulator {
 public:
  explicit Triangulator(std::vector<Vec2> points) : points_(std::move(points)) {}
  std::vector<int> Triangulate() const;

  // Twice the signed area, positive for a counter-clockwise outline (x right, y up).
  static float signedArea2(const std::vector<Vec2>& pts);

 private:
  std::vector<Vec2> points_;
};

}  // namespace bv
