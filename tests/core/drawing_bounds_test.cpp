// Meshes, renderer bounds, exact renderer types, materials and clones.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Material.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/SkinnedMeshRenderer.h"

using namespace bv;

namespace {

// Compares per component with an absolute tolerance. A failure is reported at a line inside this
// helper, so the table-driven tests add SCOPED_TRACE to tell which case broke.
void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A box from (-1, 0, -2) to (1, 1, 2): its centre is off the origin.
MeshPtr offsetBox() {
  auto m = std::make_shared<Mesh>("offset");
  std::vector<Vec3> v;
  // The three low bits of i pick the side on x, y and z, which gives the eight corners: i = 5
  // (binary 101) is (1, 0, 2). There are no triangles, since the bounds need only the vertices.
  for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : 0.f, (i & 4) ? 2.f : -2.f});
  m->setVertices(v);
  m->recalculateBounds();
  return m;
}

}  // namespace

// The box of a turned mesh has to enclose all eight turned corners; turning only the extents would
// give a wrong size. The mesh centre (0, 0.5, 0) is off the origin, so a renderer that used the
// object's position as the centre would fail as well.
TEST(DrawingBoundsTest, WorldBoundsOfARotatedScaledMeshBoxTheEightCorners) {
  struct Case {
    const char* name;
    float yaw;
    Vec3 localScale;
    Vec3 centre, extents;
  };
  // Parent at the origin with scale 2; child at local (5, 0, 0), so world x 10.
  const float r2 = std::sqrt(2.0f);
  // The centre's y shows the scales multiplying: 0.5 x 2 (parent) x 3 (own) = 3, and 0.5 x 2 x 1 =
  // 1 in the unturned case. At yaw 45 the extent is 6 / 1.414, about 4.24, on both x and z.
  const Case cases[] = {
      // Scaled (2, 6, 2): x [-2, 2], y [0, 6], z [-4, 4]; yaw 90 turns z into x.
      {"yaw 90", 90, {1, 3, 1}, {10, 3, 0}, {4, 3, 2}},
      // Yaw 45 of x [-2, 2], z [-4, 4]: each world axis reaches (2 + 4) / sqrt 2.
      {"yaw 45", 45, {1, 3, 1}, {10, 3, 0}, {6 / r2, 3, 6 / r2}},
      {"no turn", 0, {1, 1, 1}, {10, 1, 0}, {2, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto* parent = w.createObject("parent");
    // The parent's scale stretches the child's local position as well as its size, so the expected
    // centre has x 10 and not 5.
    parent->transform().setLocalScale({2, 2, 2});
    auto* o = w.createObject("body", &parent->transform());
    o->transform().setLocalPosition({5, 0, 0});
    o->transform().setLocalRotation(Quat::euler(0, c.yaw, 0));
    o->transform().setLocalScale(c.localScale);
    o->addComponent<MeshFilter>()->setSharedMesh(offsetBox());
    auto* r = o->addComponent<MeshRenderer>();
    // No frame has run by now: the bounds must follow the transforms as they are when asked, not
    // as of the last frame.
    const Bounds b = r->worldBounds();
    expectVec(b.center, c.centre);
    expectVec(b.extents, c.extents);
  }
}

// With no mesh to measure, the box shrinks to a point at the object's world position. It must not
// fall back to the world origin, which would place the renderer somewhere it is not.
TEST(DrawingBoundsTest, RendererWithoutMeshHasAZeroBoxAtItsPosition) {
  World w;
  auto* o = w.createObject("empty");
  o->transform().setPosition({3, 4, 5});
  auto* r = o->addComponent<MeshRenderer>();
  expectVec(r->worldBounds().center, {3, 4, 5});
  expectVec(r->worldBounds().extents, {0, 0, 0});
  o->addComponent<MeshFilter>();  // a filter with no mesh is the same
  expectVec(r->worldBounds().center, {3, 4, 5});
}

// The local box is placed by the root bone if there is one, else by the object itself. The object
// stays at the origin and only the hips sit at y 1, so the centre's y tells which transform was
// used.
TEST(DrawingBoundsTest, SkinnedBoundsFollowTheRootBone) {
  World w;
  auto* o = w.createObject("npc");
  auto* hips = w.createObject("hips", &o->transform());
  hips->transform().setLocalPosition({0, 1, 0});
  auto* s = o->addComponent<SkinnedMeshRenderer>();
  s->setSharedMesh(Mesh::box({1, 2, 1}));
  expectVec(s->worldBounds().center, {0, 0, 0});
  s->rootBone = hips;
  expectVec(s->worldBounds().center, {0, 1, 0});
  // The arguments are centre and half sizes in the bone's space. The centre (0, 0, 1) plus the
  // hips at (0, 1, 0) gives (0, 1, 1); with no scale or turn the extents stay 2.
  s->setLocalBounds({{0, 0, 1}, {2, 2, 2}});
  expectVec(s->worldBounds().center, {0, 1, 1});
  expectVec(s->worldBounds().extents, {2, 2, 2});
}

// A lookup by a concrete renderer type matches that type alone, while a lookup by the base
// Renderer matches both kinds. Code that collects MeshRenderers under a car relies on this to
// leave a seated figure's skinned renderer out.
TEST(DrawingBoundsTest, AskingForAMeshRendererNeverFindsASkinnedOne) {
  World w;
  auto* root = w.createObject("car");
  auto* npc = w.createObject("npc", &root->transform());
  auto* skinned = npc->addComponent<SkinnedMeshRenderer>();
  EXPECT_EQ(npc->getComponent<MeshRenderer>(), nullptr);
  EXPECT_EQ(npc->getComponent<Renderer>(), skinned);
  EXPECT_EQ(npc->getComponent<SkinnedMeshRenderer>(), skinned);

  auto* plain = root->addComponent<MeshRenderer>();
  EXPECT_EQ(root->getComponent<SkinnedMeshRenderer>(), nullptr);
  // The search starts at the object itself, so the plain renderer on the root is found; the
  // skinned one below it shows up only in the search for the base type.
  const auto meshes = root->getComponentsInChildren<MeshRenderer>();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0], plain);
  EXPECT_EQ(root->getComponentsInChildren<Renderer>().size(), 2u);
}

// The first material() call copies the shared material and puts the copy in the renderer's slot,
// so sharedMaterial() returns that copy from then on. Writing a colour through it must not reach
// other renderers that still use the shared one.
TEST(DrawingBoundsTest, MaterialMakesOneOwnCopySharedMaterialStaysShared) {
  World w;
  auto shared = Material::make("paint", {1, 0, 0, 1});
  auto* a = w.createObject("a")->addComponent<MeshRenderer>();
  auto* b = w.createObject("b")->addComponent<MeshRenderer>();
  a->setSharedMaterial(shared);
  b->setSharedMaterial(shared);

  MaterialPtr own = a->material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(a->material(), own);  // made once
  EXPECT_EQ(a->sharedMaterial(), own);
  own->color = {0, 1, 0, 1};
  EXPECT_EQ(shared->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(b->sharedMaterial(), shared);

  // Assigning a shared material again drops the own copy.
  a->setSharedMaterial(shared);
  EXPECT_NE(a->material(), own);
  // setMaterial uses the given material as it is.
  auto mine = Material::make("mine");
  // A material given this way already counts as the renderer's own, so material() hands back the
  // same pointer and makes no copy.
  b->setMaterial(mine);
  EXPECT_EQ(b->material(), mine);
  EXPECT_EQ(a->sharedMaterials().size(), 1u);
}

// Cloning has to tell two kinds of reference apart: those to objects inside the template's tree
// move to their counterparts in the clone, and those to objects outside stay as they are. Without
// the first rule a clone's skin would follow the template's bones.
TEST(DrawingBoundsTest, CloneRepointsRendererReferencesAndDoesNotShareOwnMaterials) {
  World w;
  auto* outside = w.createObject("lamp");
  auto* tpl = w.createObject("car");
  auto* body = w.createObject("body", &tpl->transform());
  auto* bone = w.createObject("bone", &body->transform());
  auto* r = tpl->addComponent<MeshRenderer>();
  r->probeAnchor = body;
  r->setSharedMaterial(Material::make("paint"));
  MaterialPtr tplOwn = r->material();  // the template's own copy
  auto* s = body->addComponent<SkinnedMeshRenderer>();
  s->rootBone = bone;
  // One bone inside the template and one outside, so the rule is checked per entry of the list and
  // not for the list as a whole.
  s->bones = {bone, outside};
  s->probeAnchor = outside;

  GameObject* c = w.instantiate(*tpl);
  // Each template parent has one child, so child(0) leads to the counterpart in the clone without
  // a search by name.
  GameObject* cBody = c->transform().child(0)->gameObject();
  GameObject* cBone = cBody->transform().child(0)->gameObject();
  auto* cr = c->getComponent<MeshRenderer>();
  auto* cs = cBody->getComponent<SkinnedMeshRenderer>();
  ASSERT_NE(cr, nullptr);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cr->probeAnchor.get(), cBody);
  EXPECT_EQ(cs->rootBone.get(), cBone);
  ASSERT_EQ(cs->bones.size(), 2u);
  EXPECT_EQ(cs->bones[0].get(), cBone);
  EXPECT_EQ(cs->bones[1].get(), outside);
  EXPECT_EQ(cs->probeAnchor.get(), outside);

  // The clone starts on the template's material and makes its own when asked.
  EXPECT_EQ(cr->sharedMaterial(), tplOwn);
  // The template's material was already its own copy, but that ownership does not pass to the
  // clone: asking the clone makes a new copy. Otherwise the blue written below would also colour
  // the template.
  MaterialPtr cloneOwn = cr->material();
  EXPECT_NE(cloneOwn, tplOwn);
  cloneOwn->color = {0, 0, 1, 1};
  EXPECT_EQ(tplOwn->color, (Color{}));
}

// Meshes follow the same rule as materials: a clone shares the mesh until mesh() is called, which
// copies once and then returns that copy. The original filter keeps the shared one.
TEST(DrawingBoundsTest, MeshFilterMeshIsCopiedOnceSharedMeshIsShared) {
  World w;
  auto m = Mesh::box();
  auto* a = w.createObject("a")->addComponent<MeshFilter>();
  a->setSharedMesh(m);
  GameObject* c = w.instantiate(*a->gameObject());
  auto* ca = c->getComponent<MeshFilter>();
  EXPECT_EQ(ca->sharedMesh(), m);
  MeshPtr own = ca->mesh();
  EXPECT_NE(own, m);
  EXPECT_EQ(ca->mesh(), own);
  EXPECT_EQ(a->sharedMesh(), m);
}

TEST(DrawingMeshTest, ShapesFaceOutwardWithMatchingBounds) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    Vec3 size;
  };
  // The wheel's axis runs along x: its width 0.3 is the x size, and the radius 0.4 gives a
  // diameter of 0.8 on y and z.
  const Case cases[] = {
      {"box", Mesh::box({2, 4, 6}), {2, 4, 6}},
      {"wheel", Mesh::cylinder(0.4f, 0.3f, 12), {0.3f, 0.8f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh& m = *c.mesh;
    expectVec(m.bounds().size(), c.size);
    expectVec(m.bounds().center, {0, 0, 0});
    ASSERT_GT(m.triangleCount(), 0);
    ASSERT_EQ(m.normals().size(), m.vertices().size());
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    for (int i = 0; i < m.triangleCount(); ++i) {
      const Vec3 a = v[t[3 * i]], b = v[t[3 * i + 1]], cc = v[t[3 * i + 2]];
      // The cross product of the two edges from the first vertex points to the front side.
      // Swapping two indices of a triangle flips it and turns the face inside out.
      const Vec3 face = cross(b - a, cc - a);
      // Front side out of a closed shape centred on the origin.
      EXPECT_GT(dot(face, (a + b + cc) / 3.0f), 0) << "triangle " << i;
      // A positive dot product only asks that a vertex normal lies on the face's front side, less
      // than 90 degrees off, so both flat and smoothed normals pass.
      for (int k = 0; k < 3; ++k) EXPECT_GT(dot(m.normals()[t[3 * i + k]], face), 0) << "triangle " << i;
    }
  }
  // Flat shapes face their documented side.
  const MeshPtr plane = Mesh::plane(2, 3), quad = Mesh::quad();
  for (const Vec3& n : plane->normals()) expectVec(n, Vec3::up());
  for (const Vec3& n : quad->normals()) expectVec(n, Vec3::back());
  expectVec(plane->bounds().size(), {2, 0, 3});
}

TEST(DrawingMeshTest, BuiltMeshNormalsFollowTheWindingAndTheBoundsEveryVertex) {
  // Points in the x-z plane, clockwise seen from above: the front faces +y.
  Mesh m("ground");
  // The last point is used by no triangle. It has to widen the bounds but get a zero normal, where
  // normalising an empty sum would divide by zero.
  ASSERT_TRUE(m.setVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {5, 2, 5}}));
  ASSERT_TRUE(m.setTriangles({0, 1, 2}));
  m.recalculateNormals();
  m.recalculateBounds();
  ASSERT_EQ(m.normals().size(), 4u);
  // The edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0), which is up.
  expectVec(m.normals()[0], Vec3::up());
  expectVec(m.normals()[3], Vec3::zero());  // on no triangle
  expectVec(m.bounds().max(), {5, 2, 5});  // unused vertices count too
  expectVec(m.bounds().min(), {0, 0, 0});

  // Two faces sharing an edge: the shared vertices get the normalised sum.
  Mesh roof("roof");
  roof.setVertices({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {-1, 1, 0}});
  // The face normals are (-1, 1, 0) and (1, 1, 0) before normalising. At the shared vertex 0 they
  // add up to (0, 2, 0), so the x parts cancel and the result is straight up.
  roof.setTriangles({0, 1, 2, 0, 3, 1});
  roof.recalculateNormals();
  expectVec(roof.normals()[0], Vec3::up());
}

// A refused write returns false, says why in error(), and changes neither the data nor the
// version. Code that compares versions to notice a changed mesh therefore sees no change.
TEST(DrawingMeshTest, BadWritesAreRefusedAndKeepTheMesh) {
  Mesh m("npc");
  ASSERT_TRUE(m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  ASSERT_TRUE(m.setTriangles({0, 2, 1}));
  const auto before = m.version();

  // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
  EXPECT_FALSE(m.setTriangles({0, 1, 3}));
  EXPECT_NE(m.error().find("index 3"), std::string::npos) << m.error();
  EXPECT_FALSE(m.setTriangles({0, 1}));
  EXPECT_NE(m.error().find("multiple of 3"), std::string::npos) << m.error();
  EXPECT_FALSE(m.setTriangles({0, -1, 2}));
  // Shrinking is checked against the triangles in place: with two vertices left, index 2 would
  // point past the end.
  EXPECT_FALSE(m.setVertices({{0, 0, 0}, {1, 0, 0}}));  // triangles use vertex 2
  EXPECT_NE(m.error().find("too few"), std::string::npos) << m.error();
  EXPECT_FALSE(m.setColors({Color{}, Color{}}));
  EXPECT_FALSE(m.setNormals({Vec3::up()}));
  EXPECT_EQ(m.version(), before);
  EXPECT_EQ(m.vertexCount(), 3);
  EXPECT_EQ(m.triangles(), (std::vector<int>{0, 2, 1}));

  // A good write clears the error; more vertices resize the colours.
  ASSERT_TRUE(m.setColors({Color{1, 0, 0, 1}, Color{}, Color{}}));
  EXPECT_TRUE(m.error().empty());
  // Growing from three to four vertices keeps the triangles valid. The colours must grow too, so
  // that there is still one per vertex, and the ones already set keep their place.
  ASSERT_TRUE(m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}));
  ASSERT_EQ(m.colors().size(), 4u);
  EXPECT_EQ(m.colors()[0], (Color{1, 0, 0, 1}));
}
