// Cached world poses: however moves by bodies, writes by game code, reads
// and re-parenting interleave, every world pose read equals the one worked
// out from the local values up the hierarchy, bit for bit, and children's
// pose listeners hear every game-code move of an ancestor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

struct Pose {
  Vec3 p;
  Quat q;
};

// The world pose from the local chain, the way the cache composes it.
Pose reference(const Transform& t) {
  if (!t.parent()) return {t.localPosition(), t.localRotation()};
  const Pose up = reference(*t.parent());
  Vec3 s = Vec3::one();
  for (const Transform* a = t.parent(); a; a = a->parent()) s = scale(a->localScale(), s);
  return {up.p + up.q * scale(s, t.localPosition()), (up.q * t.localRotation()).normalized()};
}

bool sameBits(const Pose& a, const Pose& b) {
  return std::memcmp(&a.p, &b.p, sizeof a.p) == 0 && std::memcmp(&a.q, &b.q, sizeof a.q) == 0;
}

// Reads the new pose when told, as the physics proxies do.
struct Listener : Comp<Listener> {
  int heard = 0;
  Vec3 seen;
  void onPoseChanged(int mode) override {
    if (mode > 0) ++heard;
    seen = transform().position();
  }
};

// Small deterministic generator for the script of operations.
struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
  Vec3 vec() { return {unit() * 20 - 10, unit() * 20 - 10, unit() * 20 - 10}; }
  Quat rot() { return Quat::euler(unit() * 360, unit() * 360, unit() * 360); }
};

}  // namespace

TEST(TransformCache, WorldPosesFollowEveryMixOfBodyMovesWritesAndReads) {
  World w;
  // A body-like root with two levels below, plus a second root to re-parent to.
  GameObject* root = w.createObject("root");
  GameObject* other = w.createObject("other");
  other->transform().setLocalScale({1, 2, 1});
  std::vector<GameObject*> nodes = {root, other};
  GameObject* a = w.createObject("a", &root->transform());
  GameObject* b = w.createObject("b", &root->transform());
  GameObject* aa = w.createObject("aa", &a->transform());
  nodes.insert(nodes.end(), {a, b, aa});
  for (GameObject* n : {a, b, aa}) n->transform().setLocalPosition({1, 2, 3});

  Lcg rng{7};
  for (int step = 0; step < 4000; ++step) {
    const uint32_t op = rng.next() % 11;
    GameObject* n = nodes[rng.next() % nodes.size()];
    Transform& t = n->transform();
    switch (op) {
      case 0:
      case 1:
      case 2:  // moved by its body (the common case)
        root->transform().setWorldPoseFromPhysics(rng.vec(), rng.rot());
        break;
      case 3:  // game code moves something
        t.setLocalPosition(rng.vec());
        break;
      case 4:
        t.setRotation(rng.rot());
        break;
      case 5:  // a new child appears under something
        if (nodes.size() < 24) {
          GameObject* k = w.createObject("k", &t);
          k->transform().setLocalPosition(rng.vec());
          nodes.push_back(k);
        }
        break;
      case 6:  // something changes parent (keeping its world pose, or not)
        if (n != root && n != other) t.setParent(rng.next() % 2 ? &other->transform() : &root->transform(), rng.next() % 2);
        break;
      case 9:  // an awake body that did not move hands back the pose it has
        root->transform().setWorldPoseFromPhysics(root->transform().position(), root->transform().rotation());
        break;
      case 10:  // a body on any object, moved or not, under a parent that may have moved
        if (rng.next() % 2)
          t.setWorldPoseFromPhysics(t.position(), t.rotation());
        else
          t.setWorldPoseFromPhysics(rng.vec(), rng.rot());
        break;
      default:  // reads of a few poses, which refresh their caches
        for (int r = 0; r < 3; ++r) (void)nodes[rng.next() % nodes.size()]->transform().position();
        break;
    }
    // Read a random node, or all of them now and then.
    const bool all = step % 50 == 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!all && i != rng.next() % nodes.size()) continue;
      const Transform& ti = nodes[i]->transform();
      const Pose want = reference(ti);
      const Pose got{ti.position(), ti.rotation()};
      ASSERT_TRUE(sameBits(got, want)) << "step " << step << " op " << op << " node " << nodes[i]->name();
    }
  }
}

TEST(TransformCache, AChildHearsEveryGameMoveOfItsParentBetweenBodyMoves) {
  World w;
  GameObject* body = w.createObject("body");
  GameObject* kid = w.createObject("kid", &body->transform());
  auto* ear = kid->addComponent<Listener>();
  kid->addPoseListener(ear);
  (void)kid->transform().position();  // a proxy reads its pose when made
  for (int i = 0; i < 5; ++i) {
    // Body moves mark the child without a word; nobody reads in between.
    body->transform().setWorldPoseFromPhysics({static_cast<float>(i), 0, 0}, Quat::identity());
    body->transform().setWorldPoseFromPhysics({static_cast<float>(i), 1, 0}, Quat::identity());
    w.flushPoseChanges();
    EXPECT_EQ(ear->heard, i);
    // A write by game code still reaches the child's listener.
    body->transform().setPosition({static_cast<float>(i), 2, 0});
    w.flushPoseChanges();
    EXPECT_EQ(ear->heard, i + 1);
    EXPECT_EQ(ear->seen.y, 2);
  }
}

// A body handing back its pose is taken bit for bit: a zero that turns into
// a minus zero is a change (later arithmetic can tell them apart), and the
// children's poses follow every real change.
TEST(TransformCache, BodyPosesAreTakenBitForBit) {
  World w;
  GameObject* body = w.createObject("body");
  GameObject* kid = w.createObject("kid", &body->transform());
  kid->transform().setLocalPosition({1, 0, 0});
  Transform& t = body->transform();
  t.setWorldPoseFromPhysics({0, 0, 0}, Quat::identity());
  EXPECT_EQ(kid->transform().position().x, 1.0f);
  t.setWorldPoseFromPhysics({-0.0f, 0, 0}, Quat{-0.0f, 0, 0, 1});
  EXPECT_TRUE(std::signbit(t.localPosition().x));
  EXPECT_TRUE(std::signbit(t.position().x));
  EXPECT_TRUE(std::signbit(t.localRotation().x));
  t.setWorldPoseFromPhysics({0, 0, 0}, Quat::identity());
  EXPECT_FALSE(std::signbit(t.position().x));
  EXPECT_FALSE(std::signbit(t.rotation().x));
  // The same pose again, then a new one: the child reads each in turn.
  for (float x : {0.0f, 0.0f, 2.0f, 2.0f, 3.0f}) {
    t.setWorldPoseFromPhysics({x, 0, 0}, Quat::identity());
    EXPECT_EQ(kid->transform().position().x, x + 1) << x;
  }
  const Quat turn = Quat::euler(0, 90, 0);
  t.setWorldPoseFromPhysics({3, 0, 0}, turn);
  const Pose want = reference(kid->transform());
  EXPECT_TRUE(sameBits({kid->transform().position(), kid->transform().rotation()}, want));
}
