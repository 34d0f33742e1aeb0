#include "engine/physics/MirroredBroadphase.h"

namespace bv::phys {

namespace {
btCollisionObject& ownerOf(const btBroadphaseProxy& p) { return *static_cast<btCollisionObject*>(p.m_clientObject); }
}  // namespace

void MirroredBroadphase::copyLeaf(const btDbvtProxy& p) {
  const auto i = static_cast<size_t>(ownerOf(p).getUserIndex3());
  const btDbvtVolume& v = p.leaf->volume;
  for (int k = 0; k < 3; ++k) {
    leaves_.lo[k][i] = v.Mins()[k];
    leaves_.hi[k][i] = v.Maxs()[k];
  }
}

btBroadphaseProxy* MirroredBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                   btDispatcher* dispatcher) {
  auto* p = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                                                    collisionFilterGroup, collisionFilterMask, dispatcher));
  // The world hands its collision objects in as the user pointer.
  btCollisionObject& o = ownerOf(*p);
  o.setUserIndex3(static_cast<int>(leaves_.size()));
  for (int k = 0; k < 3; ++k) {
    leaves_.lo[k].push_back(0);
    leaves_.hi[k].push_back(0);
  }
  leaves_.objects.push_back(&o);
  copyLeaf(*p);
  return p;
}

void MirroredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  // The last entry takes the place of the one that goes.
  const auto i = static_cast<size_t>(ownerOf(*proxy).getUserIndex3());
  const size_t last = leaves_.size() - 1;
  for (int k = 0; k < 3; ++k) {
    leaves_.lo[k][i] = leaves_.lo[k][last];
    leaves_.hi[k][i] = leaves_.hi[k][last];
    leaves_.lo[k].pop_back();
    leaves_.hi[k].pop_back();
  }
  leaves_.objects[i] = leaves_.objects[last];
  leaves_.objects.pop_back();
  if (i != last) leaves_.objects[i]->setUserIndex3(static_cast<int>(i));
  ownerOf(*proxy).setUserIndex3(-1);
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void MirroredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                 btDispatcher* dispatcher) {
  btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
  copyLeaf(*static_cast<btDbvtProxy*>(proxy));
}

void MirroredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The pass hands the proxies of the next stage to the fixed tree, each in a
  // new leaf with its tight bounds; nothing else it does changes a leaf volume.
  handedOver_.clear();
  for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1]) handedOver_.push_back(p);
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  for (btDbvtProxy* p : handedOver_) copyLeaf(*p);
}

}  // namespace bv::phys
