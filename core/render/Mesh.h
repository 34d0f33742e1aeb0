// Mesh data: vertices, triangles, per-vertex colours and normals, local bounds.
//
// A mesh is shared by std::shared_ptr between mesh filters (and skinned
// renderers); the renderer uploads it when its version() changes. Triangles
// are vertex indices, three per triangle. Front faces are clockwise seen from
// the front, so a triangle (a, b, c) faces along cross(b - a, c - a): for
// points in the x-z plane, clockwise seen from above faces +y.
//
// Writes are checked: a triangle list that is not a multiple of three or
// names a vertex that does not exist, a vertex list too short for the current
// triangles, or a colour or normal list of the wrong length is refused, the
// mesh keeps what it had, and error() says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"

namespace bv {

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string n) : name(std::move(n)) {}

  std::string name;

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  // Empty, or one per vertex.
  const std::vector<Color>& colors() const { return colors_; }
  // Empty, or one per vertex.
  const std::vector<Vec3>& normals() const { return normals_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

  // Local-space box around every vertex; as of the last recalculateBounds()
  // (or setBounds()).
  const Bounds& bounds() const { return bounds_; }
  void setBounds(const Bounds& b) { bounds_ = b; ++version_; }

  // A vertex count change resizes the colours and normals to match (kept
  // values stay, new ones are white / zero). Refused when fewer vertices than
  // the triangles use.
  bool setVertices(std::vector<Vec3> v);
  bool setTriangles(std::vector<int> t);
  bool setColors(std::vector<Color> c);
  bool setNormals(std::vector<Vec3> n);
  // Drops everything.
  void clear();

  // Per-vertex normals: the area-weighted sum of the faces around each vertex,
  // normalised; a vertex on no triangle gets zero.
  void recalculateNormals();
  // The box around every vertex (also ones no triangle uses); empty mesh: zero box.
  void recalculateBounds();

  // Why the last refused write was refused; empty when none was.
  const std::string& error() const { return error_; }
  // Goes up on every change, for the renderer's upload cache.
  uint64_t version() const { return version_; }

  // Shapes, centred on the origin, with outward faces and their normals and
  // bounds already computed.
  // A box of `size` (full lengths), 24 vertices so each face has flat normals.
  static std::shared_ptr<Mesh> box(Vec3 size = Vec3::one());
  // A cylinder along x (a wheel): `radius`, `width` along x, `segments` >= 3
  // sides (fewer are raised to 3), capped at both ends.
  static std::shared_ptr<Mesh> cylinder(float radius, float width, int segments = 16);
  // A flat quad in the x-y plane facing -z (toward a camera looking along +z).
  static std::shared_ptr<Mesh> quad(float width = 1, float height = 1);
  // A flat plane in the x-z plane facing +y.
  static std::shared_ptr<Mesh> plane(float width = 1, float depth = 1);

 private:
  bool refuse(std::string why);

  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  std::vector<Color> colors_;
  std::vector<Vec3> normals_;
  Bounds bounds_;
  std::string error_;
  uint64_t version_ = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace bv
