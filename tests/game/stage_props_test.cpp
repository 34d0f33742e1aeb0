// Pedestrians, breakable props, timed removal and random materials.
#include <gtest/gtest.h>

#include "core/Layers.h"
#include "core/Random.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/render/Animator.h"
#include "core/render/ClipPlayer.h"
#include "core/render/SkinnedMeshRenderer.h"
#include "stage/AutoDestroy.h"
#include "stage/CourseNPC.h"
#include "stage/FractureObject.h"
#include "stage/NPCCar.h"
#include "stage/RandomMaterial.h"
#include "support/GameFixture.h"
#include "stage_support.h"

namespace bv {
namespace {

// Runs stage props in a small physics world and checks what contact, time and chance do to them.
// The fixture resets the state the stage classes share, lays a ground slab and builds walkers on
// demand; each test then advances the world in short fixed steps and reads the components back.
// Knockdown tests put a second body in a walker's way, removal tests watch a Ref turn empty, and
// the material test compares random generator states.
class PropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetStageStatics();
    GameObject* ground = g.w().createObject("Ground");
    ground->setLayer(layers::Ground);
    // The slab is 1 high and centred at -0.5, so its top lies at y = 0 and a walker 1.8 tall
    // stands on it when centred at 0.9.
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->setSize({400, 1, 400});
  }
  // The walking test relies on one physics step per 0.02 s frame: ten frames must move a walker by
  // exactly ten times its step.
  void steps(int n) {
    for (int i = 0; i < n; ++i) g.w().frame(0.02f);
  }
  CourseNPC* pedestrian(Vec3 pos, CourseNPC::MoveType type) {
    GameObject* o = g.w().createObject("Walker");
    o->setActive(false);
    o->setLayer(layers::NPC);
    o->transform().setPosition(pos);
    // A turn of 40 degrees matches neither walking direction along z, so it shows whether a walker
    // was turned or kept its rotation.
    o->transform().setRotation(Quat::euler(0, 40, 0));
    auto* rb = o->addComponent<Rigidbody>();
    // No gravity and a full freeze are the upright state; a knockdown is recognised by both being
    // lifted.
    rb->setUseGravity(false);
    rb->setConstraints(FreezeAll);
    o->addComponent<BoxCollider>()->setSize({0.6f, 1.8f, 0.6f});
    auto* anim = o->addComponent<Animator>();
    anim->addState("Idle", 1);
    anim->addState("Walking", 1);
    anim->addState("Death_02", 1, false);
    auto* clips = o->addComponent<ClipPlayer>();
    clips->addClip("Walking", 1);
    clips->addClip("Death_02", 1, false);
    auto* ped = o->addComponent<CourseNPC>();
    ped->moveType = type;
    ped->moveDist = {0.01f, 0, 0};
    // Switched on only after the components, clips and movement values are in place, so start-up
    // code sees a complete walker.
    o->setActive(true);
    return ped;
  }
  test::GameWorld g;
};

TEST_F(PropsTest, PedestriansWalkPerPhysicsStepAndFaceTheirWay) {
  int towardPlus = 0;
  for (int i = 0; i < 20; ++i) {
    CourseNPC* p = pedestrian({static_cast<float>(i * 3), 0.9f, 0}, CourseNPC::EXTRA);
    steps(1);  // start
    // Measured after the first step, so whatever start-up does to the position or direction stays
    // out of the ten counted steps.
    const float z0 = p->transform().position().z;
    steps(10);
    const float dz = p->transform().position().z - z0;
    EXPECT_NEAR(dz, 10 * p->move, 1e-4);
    EXPECT_NEAR(std::fabs(p->move), 0.01f, 1e-7);
    EXPECT_NEAR(p->transform().forward().z, p->move > 0 ? 1 : -1, 1e-4) << "faces its walking direction";
    EXPECT_GE(p->randomMove, 0.5f);
    EXPECT_LE(p->randomMove, 3.0f);
    EXPECT_EQ(p->getComponent<Animator>()->currentState(), "Walking");
    EXPECT_TRUE(p->getComponent<ClipPlayer>()->isPlaying("Walking"));
    towardPlus += p->move > 0;
  }
  // Both directions must turn up among twenty walkers. If each is equally likely, all twenty agree
  // in about 2 of 1,048,576 runs.
  EXPECT_GT(towardPlus, 0);
  EXPECT_LT(towardPlus, 20);

  CourseNPC* v = pedestrian({0, 0.9f, 50}, CourseNPC::VECTOR);
  steps(1);
  const Vec3 p0 = v->transform().position();
  const Quat r0 = v->transform().rotation();
  steps(5);
  EXPECT_NEAR(v->transform().position().x - p0.x, 5 * 0.01f * v->randomMove, 1e-4);
  EXPECT_TRUE(angleBetween(v->transform().rotation(), r0) < 1e-3f) << "a VECTOR walker keeps its template's turn";
}

TEST_F(PropsTest, TrafficKnocksAPedestrianOverWithoutScoringAndASecondHitChangesNothing) {
  CourseNPC* p = pedestrian({0, 0.9f, 6}, CourseNPC::VECTOR);
  // Standing still keeps the walker in the car's path, and rules out its own walking as the cause
  // of the contact.
  p->moveDist = {0, 0, 0};
  GameObject* carObj = g.w().createObject("Traffic");
  carObj->setActive(false);
  carObj->setLayer(layers::NPCCar);
  carObj->transform().setPosition({0, 0.7f, 0});
  carObj->addComponent<Rigidbody>()->setMass(1000);
  carObj->addComponent<BoxCollider>()->setSize({2, 1.4f, 4});
  carObj->addComponent<CourseObject>()->lineCount = 1;
  auto* car = carObj->addComponent<NPCCar>();
  // Equal limits leave no spread in the speed. The gap from the car's front at z = 2 to the walker
  // near 5.7 takes about 0.46 s at 8 units per second, well inside the 60 steps (1.2 s).
  car->minVelocityZ = car->maxVelocityZ = 8;
  carObj->setActive(true);
  // A score other than zero reveals a reset as well as an added point.
  StageManager::score = 7;
  steps(60);
  EXPECT_TRUE(p->crash);
  auto* rb = p->getComponent<Rigidbody>();
  EXPECT_TRUE(rb->useGravity());
  EXPECT_EQ(rb->constraints(), FreezeNone);
  EXPECT_TRUE(p->getComponent<ClipPlayer>()->isPlaying("Death_02"));
  EXPECT_TRUE(p->getComponent<Animator>()->isPlayingState("Death_02"));
  EXPECT_EQ(StageManager::score, 7);
  EXPECT_TRUE(car->crashed) << "a pedestrian (layer NPC) stops the car too";
  const Vec3 pos = p->transform().position();
  steps(2);
  EXPECT_NE(p->transform().position().z, pos.z + 0.02f) << "it walks no more";
}

TEST_F(PropsTest, OnlyThePlayerOrTrafficKnocksAPedestrianOver) {
  struct Case {
    int layer;
    bool dies;
  };
  float x = 0;
  for (Case c : {Case{layers::Car, true}, Case{layers::NPCCar, true}, Case{layers::CarBody, false},
                 Case{layers::Obstacle, false}}) {
    x += 10;
    CourseNPC* p = pedestrian({x, 0.9f, 0}, CourseNPC::VECTOR);
    p->moveDist = {};
    steps(1);
    GameObject* o = g.w().createObject("Hitter");
    o->setLayer(c.layer);
    // The boxes overlap from the start: half depths of 0.5 and about 0.3 exceed the 0.5 between
    // centres. The hitter has no Rigidbody, so the walker's own body has to bring about the
    // contact.
    o->transform().setPosition({x, 0.9f, 0.5f});
    o->addComponent<BoxCollider>()->setSize({1, 1, 1});
    steps(3);
    EXPECT_EQ(p->crash, c.dies) << layerName(c.layer);
  }
}

TEST_F(PropsTest, APropDropsAtItsFirstContactAndGoesThreeSecondsLater) {
  GameObject* o = g.w().createObject("Cone");
  o->transform().setPosition({0, 2, 0});
  auto* rb = o->addComponent<Rigidbody>();
  // Without gravity the cone hangs at y = 2, so gravity switching on marks the moment of first
  // contact for the loop below.
  rb->setUseGravity(false);
  o->addComponent<BoxCollider>()->setSize({0.5f, 0.5f, 0.5f});
  auto* prop = o->addComponent<FractureObject>();
  (void)prop;
  Ref<GameObject> r = o;
  // Hit it from the side with a body.
  GameObject* ball = g.w().createObject("Ball");
  ball->transform().setPosition({-2, 2, 0});
  ball->addComponent<Rigidbody>()->setUseGravity(false);
  ball->addComponent<SphereCollider>()->setRadius(0.3f);
  ball->getComponent<Rigidbody>()->setVelocity({10, 0, 0});
  int frames = 0;
  while (!rb->useGravity() && frames < 100) {
    steps(1);
    ++frames;
  }
  ASSERT_TRUE(rb->useGravity());
  steps(100);  // 2 s; it lands and touches the ground: no new schedule
  EXPECT_TRUE(r);
  // Now 155 steps, or 3.1 s, have passed since the hit. Had the landing restarted the three-second
  // wait, the prop would still be here.
  steps(55);
  EXPECT_FALSE(r);
}

TEST_F(PropsTest, AutoDestroyCountsScaledTimeOnly) {
  GameObject* o = g.w().createObject("Smoke");
  o->addComponent<AutoDestroy>();
  Ref<GameObject> r = o;
  g.w().time().setTimeScale(0);
  g.seconds(10);
  EXPECT_TRUE(r) << "never while time stands still";
  g.w().time().setTimeScale(1);
  // Together with the next wait this brackets the limit: 2.98 s keeps the object, 3.03 s removes
  // it, and the ten seconds at scale 0 add nothing.
  g.seconds(2.98f);
  EXPECT_TRUE(r);
  g.seconds(0.05f);
  EXPECT_FALSE(r);
}

TEST_F(PropsTest, RandomMaterialDrawsOncePerRendererFound) {
  std::vector<MaterialPtr> mats;
  for (int i = 0; i < 4; ++i) mats.push_back(Material::make("m" + std::to_string(i)));
  struct Case {
    bool mesh, skinned, skinnedChild;
    int draws;
  };
  // The draw count isn't always the renderer count: a mesh and a skinned renderer on one object
  // take three draws, while either case with a single renderer takes one.
  for (Case c : {Case{true, true, false, 3}, Case{true, false, false, 1}, Case{false, false, true, 1},
                 Case{false, false, false, 0}}) {
    SCOPED_TRACE(c.draws);
    GameObject* o = g.w().createObject("Thing");
    o->setActive(false);
    if (c.mesh) o->addComponent<MeshRenderer>();
    if (c.skinned) o->addComponent<SkinnedMeshRenderer>();
    if (c.skinnedChild) g.w().createObject("Child", &o->transform())->addComponent<SkinnedMeshRenderer>();
    o->addComponent<RandomMaterial>()->materials = mats;
    // Seeded just before activation, so the generator state afterwards reveals how many draws were
    // made: replaying the same seed with the expected number must end in the same state. Another
    // draw during that frame would break the match.
    Random::seed(3);
    o->setActive(true);
    g.frames(1);
    Random::State after = Random::state();
    Random::seed(3);
    for (int i = 0; i < c.draws; ++i) Random::range(0, 4);
    Random::State expect = Random::state();
    EXPECT_TRUE(std::equal(std::begin(after.s), std::end(after.s), std::begin(expect.s)));
    for (Renderer* r : o->getComponentsInChildren<Renderer>())
      EXPECT_NE(std::find(mats.begin(), mats.end(), r->sharedMaterial()), mats.end());
  }
  // An empty list does nothing.
  GameObject* e = g.w().createObject("Empty");
  e->addComponent<MeshRenderer>();
  e->addComponent<RandomMaterial>();
  g.frames(1);
  EXPECT_EQ(e->getComponent<MeshRenderer>()->sharedMaterial(), nullptr);
}

}  // namespace
}  // namespace bv
