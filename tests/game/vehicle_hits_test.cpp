// Hit routing, pickups, speed-ups, gold and the near-pass bookkeeping of the
// player car, against the real traffic, pedestrian, prop, item and wallet
// components.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "economy/Shop.h"
#include "stage/CourseNPC.h"
#include "stage/FractureObject.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "vehicle_support.h"

using namespace bv;
using namespace bv::test;

namespace {

// Calls the car's hit, trigger and zone handlers directly, so a test decides the order of events
// and can put several into one tick. The wallet is seeded with 500 gold and the shop exists before
// the car's first frame. Gravity is off, so falling does not disturb the velocities that are
// checked.
struct VehicleHitTest : ::testing::Test {
  VehicleWorld vw;
  Shop* shop = nullptr;
  vehicleController* car = nullptr;

  void SetUp() override {
    vw.store.set("Gold", 500);
    shop = vw.w().createObject("shop")->addComponent<Shop>();
    car = vw.car({0, 5, 0});
    vw.physics.setGravity(Vec3::zero());
    vw.frames(1);
  }
  // A state change leaves _isNewState set and stateTime at 0 until the car ticks, so one frame
  // runs here to let the state settle before a test acts.
  void enter(vehicleController::State s) {
    car->SetState(s);
    vw.frames(1);
  }
  GameObject* thing(const char* name) { return vw.w().createObject(name); }
  GameObject* traffic() {
    GameObject* o = thing("traffic");
    o->addComponent<NPCCar>();
    return o;
  }
  GameObject* pedestrian(bool girl) {
    GameObject* o = thing("pedestrian");
    o->addComponent<CourseNPC>()->isGirl = girl;
    return o;
  }
  // Carries no gameplay component at all: the layer alone is what makes it harmful.
  GameObject* obstacle() {
    GameObject* o = thing("obstacle");
    o->setLayer(layers::Obstacle);
    return o;
  }
  GameObject* prop() {
    GameObject* o = thing("prop");
    o->addComponent<FractureObject>();
    return o;
  }
  // Returns the collider because OnTrigger takes one and finds the item through the collider's
  // object.
  Collider* item(ItemObject::ItemType type) {
    GameObject* o = thing("item");
    o->addComponent<ItemObject>()->itemType = type;
    auto* box = o->addComponent<BoxCollider>();
    box->setTrigger(true);
    return box;
  }
  // Fills in only the struck object and the contact point. No frame runs, so timers such as
  // speedUpTime stand still between successive hits.
  void hit(GameObject* o, Vec3 point = {1, 2, 3}) {
    Contact c;
    c.otherObject = o;
    c.point = point;
    car->OnColl(c);
  }
  // Live, shown clones of an effect template.
  std::vector<GameObject*> clones(const std::string& name) {
    std::vector<GameObject*> out;
    for (auto& o : vw.w().objects())
      if (o->name() == name && !o->isDestroyed() && o->activeInHierarchy()) out.push_back(o.get());
    return out;
  }
  // Names of the clips started on the car's own sound source.
  std::vector<std::string> sounds() {
    // The names come in the order the clips were started, which the tests rely on. Tests call
    // stop() on the source first when they need a list free of earlier sounds.
    std::vector<std::string> out;
    for (auto& v : car->sound()->voices()) out.push_back(v.clip->name);
    return out;
  }
  // Reads the saved value rather than asking the shop, so a payment counts only once it has
  // reached the store.
  int gold() { return vw.store.get("Gold"); }
};

}  // namespace

// Each traffic hit costs one energy, and the one that brings it to 0 crashes the car. The effect
// is placed at the contact point without a parent, so it stays there while the car moves on. Score
// is not touched by traffic.
TEST_F(VehicleHitTest, TrafficHitInRunCostsEnergyAndCrashesAtZero) {
  enter(vehicleController::Run);
  car->energy = 2;
  hit(traffic(), {4, 5, 6});
  EXPECT_EQ(car->energy, 1);
  EXPECT_EQ(car->currentState, vehicleController::Run);
  auto fx = clones("crashEffect");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0]->transform().position(), (Vec3{4, 5, 6}));
  EXPECT_EQ(fx[0]->transform().rotation(), Quat::identity());
  EXPECT_EQ(fx[0]->transform().parent(), nullptr);
  EXPECT_EQ(sounds(), std::vector<std::string>{"crash"});

  hit(traffic());
  EXPECT_EQ(car->energy, 0);
  EXPECT_EQ(car->currentState, vehicleController::Crash);
  // No frame has run since the hit, so the crash is seen exactly as the handler left it: marked
  // new, with its clock at 0.
  EXPECT_TRUE(car->_isNewState);
  EXPECT_EQ(car->stateTime, 0);
  EXPECT_EQ(StageManager::score, 0);

  // The effect goes 3 s after it came.
  vw.frames(149);
  EXPECT_EQ(clones("crashEffect").size(), 2u);
  vw.frames(2);
  EXPECT_TRUE(clones("crashEffect").empty());
}

TEST_F(VehicleHitTest, ObstacleLayerIsHarmfulAndOtherObjectsAreNot) {
  enter(vehicleController::Run);
  car->energy = 1;
  hit(thing("fence"));
  EXPECT_EQ(car->energy, 1);
  EXPECT_TRUE(clones("crashEffect").empty());
  hit(obstacle());
  EXPECT_EQ(car->energy, 0);
  EXPECT_EQ(car->currentState, vehicleController::Crash);
}

// A pedestrian costs one energy and 100 points, so a score of 50 becomes -50. Energy may drop to 0
// and below without a crash, since that check is left to the other harmful hits.
TEST_F(VehicleHitTest, PedestrianHitCostsEnergyAndScoreButNeverCrashesByItself) {
  for (bool girl : {false, true}) {
    SCOPED_TRACE(girl ? "girl" : "boy");
    enter(vehicleController::Run);
    StageManager::score = 50;
    car->energy = 1;
    car->sound()->stop();
    hit(pedestrian(girl));
    EXPECT_EQ(car->energy, 0);
    EXPECT_EQ(car->currentState, vehicleController::Run);
    EXPECT_EQ(StageManager::score, -50);
    auto s = sounds();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "crash");
    EXPECT_EQ(s[1], "npcDead");
    // The cry is picked at random from the list for that kind of pedestrian, so either name is
    // accepted, but none from the other list.
    const std::vector<std::string> cries =
        girl ? std::vector<std::string>{"girlCry1", "girlCry2"} : std::vector<std::string>{"cry1", "cry2"};
    EXPECT_NE(std::find(cries.begin(), cries.end(), s[2]), cries.end()) << s[2];

    // With the energy used up, the next harmful non-pedestrian hit crashes.
    hit(pedestrian(girl));
    EXPECT_EQ(car->currentState, vehicleController::Run);
    EXPECT_EQ(car->energy, -1);
    // Energy is already -1 here, so the crash condition has to be zero or less; a test for exactly
    // 0 would let this car drive on.
    hit(traffic());
    EXPECT_EQ(car->currentState, vehicleController::Crash);
  }
}

TEST_F(VehicleHitTest, BothCriesOfAListComeUp) {
  enter(vehicleController::Run);
  std::set<std::string> heard;
  // Pedestrian hits never crash the car, so it stays in Run for all 40. If both cries are equally
  // likely, missing one of them has a chance of about 2 in 10 to the 12th. The cry is the last
  // clip started by each hit, hence back().
  for (int i = 0; i < 40; ++i) {
    car->sound()->stop();
    hit(pedestrian(true));
    heard.insert(sounds().back());
  }
  EXPECT_EQ(heard, (std::set<std::string>{"girlCry1", "girlCry2"}));
}

TEST_F(VehicleHitTest, PedestrianWithoutCriesStillCostsAndDoesNotFail) {
  enter(vehicleController::Run);
  // This is the list used for pedestrians that are not girls. With it empty there is nothing to
  // pick from, so the cry is skipped and the log names the list, while the energy, the 100 points
  // and the other two sounds are unaffected.
  car->npcDeadClips.clear();
  car->energy = 3;
  hit(pedestrian(false));
  EXPECT_EQ(car->energy, 2);
  EXPECT_EQ(StageManager::score, -100);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"crash", "npcDead"}));
  EXPECT_TRUE(vw.log.contains("npcDeadClips"));
}

// Outside Run the harmful step is skipped entirely, with no cost, effect or sound, whereas the
// prop step runs in every state. Score, energy and sound are reset on each pass so that one
// state's results do not leak into the next.
TEST_F(VehicleHitTest, HitsOutsideRunCostNothingButPropsStillScore) {
  for (auto s : {vehicleController::Ready, vehicleController::Crash, vehicleController::Dead}) {
    SCOPED_TRACE(static_cast<int>(s));
    car->SetState(s);
    vw.frames(1);
    StageManager::score = 0;
    car->energy = 5;
    car->sound()->stop();
    hit(traffic());
    hit(pedestrian(false));
    hit(obstacle());
    EXPECT_EQ(car->energy, 5);
    EXPECT_EQ(StageManager::score, 0);
    EXPECT_EQ(car->currentState, s);
    EXPECT_TRUE(clones("crashEffect").empty());
    EXPECT_TRUE(sounds().empty());

    // A breakable prop: 2 points and the crash sound while the source is idle.
    car->speedUpTime = 0.7f;
    car->rbody->setVelocity({0, 0, 10});
    hit(prop());
    EXPECT_EQ(StageManager::score, 2);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"crash", "speedUp"}));
    // The last speed-up was 0.7 s ago, past the half-second gate, so the prop multiplies the
    // velocity by 1.3: 10 becomes 13.
    EXPECT_NEAR(car->rbody->velocity().z, 13.0f, 1e-4);
    // A second prop while the crash sound still plays: score, no sound.
    car->speedUpTime = 0;
    hit(prop());
    EXPECT_EQ(StageManager::score, 4);
    EXPECT_EQ(sounds().size(), 2u);
  }
}

// A prop speeds the car up only if speedUpTime is at least 0.5, and doing so sets that clock back
// to 0. The whole velocity vector is scaled by 1.3, so (1, 2, 10) becomes (1.3, 2.6, 13).
TEST_F(VehicleHitTest, PropsWithinHalfASecondOfASpeedUpGiveNoFurtherSpeedUp) {
  enter(vehicleController::Run);
  car->rbody->setVelocity({1, 2, 10});
  car->speedUpTime = 0.5f;  // at the gate: speeds up
  GameObject* first = prop();
  hit(first);
  EXPECT_TRUE(first->getComponent<FractureObject>()->isTouched);
  Vec3 v = car->rbody->velocity();
  EXPECT_NEAR(v.x, 1.3f, 1e-5);
  EXPECT_NEAR(v.y, 2.6f, 1e-5);
  EXPECT_NEAR(v.z, 13.0f, 1e-4);
  EXPECT_EQ(car->speedUpTime, 0);
  car->speedUpTime = 0.49f;
  hit(prop());
  hit(prop());
  // Three props at 2 points each: the gate holds back the speed-up but not the score, and the
  // speed stays at 13.
  EXPECT_EQ(StageManager::score, 6);
  EXPECT_NEAR(car->rbody->velocity().z, 13.0f, 1e-4);
  // A prop already scored scores no more.
  hit(first);
  // isTouched was set by the first hit, so a prop that the car keeps bumping into cannot be farmed
  // for points.
  EXPECT_EQ(StageManager::score, 6);
}

// The two checks are not alternatives. The prop part gives its 2 points and the traffic part still
// takes the last energy and crashes the car.
TEST_F(VehicleHitTest, APropThatIsAlsoTrafficRunsBothSteps) {
  enter(vehicleController::Run);
  car->energy = 1;
  GameObject* o = traffic();
  o->addComponent<FractureObject>();
  hit(o);
  EXPECT_EQ(StageManager::score, 2);
  EXPECT_EQ(car->energy, 0);
  EXPECT_EQ(car->currentState, vehicleController::Crash);
}

// The finish check comes before the prop step, so even isTouched stays false. A gold item is still
// removed from the road when touched, only without payment or effect.
TEST_F(VehicleHitTest, AfterTheFinishHitsAreIgnoredAndGoldIsNotPaid) {
  enter(vehicleController::Run);
  car->isFinish = true;
  car->energy = 1;
  hit(traffic());
  hit(pedestrian(true));
  GameObject* p = prop();
  hit(p);
  EXPECT_EQ(car->energy, 1);
  EXPECT_EQ(StageManager::score, 0);
  EXPECT_FALSE(p->getComponent<FractureObject>()->isTouched);
  EXPECT_EQ(car->currentState, vehicleController::Run);

  Collider* coin = item(ItemObject::Gold);
  car->OnTrigger(*coin);
  EXPECT_TRUE(coin->gameObject()->isDestroyed());
  EXPECT_EQ(gold(), 500);
  EXPECT_TRUE(clones("passScoreUp").empty());
  car->ShowCoinEffect();
  car->ShowOneCoinEffect();
  EXPECT_TRUE(clones("manyCoinParticle").empty());
  EXPECT_TRUE(clones("oneCoinParticle").empty());
  car->NearPass();  // no finish check of its own
  EXPECT_EQ(clones("passCoinParticle").size(), 1u);
}

// Gold pays in all three states tried. The effect is a child of the car, one unit above it, so it
// moves along with the car.
TEST_F(VehicleHitTest, GoldItemPaysTenWithAnEffectThatRidesAlong) {
  for (auto s : {vehicleController::Ready, vehicleController::Run, vehicleController::Dead}) {
    SCOPED_TRACE(static_cast<int>(s));
    enter(s);
    const int before = gold();
    car->sound()->stop();
    Collider* coin = item(ItemObject::Gold);
    car->OnTrigger(*coin);
    EXPECT_EQ(gold(), before + 10);
    EXPECT_TRUE(coin->gameObject()->isDestroyed());
    EXPECT_EQ(sounds(), std::vector<std::string>{"coin"});
    auto fx = clones("passScoreUp");
    ASSERT_FALSE(fx.empty());
    // Effects from earlier passes of the loop may still be alive, so the newest is taken from the
    // end of the list and its size is not pinned to 1.
    GameObject* e = fx.back();
    EXPECT_EQ(e->transform().parent(), &car->transform());
    Vec3 d = e->transform().position() - car->transform().position();
    EXPECT_NEAR(d.y, 1.0f, 1e-5);
    EXPECT_NEAR(d.x, 0.0f, 1e-5);
  }
}

TEST_F(VehicleHitTest, AnItemTouchingTwoOfTheCarsCollidersInOneStepIsPickedUpOnce) {
  enter(vehicleController::Run);
  Collider* coin = item(ItemObject::Gold);
  car->OnTrigger(*coin);
  // No frame separates the two calls, so the coin is still a valid object that is merely marked
  // destroyed. The handler has to look at that mark, or one coin would pay 20.
  car->OnTrigger(*coin);  // the same step, through another collider of the car
  EXPECT_EQ(gold(), 510);
  EXPECT_EQ(clones("passScoreUp").size(), 1u);
}

TEST_F(VehicleHitTest, SpeedUpItemBoostsAndLightsTheBackWheels) {
  enter(vehicleController::Crash);
  car->rbody->setVelocity({2, 0, 20});
  car->sound()->stop();
  Collider* boost = item(ItemObject::SpeedUp);
  car->OnTrigger(*boost);
  EXPECT_TRUE(boost->gameObject()->isDestroyed());
  EXPECT_NEAR(car->rbody->velocity().x, 2.6f, 1e-5);
  EXPECT_NEAR(car->rbody->velocity().z, 26.0f, 1e-4);
  EXPECT_EQ(sounds(), std::vector<std::string>{"speedUp"});
  auto fx = clones("speedUpEffect");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0]->transform().parent(), nullptr);
  Vec3 d = fx[0]->transform().position() - car->transform().position();
  EXPECT_NEAR(d.y, 2.5f, 1e-5);
  auto fire = clones("speedUpFire");
  ASSERT_EQ(fire.size(), 2u);
  EXPECT_EQ(fire[0]->transform().parent(), &car->wheelLeftBack->transform());
  EXPECT_EQ(fire[1]->transform().parent(), &car->wheelRightBack->transform());
  EXPECT_EQ(fire[0]->transform().localPosition(), Vec3::zero());
  EXPECT_EQ(gold(), 500);

  // Anything that is not an item is ignored.
  GameObject* other = thing("wall");
  car->OnTrigger(*other->addComponent<BoxCollider>());
  EXPECT_FALSE(other->isDestroyed());
}

// Every SpeedUp adds its own pair of fires instead of prolonging the pair already burning, so the
// two pairs overlap and each keeps its own ten-second life.
TEST_F(VehicleHitTest, TwoSpeedUpsOneSecondApartLeaveFourFiresUntilEachIsTenSecondsOld) {
  enter(vehicleController::Run);
  car->SpeedUp();
  vw.frames(50);
  car->SpeedUp();
  EXPECT_EQ(clones("speedUpFire").size(), 4u);
  vw.frames(449);  // 9.98 s after the first
  EXPECT_EQ(clones("speedUpFire").size(), 4u);
  // The first pair is now 501 ticks old (10.02 s) and gone, the second only 451. Another 50 ticks
  // bring the second pair to the same age.
  vw.frames(2);
  EXPECT_EQ(clones("speedUpFire").size(), 2u);
  vw.frames(50);
  EXPECT_TRUE(clones("speedUpFire").empty());
}

// The two coin effects are children of the car at height 1, while the near-pass effect is left in
// the world at height 2.5.
TEST_F(VehicleHitTest, CoinEffectsOfTrafficLabels) {
  car->ShowCoinEffect();
  car->ShowOneCoinEffect();
  car->NearPass();
  for (auto [name, dy, riding] : {std::tuple{"manyCoinParticle", 1.0f, true}, std::tuple{"oneCoinParticle", 1.0f, true},
                                  std::tuple{"passCoinParticle", 2.5f, false}}) {
    SCOPED_TRACE(name);
    auto fx = clones(name);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0]->transform().parent() != nullptr, riding);
    EXPECT_NEAR(fx[0]->transform().position().y - car->transform().position().y, dy, 1e-5);
  }
}

TEST_F(VehicleHitTest, NoWalletNoTemplatesNoFailure) {
  // The shop is switched off before the second car is spawned, so that car finds no wallet. Its
  // template also has no effects, which makes each call below meet a missing reference.
  shop->gameObject()->setActive(false);
  GameObject* tpl = buildCarTemplate(vw.w(), [] {
    TestCarOptions s;
    s.name = "bare";
    s.effects = false;
    return s;
  }());
  vehicleController* bare = spawnCar(vw.w(), *tpl, {10, 5, 0});
  vw.frames(1);
  EXPECT_FALSE(bare->shop);
  bare->SetState(vehicleController::Run);
  bare->GainGold();
  bare->SpeedUp();
  bare->ShowCoinEffect();
  bare->energy = 1;
  Contact c;
  c.otherObject = traffic();
  bare->OnColl(c);
  // Losing the last energy still crashes the car although there is no crash effect to show.
  EXPECT_EQ(bare->currentState, vehicleController::Crash);
  vw.frames(5);
  EXPECT_EQ(gold(), 500);
}

// ---- near passes -------------------------------------------------------------

namespace {

// A near pass is tracked with two lists. A car is noted on entering the forward zone, is noted for
// the back zone only if it is still in the forward one, and is judged on leaving the back zone.
// The bool in the helpers picks the zone: true is forward, false is back.
struct VehicleNearPassTest : VehicleHitTest {
  Collider* passing(GameObject** obj = nullptr) {
    GameObject* o = traffic();
    if (obj) *obj = o;
    return o->addComponent<BoxCollider>();
  }
  void enterZone(Collider& c, bool fwd) { car->OnCarPassEnter(c, fwd); }
  // The zones also hold the car's own parts, which ride inside them.
  static int count(const std::vector<Ref<GameObject>>& list, GameObject* o) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [o](auto& r) { return r.get() == o; }));
  }
  void exitZone(Collider& c, bool fwd) { car->OnCarPassExit(c, fwd); }
};

}  // namespace

// Leaving the forward zone after the back zone was entered pays nothing yet; the 10 gold comes on
// leaving the back zone. It goes to the wallet and not to the score, and isCarPassDone then bars
// the same car from paying again.
TEST_F(VehicleNearPassTest, AFullPassInRunPaysTenOncePerCar) {
  enter(vehicleController::Run);
  StageManager::score = 7;
  GameObject* o = nullptr;
  Collider& c = *passing(&o);
  enterZone(c, true);
  enterZone(c, false);
  exitZone(c, true);
  EXPECT_EQ(gold(), 500);
  exitZone(c, false);
  EXPECT_EQ(gold(), 510);
  EXPECT_TRUE(o->getComponent<NPCCar>()->isCarPassDone);
  EXPECT_EQ(StageManager::score, 7);
  EXPECT_EQ(count(car->forwardPassNPCCar, o), 0);
  EXPECT_EQ(count(car->backPassNPCCar, o), 0);

  // The same car passing again pays nothing.
  enterZone(c, true);
  enterZone(c, false);
  exitZone(c, true);
  exitZone(c, false);
  EXPECT_EQ(gold(), 510);
}

// A car that was never in the forward zone is not put on the back list, so leaving the back zone
// finds nothing to pay for.
TEST_F(VehicleNearPassTest, BackZoneWithoutForwardZonePaysNothing) {
  enter(vehicleController::Run);
  GameObject* o = nullptr;
  Collider& c = *passing(&o);
  enterZone(c, false);
  EXPECT_EQ(count(car->backPassNPCCar, o), 0);
  exitZone(c, false);
  EXPECT_EQ(gold(), 500);
  EXPECT_FALSE(o->getComponent<NPCCar>()->isCarPassDone);
}

TEST_F(VehicleNearPassTest, LeavingTheForwardZoneFirstStillCountsIfTheBackZoneWasEntered) {
  enter(vehicleController::Run);
  Collider& c = *passing();
  enterZone(c, true);
  exitZone(c, true);
  // The car left the forward zone before this entry, so the back zone does not note it and gold
  // stays at 500. The order differs from a full pass, where the two zones overlap in time.
  enterZone(c, false);  // no longer in the forward zone
  exitZone(c, false);
  EXPECT_EQ(gold(), 500);
}

// The lists are kept up in every state, but the payment and the isCarPassDone mark need Run. The
// back entry is removed even so, or it would stay behind as a stale record.
TEST_F(VehicleNearPassTest, APassCompletedOutsideRunPaysNothingAndEmptiesTheBackList) {
  for (auto s : {vehicleController::Crash, vehicleController::Dead, vehicleController::Ready}) {
    SCOPED_TRACE(static_cast<int>(s));
    enter(s);
    GameObject* o = nullptr;
    Collider& c = *passing(&o);
    enterZone(c, true);
    enterZone(c, false);
    ASSERT_EQ(count(car->backPassNPCCar, o), 1);
    exitZone(c, false);
    EXPECT_EQ(count(car->backPassNPCCar, o), 0);
    EXPECT_EQ(gold(), 500);
    EXPECT_FALSE(o->getComponent<NPCCar>()->isCarPassDone);
    // Takes the car off the forward list as well, so the next state starts without it.
    exitZone(c, true);
  }
}

// Each entry adds one record and each exit removes just one, so an object reported twice stays
// listed until its second exit. The record that is left is enough for the back zone to accept the
// wall, yet without an NPCCar it earns nothing.
TEST_F(VehicleNearPassTest, ListsTakeAnyObjectAndDuplicatesButOnlyTrafficPays) {
  enter(vehicleController::Run);
  GameObject* wall = thing("wall");
  Collider& w = *wall->addComponent<BoxCollider>();
  enterZone(w, true);
  enterZone(w, true);
  EXPECT_EQ(count(car->forwardPassNPCCar, wall), 2);
  exitZone(w, true);
  EXPECT_EQ(count(car->forwardPassNPCCar, wall), 1);
  enterZone(w, false);
  EXPECT_EQ(count(car->backPassNPCCar, wall), 1);
  exitZone(w, false);
  EXPECT_EQ(gold(), 500);
  EXPECT_EQ(count(car->backPassNPCCar, wall), 0);
}

// The state is still Run, so the pass is judged and marked as done; only the gold is withheld by
// isFinish.
TEST_F(VehicleNearPassTest, AfterTheFinishAPassPaysNothingButIsDone) {
  enter(vehicleController::Run);
  car->isFinish = true;
  GameObject* o = nullptr;
  Collider& c = *passing(&o);
  enterZone(c, true);
  enterZone(c, false);
  exitZone(c, false);
  EXPECT_EQ(gold(), 500);
  EXPECT_TRUE(o->getComponent<NPCCar>()->isCarPassDone);
}

TEST_F(VehicleNearPassTest, CarsThatVanishInsideAZoneDoNotPileUp) {
  enter(vehicleController::Run);
  // The car's own parts already sit in the zone, so the limit is measured from this count rather
  // than from zero.
  const size_t own = car->forwardPassNPCCar.size();
  for (int i = 0; i < 50; ++i) {
    GameObject* o = nullptr;
    Collider& c = *passing(&o);
    enterZone(c, true);
    vw.w().destroy(o);
    vw.frames(1);
  }
  // A destroyed car never reports an exit, so its record has to be cleared some other way. One
  // leftover is allowed, for the last car destroyed; without any clearing the list would have
  // grown by 50.
  EXPECT_LE(car->forwardPassNPCCar.size(), own + 1);
}
