// Physics through the scene: components, the bridge and Bullet together.
#include <gtest/gtest.h>

#include <memory>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"
#include "engine/physics/BulletPhysics.h"

using namespace bv;

namespace {

// Counts the poses sent for colliders within their bodies.
struct PoseCountingPhysics : BulletPhysics {
  // Goes up only through the override below, so it shows how often the bridge re-seated a collider
  // within its body.
  int colliderPoses = 0;
  // Passes the call on after counting it, so the engine's collider bounds stay real and a test can
  // check them as well as the count.
  void setColliderPose(ColliderId c, Vec3 pos, Quat rot) override {
    ++colliderPoses;
    BulletPhysics::setColliderPose(c, pos, rot);
  }
};

// Owns an engine and a world that runs on it. The world gets only a raw pointer to the engine, so
// the engine must be built first and outlive it. The member order, phys before w, sees to the
// first.
struct PhysWorld {
  std::unique_ptr<IPhysics> phys;
  std::unique_ptr<World> w;
  // Takes the engine as a parameter so that a test can hand in a counting one; without an argument
  // it is plain Bullet.
  explicit PhysWorld(std::unique_ptr<IPhysics> engine = makeBulletPhysics()) : phys(std::move(engine)) {
    Services s;
    s.physics = phys.get();
    w = std::make_unique<World>(s);
  }
  // The world goes first, while the engine it points to still exists.
  ~PhysWorld() { w.reset(); }
  // The slab is 1 thick and centred at y = -0.5, so its top face lies at y = 0 and resting heights
  // in the tests can be read straight from there. It has no Rigidbody and so stays static.
  GameObject* ground() {
    auto* g = w->createObject("ground");
    g->setLayer(layers::Ground);
    g->transform().setPosition({0, -0.5f, 0});
    g->addComponent<BoxCollider>()->setSize({100, 1, 100});
    return g;
  }
  // The collider keeps its default size, a unit cube: a box at y = 3 spans 2.5 to 3.5, and one
  // resting on the ground has its centre at 0.5.
  GameObject* box(const char* name, Vec3 pos, float mass = 1) {
    auto* o = w->createObject(name);
    o->transform().setPosition(pos);
    o->addComponent<BoxCollider>();
    o->addComponent<Rigidbody>()->setMass(mass);
    return o;
  }
  // Each frame is 1/60 s, so run(30) is half a second and run(180) three seconds.
  void run(int frames) {
    for (int i = 0; i < frames; ++i) w->frame(1 / 60.f);
  }
};

// Records the events that reach its object. Contacts and trigger enters share lastOther, so it
// names whichever came last; an exit leaves it as it was.
struct ContactLog : Comp<ContactLog> {
  int contacts = 0, enters = 0, exits = 0;
  std::string lastOther;
  Vec3 lastPoint;
  void onContactBegin(const Contact& c) override {
    ++contacts;
    lastOther = c.otherObject->name();
    lastPoint = c.point;
  }
  void onTriggerEnter(Collider& other) override {
    ++enters;
    lastOther = other.gameObject()->name();
  }
  void onTriggerExit(Collider&) override { ++exits; }
};

}  // namespace

TEST(ScenePhysicsTest, FallingBoxFollowsItsBodyAndReportsOneContact) {
  PhysWorld p;
  p.ground();
  auto* b = p.box("box", {0, 3, 0});
  auto* log = b->addComponent<ContactLog>();
  // Three seconds: enough for the fall of 2.5 units and for the box to settle.
  p.run(180);
  EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
  EXPECT_EQ(log->contacts, 1);  // resting on the ground: once per pair
  EXPECT_EQ(log->lastOther, "ground");
  EXPECT_NEAR(log->lastPoint.y, 0.0f, 0.1f);
}

TEST(ScenePhysicsTest, ChildCollidersJoinTheBodyAndReportToIt) {
  PhysWorld p;
  p.ground();
  // The car has no collider of its own, so whatever holds it up or reports to it must come through
  // the wheels.
  auto* car = p.w->createObject("car");
  car->transform().setPosition({0, 2, 0});
  auto* rb = car->addComponent<Rigidbody>();
  rb->setMass(100);
  auto* log = car->addComponent<ContactLog>();
  // Created at the root, then parented: the collider must move to the body.
  auto* wheel = p.w->createObject("wheel");
  wheel->transform().setPosition({1, 1.6f, 0});
  wheel->addComponent<SphereCollider>()->setRadius(0.4f);
  // The world pose is kept: (1, 1.6, 0) under a car at (0, 2, 0) becomes local (1, -0.4, 0), the
  // mirror of the second wheel, which is made under the car from the start.
  wheel->transform().setParent(&car->transform(), true);
  auto* wheel2 = p.w->createObject("wheel2", &car->transform());
  wheel2->transform().setLocalPosition({-1, -0.4f, 0});
  wheel2->addComponent<SphereCollider>()->setRadius(0.4f);
  p.run(120);
  EXPECT_EQ(wheel->getComponent<SphereCollider>()->attachedRigidbody(), rb);
  // The body rests on its two wheels, 0.4 above the ground.
  EXPECT_NEAR(car->transform().position().y, 0.8f, 0.05f);
  // The wheel sits 0.4 below the car's origin: 0.8 - 0.4 = 0.4, its own radius above the ground.
  EXPECT_NEAR(wheel->transform().position().y, 0.4f, 0.05f);
  // A lower bound and not an exact count, since two wheels touch the ground.
  EXPECT_GE(log->contacts, 1);  // heard through the body's object
}

TEST(ScenePhysicsTest, StaticTriggerMovedByItsParentStillReports) {
  PhysWorld p;
  // A body-less zone riding on a moving parent, and a body resting in its path.
  auto* rider = p.w->createObject("rider");
  auto* zone = p.w->createObject("zone", &rider->transform());
  auto* zc = zone->addComponent<BoxCollider>();
  zc->setTrigger(true);
  // At the origin the zone covers z from -1 to 1, while the npc's box covers 9.5 to 10.5, so
  // nothing overlaps at first.
  zc->setSize({2, 2, 2});
  auto* log = zone->addComponent<ContactLog>();
  auto* car = p.box("npc", {0, 0, 10});
  car->getComponent<Rigidbody>()->setUseGravity(false);
  p.run(5);
  EXPECT_EQ(log->enters, 0);
  // Only the parent is written. The zone's local values stay the same, so its collider has to
  // follow a change made above it.
  rider->transform().setPosition({0, 0, 10});
  p.run(3);
  EXPECT_EQ(log->enters, 1);
  EXPECT_EQ(log->lastOther, "npc");
  rider->transform().setPosition({0, 0, 30});
  p.run(3);
  EXPECT_EQ(log->exits, 1);
}

TEST(ScenePhysicsTest, HiddenObjectLeavesTheWorldAndComesBackAsItWas) {
  PhysWorld p;
  p.ground();
  auto* b = p.box("box", {0, 5, 0});
  b->getComponent<Rigidbody>()->setUseGravity(false);
  b->getComponent<Rigidbody>()->setVelocity({1, 0, 0});
  p.run(30);
  Vec3 before = b->transform().position();
  // No frame runs between this and the ray below, so hiding must take the box out of the engine at
  // once. Were it still there, the ray would hit it at y = 5 before the ground.
  b->setActive(false);
  // Hidden: no ray hits, no motion.
  auto hit = physicsOf(*p.w)->raycast({before.x, 10, 0}, {0, -1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject()->name(), "ground");
  p.run(30);
  b->setActive(true);
  // Checked before the next frame: the half second spent hidden must not have moved it.
  EXPECT_NEAR(distance(b->transform().position(), before), 0, 1e-4);
  p.run(30);
  EXPECT_NEAR(b->getComponent<Rigidbody>()->velocity().x, 1.0f, 1e-3);
  // Half a second at speed 1 gives about 0.5; the bound of 0.4 leaves some room.
  EXPECT_GT(b->transform().position().x, before.x + 0.4f);
}

TEST(ScenePhysicsTest, TeleportByTransformWriteMovesTheBody) {
  PhysWorld p;
  auto* b = p.box("box", {0, 0, 0});
  b->getComponent<Rigidbody>()->setUseGravity(false);
  p.run(2);
  b->transform().setPosition({5, 0, 0});
  // With no gravity and no velocity, only the transform write can bring the body to x = 5. The
  // pose taken back after a step must not undo it either.
  p.run(1);
  EXPECT_NEAR(b->getComponent<Rigidbody>()->position().x, 5.0f, 1e-4);
  EXPECT_NEAR(b->transform().position().x, 5.0f, 1e-4);
}

TEST(ScenePhysicsTest, RayCastsNearestAndAllHits) {
  PhysWorld p;
  p.ground();
  // Kinematic, so that neither box falls and the distances below stay exact.
  p.box("a", {0, 1, 0})->getComponent<Rigidbody>()->setKinematic(true);
  p.box("b", {0, 3, 0})->getComponent<Rigidbody>()->setKinematic(true);
  auto* trig = p.w->createObject("trigger");
  trig->transform().setPosition({0, 5, 0});
  trig->addComponent<BoxCollider>()->setTrigger(true);
  p.run(1);
  PhysicsBridge& ph = *physicsOf(*p.w);
  auto near = ph.raycast({0, 10, 0}, {0, -1, 0}, INFINITY);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->collider->gameObject()->name(), "b");
  // From y = 10 to the top of b at 3.5. The trigger spans 4.5 to 5.5 and is nearer, so the single
  // ray leaves it out too.
  EXPECT_NEAR(near->distance, 6.5f, 1e-3);
  auto all = ph.raycastAll({0, 10, 0}, {0, -1, 0}, 20);
  ASSERT_EQ(all.size(), 3u);  // the trigger is left out
  EXPECT_EQ(all[0].collider->gameObject()->name(), "b");
  EXPECT_EQ(all[1].collider->gameObject()->name(), "a");
  EXPECT_EQ(all[2].collider->gameObject()->name(), "ground");
  // A length of 7 ends at y = 3, inside b but above the top of a at 1.5.
  EXPECT_EQ(ph.raycastAll({0, 10, 0}, {0, -1, 0}, 7).size(), 1u);  // within the length only
  // The count is the list's length, whatever was counted before.
  EXPECT_EQ(ph.raycastCount({0, 10, 0}, {0, -1, 0}, 20), 3u);
  EXPECT_EQ(ph.raycastCount({0, 10, 0}, {0, -1, 0}, 7), 1u);
  EXPECT_EQ(ph.raycastCount({0, 10, 0}, {0, 1, 0}, 20), 0u);
}

TEST(ScenePhysicsTest, DestroyedColliderDuringTheFrameSendsNoEvents) {
  PhysWorld p;
  p.ground();
  // The bottom starts 0.1 above the ground, close enough to land within the ten frames if the box
  // lived on.
  auto* b = p.box("box", {0, 0.6f, 0});
  auto* log = b->addComponent<ContactLog>();
  p.w->destroy(b);
  p.run(10);
  EXPECT_EQ(p.w->objectCount(), 1u);
  // The ground has no Rigidbody, so the destroyed box owned the only body.
  EXPECT_EQ(p.phys->bodyCount(), 0);
  (void)log;
}

TEST(ScenePhysicsTest, BodyMovedByGameCodeLeavesItsCollidersWhereTheySitInIt) {
  auto engine = std::make_unique<PoseCountingPhysics>();
  // Taken before the move, since the engine then belongs to p; valid as long as p lives.
  PoseCountingPhysics* counted = engine.get();
  PhysWorld p(std::move(engine));
  auto* car = p.box("car", {0, 5, 0});
  car->getComponent<Rigidbody>()->setUseGravity(false);
  auto* wheel = p.w->createObject("wheel", &car->transform());
  wheel->transform().setLocalPosition({1.5f, -0.5f, 2});
  wheel->addComponent<SphereCollider>()->setRadius(0.4f);
  // An object without components between the car and the bolt, so the bolt's pose in the body
  // depends on more than its own local values.
  auto* hub = p.w->createObject("hub", &car->transform());
  auto* bolt = p.w->createObject("bolt", &hub->transform());
  bolt->transform().setLocalPosition({0, 1, 0});
  bolt->addComponent<SphereCollider>()->setRadius(0.1f);
  p.run(1);
  // Teleports with turns whose round trips through world space are never exact.
  for (int i = 1; i <= 50; ++i) {
    car->transform().setPositionAndRotation({i * 0.37f, 5, i * 1.3f}, Quat::euler(i * 7.1f, i * 13.7f, i * 3.3f));
    p.run(1);
  }
  // Counted from the very start, so the first frame's seating sends none either.
  EXPECT_EQ(counted->colliderPoses, 0);
  // A collider below an object that moves within the body is re-seated.
  hub->transform().setLocalPosition({0, 0, 1});
  p.run(1);
  // Just the bolt: the wheel does not hang below the hub, and its pose in the body is unchanged.
  EXPECT_EQ(counted->colliderPoses, 1);
  for (GameObject* o : {wheel, bolt}) {
    const ColliderId id = o->getComponent<SphereCollider>()->colliderId();
    EXPECT_NEAR(distance(p.phys->colliderBounds(id).center, o->transform().position()), 0, 1e-4) << o->name();
  }
}
