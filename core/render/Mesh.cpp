/*
 * Stores checked mesh data and builds the ready-made shapes. Each setter tests its whole argument
 * before it changes a member, so a refused write leaves the data and version_ as they were, while
 * an accepted one clears error_ and raises version_. Vertices must be in place before the
 * triangles that index them. The setters do not recompute normals or bounds, so code that moves
 * vertices calls recalculateNormals() and recalculateBounds() afterwards, as Builder::finish does
 * for the shapes.
 */
#include "core/render/Mesh.h"

#include <algorithm>

namespace bv {

bool Mesh::refuse(std::string why) {
  error_ = std::move(why);
  return false;
}

bool Mesh::setVertices(std::vector<Vec3> v) {
  // With no triangles this stays -1, so a list of any length passes, even an empty one. If the
  // triangles use vertices 0 to 3, a list of three is refused, since 3 >= 3. The size is cast to
  // int because -1 compared as unsigned would be huge.
  int maxIndex = -1;
  for (int i : triangles_) maxIndex = std::max(maxIndex, i);
  if (maxIndex >= static_cast<int>(v.size()))
    return refuse("mesh '" + name + "': " + std::to_string(v.size()) + " vertices are too few for triangles that use vertex " +
                  std::to_string(maxIndex));
  const size_t n = v.size();
  vertices_ = std::move(v);
  // Empty lists stay empty, which keeps the rule that colours and normals are either absent or one
  // per vertex.
  if (!colors_.empty()) colors_.resize(n, Color{});
  if (!normals_.empty()) normals_.resize(n, Vec3::zero());
  error_.clear();
  ++version_;
  return true;
}

bool Mesh::setTriangles(std::vector<int> t) {
  if (t.size() % 3 != 0)
    return refuse("mesh '" + name + "': " + std::to_string(t.size()) + " triangle indices is not a multiple of 3");
  const int n = vertexCount();
  // Indices are checked against the current vertices. To change to a smaller mesh, shorten the
  // triangle list first or call clear(), else setVertices refuses.
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] < 0 || t[i] >= n)
      return refuse("mesh '" + name + "': triangle index " + std::to_string(t[i]) + " at position " + std::to_string(i) +
                    " is outside the " + std::to_string(n) + " vertices");
  triangles_ = std::move(t);
  error_.clear();
  ++version_;
  return true;
}

bool Mesh::setColors(std::vector<Color> c) {
  if (!c.empty() && c.size() != vertices_.size())
    return refuse("mesh '" + name + "': " + std::to_string(c.size()) + " colours for " + std::to_string(vertices_.size()) +
                  " vertices");
  colors_ = std::move(c);
  error_.clear();
  ++version_;
  return true;
}

bool Mesh::setNormals(std::vector<Vec3> nv) {
  if (!nv.empty() && nv.size() != vertices_.size())
    return refuse("mesh '" + name + "': " + std::to_string(nv.size()) + " normals for " + std::to_string(vertices_.size()) +
                  " vertices");
  normals_ = std::move(nv);
  error_.clear();
  ++version_;
  return true;
}

void Mesh::clear() {
  vertices_.clear();
  triangles_.clear();
  colors_.clear();
  normals_.clear();
  bounds_ = {};
  error_.clear();
  ++version_;
}

void Mesh::recalculateNormals() {
  std::vector<Vec3> acc(vertices_.size(), Vec3::zero());
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    // Unnormalised: longer for bigger faces, so big faces weigh more.
    const Vec3 face = cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    acc[a] += face;
    acc[b] += face;
    acc[c] += face;
  }
  // Normalising only after the summing lets face size act as the weight. The result replaces
  // normals given through setNormals too.
  for (Vec3& n : acc) n = n.normalized();
  normals_ = std::move(acc);
  ++version_;
}

void Mesh::recalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
  } else {
    // Starts at a real vertex, not at zero, so a mesh lying away from the origin gets no box
    // stretched to reach it.
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (const Vec3& p : vertices_) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bounds_ = Bounds::fromMinMax(lo, hi);
  }
  ++version_;
}

namespace {

// Builds shapes face by face; each face is wound so that it faces `out`.
struct Builder {
  std::vector<Vec3> v;
  std::vector<int> t;

  int add(Vec3 p) {
    v.push_back(p);
    return static_cast<int>(v.size()) - 1;
  }
  void tri(int a, int b, int c, Vec3 out) {
    // A negative dot product means the face points away from `out`, and swapping two corners turns
    // it round. With a (0,0,0), b (1,0,0), c (0,0,1) the cross product is (0,-1,0), so for an
    // upward `out` b and c are swapped.
    if (dot(cross(v[b] - v[a], v[c] - v[a]), out) < 0) std::swap(b, c);
    t.insert(t.end(), {a, b, c});
  }
  // The corners must go round the edge in order, either way, because the split runs along the
  // diagonal from a to c.
  void quad(int a, int b, int c, int d, Vec3 out) {
    tri(a, b, c, out);
    tri(a, c, d, out);
  }
  // Moves the lists out, so a Builder makes one mesh. Vertices go in first, or setTriangles would
  // refuse the indices.
  std::shared_ptr<Mesh> finish(const char* name) {
    auto m = std::make_shared<Mesh>(name);
    m->setVertices(std::move(v));
    m->setTriangles(std::move(t));
    m->recalculateNormals();
    m->recalculateBounds();
    return m;
  }
};

// A negative length counts as its positive value; NaN and infinity become 0, giving a flat shape.
float size(float s) { return std::isfinite(s) ? std::fabs(s) : 0.0f; }

}  // namespace

std::shared_ptr<Mesh> Mesh::box(Vec3 s) {
  const Vec3 h{size(s.x) * 0.5f, size(s.y) * 0.5f, size(s.z) * 0.5f};
  Builder b;
  // Each face: its outward axis n and two axes u, v across it.
  const Vec3 axes[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};
  for (int k = 0; k < 3; ++k) {
    const Vec3 u = axes[(k + 1) % 3], w = axes[(k + 2) % 3];
    for (float sign : {1.0f, -1.0f}) {
      const Vec3 n = axes[k] * sign;
      // Picks a corner of the cube from -1 to 1, then scales it by the half lengths. For a box of
      // (2,4,6), corner (1,-1,-1) becomes (1,-2,-3).
      auto corner = [&](float cu, float cw) { return scale(n + u * cu + w * cw, h); };
      const int a = b.add(corner(-1, -1)), c1 = b.add(corner(1, -1)), c2 = b.add(corner(1, 1)), d = b.add(corner(-1, 1));
      b.quad(a, c1, c2, d, n);
    }
  }
  return b.finish("box");
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float width, int segments) {
  const float r = size(radius), hw = size(width) * 0.5f;
  segments = clampInt(segments, 3, 256);
  Builder b;
  auto ring = [&](float x, int i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    return Vec3{x, r * std::cos(a), r * std::sin(a)};
  };
  // The side shares its ring vertices, so its normals come out smooth.
  const int side = static_cast<int>(b.v.size());
  // Vertices go in pairs: for step i, the -x one is at side + 2i and the +x one at side + 2i + 1.
  for (int i = 0; i < segments; ++i) {
    b.add(ring(-hw, i));
    b.add(ring(hw, i));
  }
  for (int i = 0; i < segments; ++i) {
    // The remainder closes the ring: with 16 segments, step 15 joins back to 0.
    const int j = (i + 1) % segments;
    // The midpoint of the two ring points at x = 0 points straight out from the axis, so it serves
    // as the outward direction.
    const Vec3 mid = (ring(0, i) + ring(0, j)) * 0.5f;
    b.quad(side + 2 * i, side + 2 * i + 1, side + 2 * j + 1, side + 2 * j, mid);
  }
  // The caps have their own vertices, for flat normals.
  for (float sx : {-1.0f, 1.0f}) {
    const Vec3 out{sx, 0, 0};
    const int centre = b.add({sx * hw, 0, 0});
    const int first = static_cast<int>(b.v.size());
    for (int i = 0; i < segments; ++i) b.add(ring(sx * hw, i));
    for (int i = 0; i < segments; ++i) b.tri(centre, first + i, first + (i + 1) % segments, out);
  }
  return b.finish("cylinder");
}

std::shared_ptr<Mesh> Mesh::quad(float width, float height) {
  const float hx = size(width) * 0.5f, hy = size(height) * 0.5f;
  Builder b;
  const int a = b.add({-hx, -hy, 0}), c1 = b.add({hx, -hy, 0}), c2 = b.add({hx, hy, 0}), d = b.add({-hx, hy, 0});
  b.quad(a, c1, c2, d, Vec3::back());
  return b.finish("quad");
}

std::shared_ptr<Mesh> Mesh::plane(float width, float depth) {
  const float hx = size(width) * 0.5f, hz = size(depth) * 0.5f;
  Builder b;
  const int a = b.add({-hx, 0, -hz}), c1 = b.add({hx, 0, -hz}), c2 = b.add({hx, 0, hz}), d = b.add({-hx, 0, hz});
  b.quad(a, c1, c2, d, Vec3::up());
  return b.finish("plane");
}

}  // namespace bv
