// Ear clipping and the ground mesh built from markers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "stage/PolygonGenerator.h"
#include "stage/Triangulator.h"
#include "support/GameFixture.h"

namespace bv {
namespace {

// Judges a triangulation by properties of its result rather than by fixed index lists, so
// different valid cuts of the same outline pass. Two helpers measure the returned indices against
// the points they refer to: one sums the area, the other checks which way each face looks. A table
// of simple outlines and a set of degenerate ones feed them. The last test goes through the
// component instead, from marker objects to the mesh on the generator's own object.
double areaOf(const std::vector<Vec2>& p, const std::vector<int>& tris) {
  double a = 0;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    Vec2 A = p[tris[i]], B = p[tris[i + 1]], C = p[tris[i + 2]];
    // The absolute value keeps triangles of opposite winding from cancelling, so an overlap raises
    // the total instead of vanishing from it.
    a += std::fabs((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x)) / 2;
  }
  return a;
}

// The mesh's face normal (cross(b - a, c - a)) of every triangle points up.
void expectFacesUp(const std::vector<Vec2>& p, const std::vector<int>& tris) {
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    Vec3 a{p[tris[i]].x, 0, p[tris[i]].y}, b{p[tris[i + 1]].x, 0, p[tris[i + 1]].y},
        c{p[tris[i + 2]].x, 0, p[tris[i + 2]].y};
    // With the 2D y laid on z, a triangle faces up when it runs clockwise in x and y: (0,0),
    // (0,2), (2,2) gives 2 * 2 - 0 * 2 = 4. A flat triangle gives 0 and fails too.
    EXPECT_GT(cross(b - a, c - a).y, 0) << "triangle " << i / 3;
  }
}

struct PolyCase {
  const char* name;
  std::vector<Vec2> pts;
  double area;
};

TEST(Triangulator, CoversSimplePolygonsOfEitherWindingFacingUp) {
  // The comb is 5 by 3 less two notches of 1 by 2, so its area is 15 - 4 = 11, and its 12 points
  // must give 10 triangles.
  const std::vector<PolyCase> cases = {
      {"square ccw", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4},
      {"square cw", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, 4},
      {"L shape (one reflex corner)", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 5},
      {"comb (two notches)", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 11},
      {"with a collinear edge point", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 4},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> tris = Triangulator(c.pts).Triangulate();
    // Fatal, because both helpers step by threes and would silently skip leftover indices.
    ASSERT_EQ(tris.size() % 3, 0u);
    // A simple polygon with no flat corner gives n - 2 triangles.
    if (std::string(c.name).find("collinear") == std::string::npos) {
      EXPECT_EQ(tris.size() / 3, c.pts.size() - 2);
    }
    EXPECT_NEAR(areaOf(c.pts, tris), c.area, 1e-4);
    expectFacesUp(c.pts, tris);
    for (int i : tris) {
      EXPECT_GE(i, 0);
      EXPECT_LT(i, static_cast<int>(c.pts.size()));
    }
  }
}

TEST(Triangulator, DegenerateInputEndsWithoutLooping) {
  EXPECT_TRUE(Triangulator({}).Triangulate().empty());
  EXPECT_TRUE(Triangulator({{0, 0}, {1, 1}}).Triangulate().empty());
  // All on a line: nothing has area.
  EXPECT_NEAR(areaOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, Triangulator({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).Triangulate()), 0, 1e-6);
  // A repeated point and a bow tie (not simple): it returns, covering no more than the outline.
  std::vector<Vec2> rep{{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_NEAR(areaOf(rep, Triangulator(rep).Triangulate()), 4, 1e-4);
  std::vector<Vec2> bow{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  // Any three of these corners span an area of 2, so two triangles sum to at most 4 even where
  // they overlap.
  EXPECT_LE(areaOf(bow, Triangulator(bow).Triangulate()), 4.0);
  std::vector<Vec2> nan{{0, 0}, {NAN, 1}, {1, 1}};
  EXPECT_TRUE(Triangulator(nan).Triangulate().empty());
}

TEST(PolygonGenerator, BuildsAnUpFacingMeshFromMarkersAndAddsAPairPerCall) {
  test::GameWorld g;
  World& w = g.w();
  GameObject* gen = w.createObject("Ground");
  auto* pg = gen->addComponent<PolygonGenerator>();
  std::vector<Ref<GameObject>> markers;
  const Vec3 pos[] = {{0, 1, 0}, {4, 1, 0}, {4, 1, 4}, {0, 1, 4}};
  for (int i = 0; i < 4; ++i) {
    GameObject* m = w.createObject("m" + std::to_string(i));
    m->transform().setPosition(pos[i]);
    markers.push_back(m);
  }
  EXPECT_EQ(pg->CreatePolygon(markers), gen);
  auto filters = gen->getComponents<MeshFilter>();
  ASSERT_EQ(filters.size(), 1u);
  ASSERT_EQ(gen->getComponents<MeshRenderer>().size(), 1u);
  const Mesh& m = *filters[0]->sharedMesh();
  ASSERT_EQ(m.vertexCount(), 4);
  EXPECT_EQ(m.vertices()[2], (Vec3{4, 1, 4}));  // world positions, list order
  EXPECT_EQ(m.triangleCount(), 2);
  for (const Vec3& n : m.normals()) EXPECT_NEAR(n.y, 1.0f, 1e-5);
  EXPECT_NEAR(m.bounds().size().x, 4, 1e-5);

  // A marker that is gone is left out; another pair of components appears.
  w.destroy(markers[3].get());
  g.frames(1);
  // The list still has four entries; the three live markers leave 3 - 2 = 1 triangle.
  pg->CreatePolygon(markers);
  filters = gen->getComponents<MeshFilter>();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1]->sharedMesh()->vertexCount(), 3);
  EXPECT_EQ(filters[1]->sharedMesh()->triangleCount(), 1);
}

}  // namespace
}  // namespace bv
