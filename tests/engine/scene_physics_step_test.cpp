// The bridge's side of a physics step, checked against the rules it keeps:
// which objects take their body's pose after a step (and in what order),
// which body each collider sits on, with what pose in it, however bodies,
// hierarchy and scales change between steps, and who hears an event whose
// handler destroys one of its pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"
#include "engine/physics/BulletPhysics.h"

using namespace bv;

namespace {

constexpr float kStep = 0.02f;  // one frame of this length runs exactly one physics step

// Remembers when colliders were re-attached, counted in steps.
struct RecordingPhysics : BulletPhysics {
  struct Attach {
    ColliderId collider;
    BodyId body;
    int steps;  // steps run before the call
  };
  int steps = 0;
  std::vector<Attach> attaches;
  void step(float dt) override {
    BulletPhysics::step(dt);
    ++steps;
  }
  void attachCollider(ColliderId c, BodyId b, Vec3 pos, Quat rot) override {
    attaches.push_back({c, b, steps});
    BulletPhysics::attachCollider(c, b, pos, rot);
  }
};

struct Scene {
  std::unique_ptr<RecordingPhysics> phys = std::make_unique<RecordingPhysics>();
  std::unique_ptr<World> w;
  Scene() {
    Services s;
    s.physics = phys.get();
    w = std::make_unique<World>(s);
  }
  ~Scene() { w.reset(); }
  GameObject* ground() {
    auto* g = w->createObject("ground");
    g->transform().setPosition({0, -0.5f, 0});
    g->addComponent<BoxCollider>()->setSize({200, 1, 200});
    return g;
  }
  // A box body whose centre of mass is off its origin, so that no pose
  // survives a round trip through the engine unchanged.
  GameObject* box(const char* name, Vec3 pos, Transform* parent = nullptr) {
    auto* o = w->createObject(name, parent);
    o->transform().setPosition(pos);
    o->addComponent<BoxCollider>();
    auto* rb = o->addComponent<Rigidbody>();
    rb->setCenterOfMass({0.1f, -0.2f, 0.05f});
    return o;
  }
  void frame() { w->frame(kStep); }
};

struct Pose {
  Vec3 p;
  Quat q;
};
Pose worldPose(const GameObject* o) { return {o->transform().position(), o->transform().rotation()}; }
bool sameBits(const Pose& a, const Pose& b) {
  return std::memcmp(&a.p, &b.p, sizeof a.p) == 0 && std::memcmp(&a.q, &b.q, sizeof a.q) == 0;
}

struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

// The body a collider belongs to, found from scratch: the nearest live
// Rigidbody on its object or an ancestor.
Rigidbody* expectedBody(const Collider& c) {
  for (Transform* t = &c.transform(); t; t = t->parent())
    for (Rigidbody* rb : t->gameObject()->getComponents<Rigidbody>())
      if (rb->isActiveAndEnabled() && rb->bodyId() != 0) return rb;
  return nullptr;
}

// Every collider in the world sits on the body it belongs to, where its
// object is, at its object's scale.
void expectSeated(Scene& s, const std::vector<GameObject*>& objects, const char* when) {
  for (GameObject* o : objects) {
    if (o->isDestroyed() || !o->activeInHierarchy()) continue;
    for (Collider* c : o->getComponents<Collider>()) {
      if (!c->isActiveAndEnabled()) continue;
      Rigidbody* want = expectedBody(*c);
      EXPECT_EQ(c->attachedRigidbody(), want) << when << ": " << o->name();
      EXPECT_EQ(s.phys->colliderBody(c->colliderId()), want ? want->bodyId() : 0u) << when << ": " << o->name();
      const Bounds b = s.phys->colliderBounds(c->colliderId());
      EXPECT_LT(distance(b.center, o->transform().position()), 1e-3f) << when << ": " << o->name();
      // Unit boxes without turns: the bounds are the world scale.
      EXPECT_LT(distance(b.size(), o->transform().lossyScale()), 1e-3f) << when << ": " << o->name();
    }
  }
}

// Local values: what a pull writes.
Pose localPose(const GameObject* o) { return {o->transform().localPosition(), o->transform().localRotation()}; }

// The local values a pull gives for a body pose, with the parent (scale 1)
// where it is at that moment; the same steps as the transform's own.
Pose pulledLocal(const GameObject* o, Vec3 p, Quat q) {
  const Transform* up = o->transform().parent();
  if (!up) return {p, q.normalized()};
  const Quat inv = up->rotation().inverse();
  const Vec3 rel = inv * (p - up->position());
  return {{rel.x / 1.0f, rel.y / 1.0f, rel.z / 1.0f}, (inv * q).normalized()};
}

}  // namespace

// After each step exactly the objects whose Rigidbody is live, enabled,
// dynamic and awake take the body's pose, bit for bit; all others keep
// their local values, whatever was done to them since the last step. Two of
// the bodies sit on children of another body's object (made after it, so
// pulled after it).
TEST(ScenePhysicsWriteBack, PullsExactlyTheAwakeDynamicLiveBodies) {
  Scene s;
  s.ground();
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 8; ++i) boxes.push_back(s.box("box", {i * 3.0f, 0.5f + 0.4f * i, 0}));
  boxes.push_back(s.box("rider", {0, 0.5f, 3}, &boxes[0]->transform()));
  boxes.push_back(s.box("rider2", {6, 2.0f, 3}, &boxes[2]->transform()));
  boxes[1]->getComponent<Rigidbody>()->setVelocity({0, 0, 2});
  boxes[2]->getComponent<Rigidbody>()->setAngularVelocity({0, 3, 0});
  boxes[3]->getComponent<Rigidbody>()->setKinematic(true);

  enum Op { Sleep, Wake, Kinematic, Dynamic, Disable, Enable, Hide, Show, Teleport, Push, Destroy, OpCount };
  Lcg rng{5};
  int seen[OpCount] = {};
  int pulled = 0, kept = 0, keptAsleep = 0, destroyed = 0;
  for (int step = 0; step < 1200; ++step) {
    // Something happens to one box every few steps; quiet spells let bodies
    // fall asleep on their own (after two seconds at rest), and in the
    // spells after them the two parents are pushed about.
    const int spell = (step / 150) % 3;
    std::vector<bool> destroyedNow(boxes.size(), false);
    if (spell == 2 && step % 10 == 0) {
      boxes[0]->getComponent<Rigidbody>()->addForce({300, 0, 0});
      if (Rigidbody* rb = boxes[2]->getComponent<Rigidbody>()) rb->addTorque({0, 20, 0});
    }
    if (spell == 0 && rng.next() % 3 == 0) {
      const size_t k = rng.next() % boxes.size();
      GameObject* o = boxes[k];
      Rigidbody* rb = o->getComponent<Rigidbody>();
      const Op op = static_cast<Op>(rng.next() % OpCount);
      if (rb) {
        ++seen[op];
        switch (op) {
          case Sleep: rb->sleep(); break;
          case Wake: rb->wakeUp(); break;
          case Kinematic: rb->setKinematic(true); break;
          case Dynamic: rb->setKinematic(false); break;
          case Disable: rb->setEnabled(false); break;
          case Enable: rb->setEnabled(true); break;
          case Hide: o->setActive(false); break;
          case Show: o->setActive(true); break;
          case Teleport: o->transform().setPosition({k * 3.0f, 2.0f, 1.0f}); break;
          case Push: rb->addForce({0, 400, 50}); break;
          case Destroy:
            if (step > 900) {  // a body that would be pulled otherwise
              o->setActive(true);
              rb->setEnabled(true);
              rb->setKinematic(false);
              rb->addForce({0, 400, 0});
              s.w->destroy(rb);
              destroyedNow[k] = true;
              ++destroyed;
            }
            break;
          default: break;
        }
      }
    }
    std::vector<Pose> before;
    for (GameObject* o : boxes) before.push_back(localPose(o));
    s.frame();
    for (size_t k = 0; k < boxes.size(); ++k) {
      GameObject* o = boxes[k];
      Rigidbody* rb = o->getComponent<Rigidbody>();
      const bool pull = !destroyedNow[k] && rb && rb->isActiveAndEnabled() && !rb->isKinematic() && !rb->isSleeping();
      if (pull) {
        Vec3 p;
        Quat q;
        ASSERT_TRUE(s.phys->bodyPose(rb->bodyId(), p, q));
        ASSERT_TRUE(sameBits(localPose(o), pulledLocal(o, p, q))) << "step " << step << " box " << k << " should follow its body";
        ++pulled;
      } else {
        ASSERT_TRUE(sameBits(localPose(o), before[k])) << "step " << step << " box " << k << " should keep its pose";
        ++kept;
        if (rb && rb->isActiveAndEnabled() && !rb->isKinematic()) ++keptAsleep;
      }
    }
  }
  // The script went through every kind of change, and each outcome was common.
  for (int op = 0; op < OpCount; ++op) EXPECT_GT(seen[op], 0) << "op " << op;
  EXPECT_GT(pulled, 500);
  EXPECT_GT(kept, 500);
  EXPECT_GT(keptAsleep, 100);
  EXPECT_GT(destroyed, 0);
}

// An asleep body is not pulled. On a child of another body's object it
// keeps its local values while asleep, so it rides along with a parent that
// moves; woken, it is put back where its body is.
TEST(ScenePhysicsWriteBack, AnAsleepBodyKeepsItsLocalValuesUntilItWakes) {
  Scene s;
  s.ground();
  GameObject* parent = s.box("parent", {0, 0.5f, 0});
  GameObject* rider = s.box("rider", {0, 0.5f, 3}, &parent->transform());
  Rigidbody* prb = parent->getComponent<Rigidbody>();
  Rigidbody* rrb = rider->getComponent<Rigidbody>();
  for (int i = 0; i < 200; ++i) s.frame();
  ASSERT_TRUE(prb->isSleeping());
  ASSERT_TRUE(rrb->isSleeping());
  const Pose local = localPose(rider);
  const Vec3 riderAt = rider->transform().position();
  const Vec3 parentAt = parent->transform().position();
  for (int i = 0; i < 30; ++i) {
    prb->addForce({400, 0, 0});
    s.frame();
    ASSERT_TRUE(rrb->isSleeping()) << i;
    ASSERT_TRUE(sameBits(localPose(rider), local)) << i;
  }
  const float moved = parent->transform().position().x - parentAt.x;
  EXPECT_GT(moved, 1.0f);
  EXPECT_NEAR(rider->transform().position().x, riderAt.x + moved, 1e-3f);
  rrb->wakeUp();
  s.frame();
  Vec3 p;
  Quat q;
  ASSERT_TRUE(s.phys->bodyPose(rrb->bodyId(), p, q));
  EXPECT_TRUE(sameBits(localPose(rider), pulledLocal(rider, p, q)));
  EXPECT_NEAR(rider->transform().position().x, riderAt.x, 1e-3f);
}

// Bodies are pulled in the order they were made. A body on a child of
// another body's object works out its local pose from its parent's pose as
// it is at that moment: before the parent's own pull when the child's body
// is older, after it when it is newer.
TEST(ScenePhysicsWriteBack, BodiesArePulledInTheOrderTheyWereMade) {
  for (bool childFirst : {true, false}) {
    Scene s;
    GameObject* parent = s.w->createObject("parent");
    parent->transform().setPosition({0, 5, 0});
    GameObject* child = s.w->createObject("child", &parent->transform());
    child->transform().setLocalPosition({2, 0, 0});
    auto addBody = [&](GameObject* o, Vec3 v) {
      o->addComponent<BoxCollider>();
      auto* rb = o->addComponent<Rigidbody>();
      rb->setCenterOfMass({0.1f, -0.2f, 0.05f});
      rb->setUseGravity(false);
      rb->setVelocity(v);
      rb->setAngularVelocity({0.3f, 0.5f, 0.2f});
    };
    if (childFirst) addBody(child, {1, 0, 0});
    addBody(parent, {0, 0, 1});
    if (!childFirst) addBody(child, {1, 0, 0});
    for (int step = 0; step < 20; ++step) {
      const Pose parentBefore = worldPose(parent);
      s.frame();
      const Pose parentAt = childFirst ? parentBefore : worldPose(parent);
      Vec3 p;
      Quat q;
      ASSERT_TRUE(s.phys->bodyPose(child->getComponent<Rigidbody>()->bodyId(), p, q));
      // The same steps as the transform's own (parent scale 1).
      const Quat inv = parentAt.q.inverse();
      const Vec3 rel = inv * (p - parentAt.p);
      const Vec3 wantPos{rel.x / 1.0f, rel.y / 1.0f, rel.z / 1.0f};
      const Quat wantRot = (inv * q).normalized();
      const Vec3 gotPos = child->transform().localPosition();
      const Quat gotRot = child->transform().localRotation();
      ASSERT_EQ(std::memcmp(&gotPos, &wantPos, sizeof gotPos), 0) << "childFirst " << childFirst << " step " << step;
      ASSERT_EQ(std::memcmp(&gotRot, &wantRot, sizeof gotRot), 0) << "childFirst " << childFirst << " step " << step;
    }
  }
}

// Each change that can move a collider to another body or change its pose
// in its body, followed by a game-code move of the body (the common
// re-seat that usually changes nothing): the collider always ends where a
// fresh search puts it.
TEST(ScenePhysicsWriteBack, CollidersStaySeatedThroughEveryChange) {
  Scene s;
  GameObject* base = s.w->createObject("base");
  GameObject* car = s.w->createObject("car", &base->transform());
  car->transform().setLocalPosition({0, 5, 0});
  // Bodies never turn here (the bounds then show the world scale), and the
  // van sits off the car's path.
  auto upright = [](Rigidbody* rb) {
    rb->setConstraints(FreezeRotation);
    return rb;
  };
  car->addComponent<BoxCollider>();
  upright(car->addComponent<Rigidbody>())->setUseGravity(false);
  GameObject* trig = s.w->createObject("trig", &car->transform());
  trig->transform().setLocalPosition({1, 0, 2});
  trig->addComponent<BoxCollider>()->setTrigger(true);
  GameObject* mount = s.w->createObject("mount", &car->transform());
  mount->transform().setLocalPosition({-1, 1, 0});
  GameObject* bolt = s.w->createObject("bolt", &mount->transform());
  bolt->transform().setLocalPosition({0, 0.5f, 0});
  bolt->addComponent<BoxCollider>();
  GameObject* van = s.box("van", {20, 5, 30});
  upright(van->getComponent<Rigidbody>())->setUseGravity(false);
  const std::vector<GameObject*> all = {base, car, trig, mount, bolt, van};

  struct Change {
    const char* what;
    std::function<void()> run;
  };
  Rigidbody* extra = nullptr;
  const std::vector<Change> changes = {
      {"the body's own scale", [&] { car->transform().setLocalScale({2, 1, 1}); }},
      {"the scale above the body", [&] { base->transform().setLocalScale({1, 1.5f, 0.5f}); }},
      {"the child's own scale", [&] { trig->transform().setLocalScale({1, 3, 1}); }},
      {"the child moved within the body", [&] { trig->transform().setLocalPosition({0, -1, 1}); }},
      {"an object between moved", [&] { mount->transform().setLocalPosition({-2, 0, 1}); }},
      {"the child to another body", [&] { trig->transform().setParent(&van->transform()); }},
      {"the child back", [&] { trig->transform().setParent(&car->transform()); }},
      {"the child one level deeper", [&] { trig->transform().setParent(&mount->transform(), false); }},
      {"the child up again", [&] { trig->transform().setParent(&car->transform(), false); }},
      {"the body's object to another parent", [&] { car->transform().setParent(nullptr); }},
      {"a body on the child", [&] { extra = upright(trig->addComponent<Rigidbody>()); }},
      {"that body disabled", [&] { extra->setEnabled(false); }},
      {"that body enabled", [&] { extra->setEnabled(true); }},
      {"that body destroyed", [&] { s.w->destroy(extra); }},
      {"a body in between", [&] { extra = upright(mount->addComponent<Rigidbody>()); }},
      {"the body in between destroyed", [&] { s.w->destroy(extra); }},
      {"the body disabled", [&] { car->getComponent<Rigidbody>()->setEnabled(false); }},
      {"the body enabled", [&] { car->getComponent<Rigidbody>()->setEnabled(true); }},
      {"the body hidden", [&] { car->setActive(false); }},
      {"the body shown", [&] { car->setActive(true); }},
      {"the body destroyed", [&] { s.w->destroy(car->getComponent<Rigidbody>()); }},
      {"a new body", [&] { upright(car->addComponent<Rigidbody>())->setUseGravity(false); }},
  };
  s.frame();
  expectSeated(s, all, "start");
  float x = 0;
  for (const Change& c : changes) {
    c.run();
    s.frame();
    expectSeated(s, all, c.what);
    // Then moves of the body by game code (a re-seat that usually changes nothing).
    for (int i = 0; i < 3; ++i) {
      x += 0.7f;
      car->transform().setPosition({x, 5, 0});
      s.frame();
      expectSeated(s, all, c.what);
    }
  }
}

// A body destroyed in the frame no longer holds its colliders from then on:
// moved in that frame, they are handed to the next body up (here none, so
// they turn static) before the step, not only when the body goes away.
TEST(ScenePhysicsWriteBack, ABodyDestroyedThisFrameLetsGoOfItsCollidersAtTheNextMove) {
  Scene s;
  GameObject* car = s.box("car", {0, 5, 0});
  car->getComponent<Rigidbody>()->setUseGravity(false);
  GameObject* trig = s.w->createObject("trig", &car->transform());
  trig->transform().setLocalPosition({1, 0, 0});
  auto* tc = trig->addComponent<BoxCollider>();
  for (int i = 0; i < 3; ++i) {
    car->transform().setPosition({i * 1.0f, 5, 0});
    s.frame();
  }
  s.phys->attaches.clear();
  s.w->destroy(car->getComponent<Rigidbody>());
  car->transform().setPosition({10, 5, 0});
  const int stepsBefore = s.phys->steps;
  s.frame();
  ASSERT_FALSE(s.phys->attaches.empty());
  bool staticBeforeStep = false;
  for (const auto& a : s.phys->attaches)
    if (a.collider == tc->colliderId() && a.body == 0 && a.steps == stepsBefore) staticBeforeStep = true;
  EXPECT_TRUE(staticBeforeStep);
  EXPECT_EQ(tc->attachedRigidbody(), nullptr);
  EXPECT_LT(distance(s.phys->colliderBounds(tc->colliderId()).center, trig->transform().position()), 1e-4f);
}

namespace {
// Counts the contacts it hears (the count outlives it); may destroy an
// object when it hears one.
struct Destroyer : Comp<Destroyer> {
  GameObject* victim = nullptr;
  int* heard = nullptr;
  void onContactBegin(const Contact&) override {
    ++*heard;
    if (victim) world().destroy(victim);
  }
};
}  // namespace

// The first side's handler destroys one of the pair (either): the second
// side hears nothing, as the pair is no longer whole.
TEST(ScenePhysicsEvents, AHandlerThatDestroysOneOfThePairSilencesTheOtherSide) {
  for (bool destroysOther : {false, true}) {
    SCOPED_TRACE(destroysOther ? "destroys the other" : "destroys itself");
    Scene s;
    GameObject* box = s.box("box", {0, 0.55f, 0});  // made first: the first side of the pair
    GameObject* ground = s.ground();
    int firstHeard = 0, secondHeard = 0;
    auto* first = box->addComponent<Destroyer>();
    first->heard = &firstHeard;
    first->victim = destroysOther ? ground : box;
    ground->addComponent<Destroyer>()->heard = &secondHeard;
    for (int i = 0; i < 20 && firstHeard == 0; ++i) s.frame();
    EXPECT_EQ(firstHeard, 1);
    EXPECT_EQ(secondHeard, 0);
  }
}
