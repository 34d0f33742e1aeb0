// The rig built around a car template's meshes, and the wheels that probe
// the ground, report contact, hang and spin.
#include <gtest/gtest.h>

#include "core/physics/Collider.h"
#include "core/physics/Joint.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "economy/Shop.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/VehicleCollision.h"
#include "vehicle/wheel.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

// Spawns cars from a template into a VehicleWorld and compares what is built around them with
// worked numbers. Three parentless roots, for physics, suspension and wheels, take over the
// meshes, colliders and joints, so most checks start from the controller's references and follow
// them into those roots. Changes to a template come before spawnCar, as the rig is measured from
// the template's meshes when the car is made. The later tests hold a car still without gravity and
// move a block of ground under one wheel to watch contact, hang and spin. Frames are stepped by
// hand, and some values hold only before or after the first step.
void expectVec(Vec3 a, Vec3 b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Destroyed objects can still be in the world's list, so they are skipped here; otherwise a rig on
// its way out would count as live.
int liveNamed(World& w, const std::string& name) {
  int n = 0;
  for (auto& o : w.objects())
    if (o->name() == name && !o->isDestroyed()) ++n;
  return n;
}

}  // namespace

TEST(VehicleRigTest, NumbersForWheelsAtOneByOneAndAHalfWithRadiusPointFour) {
  VehicleWorld vw;
  vehicleController* car = vw.car({0, 0, 0});
  GameObject* pb = car->physicsBody.get();
  GameObject* sb = car->suspensionBody.get();
  // An ASSERT leaves the test at once, which matters because the lines below dereference all three
  // pointers.
  ASSERT_TRUE(pb && sb && car->wheels);

  // Root names are the template's name plus a suffix, and the test on removing the rig finds the
  // roots by these strings.
  EXPECT_EQ(pb->name(), "car physics");
  EXPECT_EQ(sb->name(), "car suspension");
  EXPECT_EQ(car->wheels->name(), "car wheels");
  for (GameObject* root : {pb, sb, car->wheels.get()}) EXPECT_EQ(root->transform().parent(), nullptr);
  // The roots sit at wheel height, 0.4, not at the car's own origin. Centres further down are
  // relative to that: a centre of 0.4 puts the chassis box around world y 0.8.
  expectVec(pb->transform().position(), {0, 0.4f, 0});
  expectVec(car->wheels->transform().position(), {0, 0.4f, 0});
  expectVec(sb->transform().position(), {0, 0.4f, 0});

  // The chassis box and the disabled suspension box.
  auto* chassis = pb->getComponent<BoxCollider>();
  ASSERT_TRUE(chassis);
  // In x and z the box equals the wheel spacing less one radius: 2 - 0.4 = 1.6 and 3 - 0.4 = 2.6.
  // With a height of 1.2 around y 0.8, its underside is 0.2 above the ground.
  expectVec(chassis->size(), {1.6f, 1.2f, 2.6f});
  expectVec(chassis->center(), {0, 0.4f, 0});
  EXPECT_EQ(chassis->material(), car->bodyPhysicsMat);
  auto* susBox = sb->getComponent<BoxCollider>();
  ASSERT_TRUE(susBox);
  expectVec(susBox->size(), {0.6f, 0.2f, 4.0f});  // 2e, e = half the body's 4 along z
  expectVec(susBox->center(), {0, 0.4f, 0});
  EXPECT_FALSE(susBox->enabled());
  EXPECT_EQ(susBox->material(), car->bodyPhysicsMat);

  // Bodies and centres of mass.
  Rigidbody* rb = car->rbody.get();
  Rigidbody* jb = car->jbody.get();
  ASSERT_TRUE(rb && jb);
  EXPECT_EQ(rb->gameObject(), pb);
  EXPECT_EQ(jb->gameObject(), sb);
  EXPECT_EQ(rb->mass(), 100);
  EXPECT_TRUE(rb->continuousCollision());
  EXPECT_EQ(rb->drag(), car->drag);
  EXPECT_EQ(rb->angularDrag(), car->angularDrag);
  EXPECT_EQ(jb->mass(), 10);
  EXPECT_FALSE(jb->useGravity());
  EXPECT_EQ(jb->drag(), 1);
  EXPECT_EQ(jb->angularDrag(), 2);
  expectVec(rb->centerOfMass(), {0, 0.2f, 0});
  expectVec(jb->centerOfMass(), {0, 0.6f, 0});
  // The recorded default has to match the starting centre of mass exactly, because the landing and
  // roll-over tests compare against it later.
  EXPECT_EQ(car->defaultCOG, rb->centerOfMass());
  // Asking the physics side by body id shows that the value got there and was not just kept in the
  // component.
  expectVec(vw.physics.centerOfMass(rb->bodyId()), {0, 0.2f, 0});

  // Layers and relays.
  EXPECT_EQ(pb->layer(), layers::Car);
  EXPECT_EQ(sb->layer(), layers::CarBody);
  for (GameObject* o : {pb, sb}) {
    auto* relay = o->getComponent<VehicleCollision>();
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->vehicle.get(), car);
  }
  EXPECT_EQ(car->skidVolume, 0.6f);
  EXPECT_EQ(car->accelVolume, 0.4f);
}

TEST(VehicleRigTest, WheelCollidersEffectsAndMeshParents) {
  VehicleWorld vw;
  vehicleController* car = vw.car({0, 0, 0});
  // One index order, LB, LF, RB, RF, runs through these arrays, the car's wheelEffect and the
  // flags below. Reordering one of them alone would compare different wheels.
  GameObject* meshes[4] = {car->wheelLeftBack.get(), car->wheelLeftFront.get(), car->wheelRightBack.get(),
                           car->wheelRightFront.get()};
  GameObject* cols[4] = {car->colLB.get(), car->colLF.get(), car->colRB.get(), car->colRF.get()};
  const char* names[4] = {"colLB", "colLF", "colRB", "colRF"};
  const Vec3 at[4] = {{-1, 0.4f, -1.5f}, {-1, 0.4f, 1.5f}, {1, 0.4f, -1.5f}, {1, 0.4f, 1.5f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    GameObject* c = cols[i];
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), names[i]);
    EXPECT_EQ(c->transform().parent(), &car->physicsBody->transform());
    EXPECT_EQ(c->layer(), layers::CarWheel);
    expectVec(c->transform().position(), at[i]);
    auto* sphere = c->getComponent<SphereCollider>();
    ASSERT_TRUE(sphere);
    EXPECT_FLOAT_EQ(sphere->radius(), 0.4f);
    EXPECT_EQ(sphere->center(), Vec3::zero());
    EXPECT_EQ(sphere->material(), car->tirePhysicsMat);
    // Null is expected only because no frame has run yet; the same query after the first step, at
    // the end of this test, must give the car's body.
    EXPECT_EQ(sphere->attachedRigidbody(), nullptr) << "re-seated on the body at the first step";

    auto* fx = c->getComponent<MyWheelEffects>();
    EXPECT_EQ(car->wheelEffect[i].get(), fx);
    EXPECT_EQ(fx->SkidTrailPrefab.get(), car->skidPrefab.get());
    auto* wh = c->getComponent<wheel>();
    ASSERT_TRUE(wh);
    EXPECT_EQ(wh->vehicleObj.get(), car->gameObject());
    EXPECT_EQ(wh->wheelObj.get(), meshes[i]);
    const bool flags[4] = {wh->wheelLB, wh->wheelLF, wh->wheelRB, wh->wheelRF};
    // Exactly one flag may be set per collider, the one at its own index, so a wheel marked as two
    // corners or as none fails.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(flags[k], k == i);
    EXPECT_EQ(wh->wheelHangDistance, car->wheelHangDistance);
  }
  // Back wheel meshes under the wheels root; front ones under their pivots.
  EXPECT_EQ(car->wheelLeftBack->transform().parent(), &car->wheels->transform());
  EXPECT_EQ(car->wheelRightBack->transform().parent(), &car->wheels->transform());
  ASSERT_TRUE(car->turnLF && car->turnRF);
  EXPECT_EQ(car->turnLF->name(), "turnLF");
  EXPECT_EQ(car->turnRF->name(), "turnRF");
  EXPECT_EQ(car->turnLF->transform().parent(), &car->wheels->transform());
  EXPECT_EQ(car->wheelLeftFront->transform().parent(), &car->turnLF->transform());
  EXPECT_EQ(car->wheelRightFront->transform().parent(), &car->turnRF->transform());
  // The pivot stands at the wheel's centre and the mesh at the pivot's origin, so turning the
  // pivot steers the wheel in place and does not swing it around.
  expectVec(car->turnRF->transform().position(), {1, 0.4f, 1.5f});
  expectVec(car->wheelRightFront->transform().localPosition(), Vec3::zero());
  // The visible body rides on the suspension body.
  EXPECT_EQ(car->vehicleBody->transform().parent(), &car->suspensionBody->transform());
  // With the suspension root at y 0.4, this is an offset of 0.5 above it.
  expectVec(car->vehicleBody->transform().position(), {0, 0.9f, 0});
  // The car's own object keeps none of them.
  for (GameObject* o : meshes) EXPECT_FALSE(o->transform().isChildOf(&car->transform()));
  vw.frames(1);
  for (GameObject* c : cols) EXPECT_EQ(c->getComponent<SphereCollider>()->attachedRigidbody(), car->rbody.get());
}

TEST(VehicleRigTest, JointsWeldTheBodyAndSpringTheSuspension) {
  VehicleWorld vw;
  vehicleController* car = vw.car({0, 0, 0});
  auto* fixed = car->vehicleBody->getComponent<FixedJoint>();
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->connectedBody(), car->jbody.get());
  auto* bodyRb = car->vehicleBody->getComponent<Rigidbody>();
  ASSERT_TRUE(bodyRb);
  // Calling back() on an empty vector is undefined, so the list is checked first. With one car in
  // the world, the last entry is this car's joint.
  ASSERT_FALSE(vw.physics.fixedJoints.empty());
  EXPECT_EQ(vw.physics.fixedJoints.back().body, bodyRb->bodyId());
  EXPECT_EQ(vw.physics.fixedJoints.back().connected, car->jbody->bodyId());

  auto* joint = car->suspensionBody->getComponent<CharacterJoint>();
  ASSERT_TRUE(joint);
  EXPECT_EQ(joint->connectedBody(), car->rbody.get());
  ASSERT_FALSE(vw.physics.characterJoints.empty());
  // This reference points into the vector, so no further joint may be made while it is in use.
  const CharacterJointDesc& d = vw.physics.characterJoints.back();
  EXPECT_EQ(d.body, car->jbody->bodyId());
  EXPECT_EQ(d.connected, car->rbody->bodyId());
  EXPECT_EQ(d.axis, (Vec3{1, 0, 0}));
  EXPECT_EQ(d.swingAxis, (Vec3{1, 0, 0}));
  EXPECT_FLOAT_EQ(d.twistSpring, 6000);
  EXPECT_FLOAT_EQ(d.swingSpring, 6000);
  EXPECT_FLOAT_EQ(d.twistDamper, 0.4f);
  EXPECT_FLOAT_EQ(d.swingDamper, 0.4f);
  // Twist may go 0.4 either way, while swing1 below is held at 0 and has no room at all.
  EXPECT_FLOAT_EQ(d.lowTwistLimit, -0.4f);
  EXPECT_FLOAT_EQ(d.highTwistLimit, 0.4f);
  EXPECT_FLOAT_EQ(d.swing1Limit, 0);
  EXPECT_FLOAT_EQ(d.swing2Limit, 0.4f);
  EXPECT_FLOAT_EQ(d.limitBounciness, 1);
}

TEST(VehicleRigTest, TurnedCarsAndMeshOffsetsAndScaledWheels) {
  VehicleWorld vw;
  GameObject* tpl = vw.carTemplate();
  // The left back wheel draws through a child scaled 2 in y, with its mesh
  // centre off the wheel object's origin.
  auto* car0 = tpl->getComponent<vehicleController>();
  GameObject* lb = car0->wheelLeftBack.get();
  // Without its own MeshFilter, the wheel object can get its size only from the child added next.
  vw.w().destroy(lb->getComponent<MeshFilter>());
  GameObject* child = vw.w().createObject("tyre", &lb->transform());
  child->transform().setLocalScale({1, 2, 1});
  auto mesh = Mesh::cylinder(0.4f, 0.3f);
  Bounds b = mesh->bounds();
  // Moving the centre of the bounds leaves their size alone, so the collider's place and its
  // radius can be told apart below.
  b.center = {0.1f, 0.05f, 0};
  mesh->setBounds(b);
  child->addComponent<MeshFilter>()->setSharedMesh(mesh);

  const Quat turn = Quat::euler(0, 90, 0);
  vehicleController* car = spawnCar(vw.w(), *tpl, {10, 0, 0}, turn);
  EXPECT_EQ(car->physicsBody->transform().rotation(), car->transform().rotation());
  EXPECT_EQ(car->wheels->transform().rotation(), car->transform().rotation());
  EXPECT_EQ(car->turnLF->transform().rotation(), car->wheels->transform().rotation());
  // Left back sits at (-1, 0.4, -1.5) turned by 90 degrees: (8.5, 0.4, 1).
  expectVec(car->colLB->transform().position(), Vec3{8.5f, 0.4f, 1.0f} + Vec3{0.1f, 0.05f, 0});
  // The child's scale of 2 in y doubles the mesh radius, 0.4 * 2 = 0.8. The right wheel keeps 0.4,
  // so each wheel is measured by itself.
  EXPECT_FLOAT_EQ(car->colLB->getComponent<SphereCollider>()->radius(), 0.8f);
  EXPECT_FLOAT_EQ(car->colRB->getComponent<SphereCollider>()->radius(), 0.4f);
}

TEST(VehicleRigTest, AMissingWheelMeshIsReportedAndTheCarStillBuilds) {
  VehicleWorld vw;
  GameObject* tpl = vw.carTemplate();
  tpl->getComponent<vehicleController>()->wheelLeftFront->getComponent<MeshFilter>()->setSharedMesh(nullptr);
  vehicleController* car = spawnCar(vw.w(), *tpl, {0, 0, 0});
  EXPECT_TRUE(vw.log.contains("wheelLeftFront"));
  ASSERT_TRUE(car->colLF);
  EXPECT_EQ(car->colLF->getComponent<SphereCollider>()->radius(), 0);
  // Nothing is asserted after these frames: the point is that a wheel of radius 0 can be stepped.
  vw.frames(3);
}

TEST(VehicleRigTest, TheRigOutlivesItsCarUnlessTheRosterRemovesItToo) {
  VehicleWorld vw;
  vehicleController* loose = vw.car({0, 0, 0});
  // Only the car's own object is destroyed. The three roots are not its children, so they do not
  // go with it.
  vw.w().destroy(loose->gameObject());
  vw.frames(1);
  EXPECT_EQ(liveNamed(vw.w(), "car physics"), 1);
  EXPECT_EQ(liveNamed(vw.w(), "car suspension"), 1);
  EXPECT_EQ(liveNamed(vw.w(), "car wheels"), 1);

  // The roster's swap takes the three roots with the old car.
  VehicleWorld rw;
  GameObject* roster = rw.w().createObject("cars");
  GameObject* tpl = buildCarTemplate(rw.w(), [] {
    TestCarOptions s;
    s.name = "rosterCar";
    return s;
  }());
  // The roster holds the template as its child, and the shop is given that roster as carsRoot.
  tpl->transform().setParent(&roster->transform());
  GameObject* shopObj = rw.w().createObject("shop");
  // Kept inactive until carsRoot is set, so the shop is never active without its roster.
  shopObj->setActive(false);
  auto* shop = shopObj->addComponent<Shop>();
  shop->carsRoot = roster;
  shopObj->setActive(true);
  rw.frames(1);
  shop->ChangeCarToSelected();
  rw.frames(1);
  // The second call has a car to replace. If the swap left the old rig behind, the counts below
  // would exceed 1.
  shop->ChangeCarToSelected();
  rw.frames(2);
  EXPECT_EQ(liveNamed(rw.w(), "rosterCar physics"), 1);
  EXPECT_EQ(liveNamed(rw.w(), "rosterCar suspension"), 1);
  EXPECT_EQ(liveNamed(rw.w(), "rosterCar wheels"), 1);
  EXPECT_EQ(rw.w().findObjectsOfType<vehicleController>().size(), 1u);
}

// ---- wheels ---------------------------------------------------------------------

namespace {

// Wheels of radius 0.5 whose colliders sit exactly at y = 1, in a world
// without gravity: the suspension range is 0.25.
struct VehicleWheelTest : ::testing::Test {
  VehicleWorld vw;
  vehicleController* car = nullptr;
  void SetUp() override {
    // Without gravity the car stays where it was spawned, so the gaps between wheel and ground can
    // be worked out exactly.
    vw.physics.setGravity(Vec3::zero());
    TestCarOptions opts;
    opts.wheelRadius = 0.5f;
    opts.wheelY = 1.0f;
    car = vw.car({0, 0, 0}, opts);
    // The wheels take their start values in the first frame, and every test here relies on them.
    vw.frames(1);
  }
  wheel& lb() { return *car->colLB->getComponent<wheel>(); }
  GameObject* groundUnderLeftBack(float topY) {
    // The block is centred under the left back wheel and reaches half a unit to each side, well
    // short of the wheels at x = 1 and z = 1.5.
    return addGround(vw.w(), topY, {1, 1, 1}, {-1, 0, -1.5f});
  }
};

}  // namespace

TEST_F(VehicleWheelTest, StartValues) {
  EXPECT_FLOAT_EQ(lb().radius, 0.5f);
  EXPECT_FLOAT_EQ(lb().suspensionRange, 0.25f);
  // The mesh's place in the wheels root at start.
  expectVec(lb().WheelstartPos, {-1, 0, -1.5f});
}

TEST_F(VehicleWheelTest, GroundExactlyAtTheSuspensionRangeIsDownAHairFurtherIsOff) {
  // The wheel's bottom is at 1 - 0.5 = 0.5. Ground at 0.25 leaves a gap of 0.25, equal to the
  // range, and the limit itself still counts as contact.
  GameObject* g = groundUnderLeftBack(0.25f);
  vw.frames(1);
  EXPECT_TRUE(lb().touchGround);
  EXPECT_TRUE(car->touchLB);
  EXPECT_FALSE(car->touchLF || car->touchRB || car->touchRF);
  // The gap becomes 0.2501, just out of range. Raising the block by 0.2 afterwards leaves 0.0501,
  // well inside it.
  g->transform().setPosition(g->transform().position() - Vec3{0, 1e-4f, 0});
  vw.frames(1);
  EXPECT_FALSE(lb().touchGround);
  EXPECT_FALSE(car->touchLB);
  g->transform().setPosition(g->transform().position() + Vec3{0, 0.2f, 0});
  vw.frames(1);
  EXPECT_TRUE(car->touchLB);
  vw.w().destroy(g);
  vw.frames(2);
  EXPECT_FALSE(car->touchLB);  // nothing below: off the ground
}

TEST_F(VehicleWheelTest, MeshDropsAtTenAndRisesAtFourteenPerSecond) {
  Transform& mesh = car->wheelLeftBack->transform();
  const float start = lb().WheelstartPos.y;
  // Nothing below: the goal is the full range down.
  float y = mesh.localPosition().y;
  vw.frames(1);
  // Each frame closes 0.02 * 10 = 0.2 of what is left. From 0 toward -0.25 the first step would
  // reach -0.05.
  float want = y + (start - 0.25f - y) * (0.02f * 10);
  EXPECT_NEAR(mesh.localPosition().y, want, 1e-5);
  // After 60 such steps 0.8^60 of the gap remains, about 1.5e-6 of it, far below the tolerance.
  vw.frames(60);
  EXPECT_NEAR(mesh.localPosition().y, start - 0.25f, 1e-4);
  // Ground at the collider's bottom: the goal is the start height.
  groundUnderLeftBack(0.5f);
  vw.frames(1);  // the ray sees it only after the step that places it
  y = mesh.localPosition().y;
  vw.frames(1);
  // Rising closes 0.02 * 14 = 0.28 of the distance, so from about -0.25 the mesh comes to about
  // -0.18.
  want = y + (start - y) * (0.02f * 14);
  EXPECT_NEAR(mesh.localPosition().y, want, 1e-5);
}

TEST_F(VehicleWheelTest, MeshSpinsWithTheForwardSpeed) {
  car->zVel = 5;  // outside Run the last value stays
  Transform& mesh = car->wheelRightFront->transform();
  Quat before = mesh.localRotation();
  vw.frames(1);
  // 5 * 0.02 * 100 gives 10 degrees in one frame. The spin is multiplied on the right, so it turns
  // about the mesh's own x axis.
  Quat spun = before * Quat::angleAxis(5 * 0.02f * 100, Vec3::right());
  EXPECT_LT(angleBetween(mesh.localRotation(), spun), 1e-2f);
  // The size alone would also accept a spin the wrong way; the comparison above settles the
  // direction.
  EXPECT_NEAR(angleBetween(mesh.localRotation(), before), 10, 1e-2f);
}
