// Bullet's two-tree broadphase, with a flat copy of every leaf volume kept in
// step with its trees. A ray tests the copy in one pass over a few arrays
// instead of walking both trees node by node; the leaves it meets are the ones
// the walk would reach, since every node's volume holds its leaves'.
//
// A leaf volume changes only when a proxy is created, moved (setAabb) or
// handed from the moving tree to the fixed one (in calculateOverlappingPairs);
// each of those refreshes its entry here. A proxy's entry index lives in its
// collision object's third user index.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <vector>

namespace bv::phys {

class MirroredBroadphase : public btDbvtBroadphase {
 public:
  // Leaf volumes by axis (lo[0] holds every entry's min x), and their objects.
  struct Leaves {
    std::vector<btScalar> lo[3], hi[3];
    std::vector<btCollisionObject*> objects;
    size_t size() const { return objects.size(); }
  };

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;

  const Leaves& leaves() const { return leaves_; }

 private:
  void copyLeaf(const btDbvtProxy& p);
  Leaves leaves_;
  std::vector<btDbvtProxy*> handedOver_;  // scratch: the proxies the fixed tree takes this pass
};

}  // namespace bv::phys
