// The broadphase's flat copy of its leaf volumes must match both trees after
// every kind of change: objects added and removed (entries swapped into the
// gaps), moved a little (the fat leaf holds) and far (a new leaf), bodies
// falling asleep so their proxies go over to the fixed tree, and a fixed
// proxy moved back out.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "engine/physics/MirroredBroadphase.h"

using bv::phys::MirroredBroadphase;

namespace {

using Volume = std::tuple<float, float, float, float, float, float>;

void collectLeaves(const btDbvtNode* n, std::map<const btCollisionObject*, Volume>& out) {
  if (!n) return;
  if (n->isinternal()) {
    collectLeaves(n->childs[0], out);
    collectLeaves(n->childs[1], out);
    return;
  }
  const auto* p = static_cast<const btDbvtProxy*>(n->data);
  const btVector3 &lo = n->volume.Mins(), &hi = n->volume.Maxs();
  out[static_cast<const btCollisionObject*>(p->m_clientObject)] = {lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()};
}

void expectMirrorMatches(const MirroredBroadphase& bp, const char* after) {
  std::map<const btCollisionObject*, Volume> trees, mirror;
  collectLeaves(bp.m_sets[0].m_root, trees);
  collectLeaves(bp.m_sets[1].m_root, trees);
  const MirroredBroadphase::Leaves& l = bp.leaves();
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(l.objects[i]->getUserIndex3(), static_cast<int>(i)) << after;
    mirror[l.objects[i]] = {l.lo[0][i], l.lo[1][i], l.lo[2][i], l.hi[0][i], l.hi[1][i], l.hi[2][i]};
  }
  ASSERT_EQ(mirror.size(), l.size()) << after << ": an object listed twice";
  ASSERT_EQ(mirror, trees) << after;
}

struct World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  MirroredBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  btBoxShape ground{btVector3(50, 1, 50)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> statics;

  World() {
    world.setGravity(btVector3(0, -9.81f, 0));
    // As the engine runs it: resting objects keep their bounds, so they go over to the fixed tree.
    world.setForceUpdateAllAabbs(false);
  }
  ~World() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : statics) world.removeCollisionObject(o.get());
  }
  void addBody(btVector3 at) {
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    auto b = std::make_unique<btRigidBody>(1, nullptr, &box, inertia);
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
  }
  void addStatic(btVector3 at, btCollisionShape* shape) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world.addCollisionObject(o.get());
    o->forceActivationState(ISLAND_SLEEPING);  // as the engine keeps its statics
    statics.push_back(std::move(o));
  }
};

}  // namespace

TEST(MirroredBroadphaseTest, CopyMatchesTheTreesThroughEveryChange) {
  World w;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-20, 20);
  w.addStatic(btVector3(0, -1, 0), &w.ground);
  expectMirrorMatches(w.broadphase, "the ground");
  for (int i = 0; i < 12; ++i) w.addBody(btVector3(u(rng), 2 + i, u(rng)));
  for (int i = 0; i < 6; ++i) w.addStatic(btVector3(u(rng), 0.5f, u(rng)), &w.box);
  expectMirrorMatches(w.broadphase, "adding");
  bool bodyHandedOver = false, staticMovedOut = false;
  for (int step = 0; step < 600; ++step) {
    w.world.stepSimulation(1 / 60.0f, 0, 1 / 60.0f);
    expectMirrorMatches(w.broadphase, "a step");
    const int op = static_cast<int>(rng() % 8);
    if (op == 0 && !w.bodies.empty()) {
      // Remove from the middle: the last entry moves into the gap.
      const size_t k = rng() % w.bodies.size();
      w.world.removeRigidBody(w.bodies[k].get());
      w.bodies.erase(w.bodies.begin() + static_cast<long>(k));
      expectMirrorMatches(w.broadphase, "a removal");
    } else if (op == 1) {
      w.addBody(btVector3(u(rng), 6, u(rng)));
      expectMirrorMatches(w.broadphase, "an addition");
    } else if (op == 2 && w.statics.size() > 1) {
      // Move a static (likely in the fixed tree by now) a little or far.
      btCollisionObject& o = *w.statics[1 + rng() % (w.statics.size() - 1)];
      const float reach = rng() % 2 ? 0.01f : 15.0f;
      const bool wasFixed = static_cast<btDbvtProxy*>(o.getBroadphaseHandle())->stage == btDbvtBroadphase::STAGECOUNT;
      o.getWorldTransform().getOrigin() += btVector3(reach, 0, -reach);
      w.world.updateSingleAabb(&o);
      staticMovedOut |= wasFixed;
      expectMirrorMatches(w.broadphase, "a static moved");
    }
    for (const btDbvtProxy* p = w.broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT]; p; p = p->links[1])
      bodyHandedOver |= btRigidBody::upcast(static_cast<const btCollisionObject*>(p->m_clientObject)) != nullptr;
  }
  // Both hand-overs must have happened, or part of the test is idle.
  EXPECT_TRUE(bodyHandedOver);
  EXPECT_TRUE(staticMovedOut);
}
