/*
 * Turns marker positions into a mesh on this object: x and z form the outline given to the
 * Triangulator, the full positions become the vertices.
 */
#include "stage/PolygonGenerator.h"

#include "core/GameObject.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "stage/Triangulator.h"

namespace bv {

GameObject* PolygonGenerator::CreatePolygon(const std::vector<Ref<GameObject>>& markers) {
  std::vector<Vec2> points;
  std::vector<Vec3> vertices;
  for (const Ref<GameObject>& m : markers) {
    GameObject* o = m.get();
    if (!o) continue;
    Vec3 p = o->transform().position();
    // Both lists grow together, after the test for missing markers, so an index into the outline
    // is also the index of its vertex.
    points.push_back({p.x, p.z});
    vertices.push_back(p);
  }
  std::vector<int> tris = Triangulator(std::move(points)).Triangulate();

  auto mesh = std::make_shared<Mesh>("Polygon");
  mesh->setVertices(std::move(vertices));
  mesh->setTriangles(std::move(tris));
  mesh->recalculateNormals();
  mesh->recalculateBounds();

  gameObject()->addComponent<MeshRenderer>();
  gameObject()->addComponent<MeshFilter>()->setMesh(std::move(mesh));
  return gameObject();
}

}  // namespace bv
