// Traffic cars: labels and their arithmetic, lane changes, braking, crossing
// cars, contacts by layer, sleeping wrecks, the front trigger and chasers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>

#include "core/Layers.h"
#include "core/Random.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/render/TextLabel3D.h"
#include "stage/ChaseManager.h"
#include "stage/NPCCar.h"
#include "stage/NPCCarTrigger.h"
#include "support/GameFixture.h"
#include "stage_support.h"

namespace bv {
namespace {

class TrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetStageStatics();
    World& w = g.w();
    GameObject* ground = w.createObject("Ground");
    ground->setLayer(layers::Ground);
    // Half the ground's height of 1 below zero, so its top face lies at y 0.
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->setSize({400, 1, 4000});
    player = test::standInCar(w, -500);
    player->transform().setPosition({50, 0, -500});  // well away from the traffic
    labelTpl = w.createObject("LabelTpl");
    labelTpl->addComponent<TextLabel3D>();
    // Hidden so that only the copies made for cars are shown.
    labelTpl->setActive(false);
  }

  // One physics step per frame.
  void steps(int n) {
    // Frames of 0.02 s keep frames and physics steps in line, so tests can predict values per
    // step.
    for (int i = 0; i < n; ++i) g.w().frame(0.02f);
  }

  // A traffic car template-like object, hidden until shown (its start runs Init).
  NPCCar* trafficCar(Vec3 pos, bool show = true) {
    World& w = g.w();
    GameObject* o = w.createObject("Traffic");
    // Hidden before the components are added, so nothing starts until body, collider and course
    // data are in place.
    o->setActive(false);
    o->setLayer(layers::NPCCar);
    o->transform().setPosition(pos);
    auto* rb = o->addComponent<Rigidbody>();
    rb->setMass(1000);
    o->addComponent<BoxCollider>()->setSize({2, 1.4f, 4});
    auto* co = o->addComponent<CourseObject>();
    // One lane rules out lane changes unless a test widens the road itself.
    co->lineCount = 1;
    co->sameLineCount = 1;
    auto* car = o->addComponent<NPCCar>();
    car->playerCar = player;
    // With show false the caller can still set fields and then either show the car or call Init
    // itself.
    if (show) o->setActive(true);
    return car;
  }

  // A static block on a layer.
  GameObject* block(Vec3 pos, int layer, Vec3 size = {3, 2, 1}) {
    GameObject* o = g.w().createObject("Block");
    o->setLayer(layer);
    o->transform().setPosition(pos);
    o->addComponent<BoxCollider>()->setSize(size);
    return o;
  }

  test::GameWorld g;
  vehicleController* player = nullptr;
  GameObject* labelTpl = nullptr;
};

TEST(NPCCarArithmetic, ThirtyTwoBitOperationsSaturateAndNeverDivideByZero) {
  struct Case {
    int score;
    NPCCar::Arithmetic op;
    int n;
    int expect;
  };
  const Case cases[] = {
      {-50, NPCCar::DIVIDE, 3, -16},  // truncation toward zero
      {0, NPCCar::DOT, 2, 0},
      {10, NPCCar::MINUS, 45, -35},
      {10, NPCCar::PLUS, 120, 130},
      {-7, NPCCar::DOT, 3, -21},
      {INT_MAX, NPCCar::PLUS, 5, INT_MAX},
      {INT_MIN, NPCCar::MINUS, 5, INT_MIN},
      {2000000000, NPCCar::DOT, 2, INT_MAX},
      {-2000000000, NPCCar::DOT, 3, INT_MIN},
      {INT_MIN, NPCCar::DIVIDE, -1, INT_MAX},
      {7, NPCCar::DIVIDE, 0, 7},
  };
  // Results outside the int range clamp to its ends: 2000000000 x 2 is 4000000000 and becomes
  // INT_MAX. INT_MIN / -1 has no int result either and also gives INT_MAX. Division by 0 leaves
  // the score as it was.
  for (const Case& c : cases)
    EXPECT_EQ(NPCCar::applyArithmetic(c.score, c.op, c.n), c.expect) << c.score << " op " << c.op << " " << c.n;
  EXPECT_EQ(NPCCar::labelText(NPCCar::PLUS, 120), "+120$");
  EXPECT_EQ(NPCCar::labelText(NPCCar::MINUS, 45), "-45$");
  // DOT is shown as a multiplication sign. The escape takes exactly four hex digits, so the last 2
  // is the number itself.
  EXPECT_EQ(NPCCar::labelText(NPCCar::DOT, 2), "\u00d72");
  EXPECT_EQ(NPCCar::labelText(NPCCar::DIVIDE, 3), "\u00f73");
}

TEST_F(TrafficTest, LabelNumbersFollowTheRatioAndTheOddsFollowTheCarKind) {
  struct Case {
    float ratio;
    bool crossing, chasing;
    int minPM, maxPM;
    std::map<int, double> share;  // expected share of each operation
  };
  const Case cases[] = {
      {0, false, false, 30, 199, {{NPCCar::PLUS, 5 / 9.0}, {NPCCar::MINUS, 2 / 9.0}, {NPCCar::DOT, 1 / 9.0}, {NPCCar::DIVIDE, 1 / 9.0}}},
      {1, true, false, 60, 398, {{NPCCar::PLUS, 5 / 18.0}, {NPCCar::MINUS, 0.5}, {NPCCar::DOT, 1 / 9.0}, {NPCCar::DIVIDE, 1 / 9.0}}},
      {0.5f, false, true, 45, 298, {{NPCCar::MINUS, 7 / 9.0}, {NPCCar::DIVIDE, 2 / 9.0}}},
  };
  // The range 30 to 199 is scaled by 1 + ratio: ratio 1 gives 60 to 398, ratio 0.5 gives 45 to 298
  // with the fraction cut off. A crossing car turns half the PLUS share into MINUS, 2/9 + 5/18 =
  // 1/2. A chaser turns PLUS into MINUS and DOT into DIVIDE, which leaves 7/9 and 2/9.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " crossing " << c.crossing << " chasing " << c.chasing);
    StageManager::LevelRatio = c.ratio;
    // The car stays hidden, so Init runs only where the loop calls it.
    NPCCar* car = trafficCar({0, 1, 0}, false);
    car->arithmeticTextPrefab = labelTpl;
    car->isCrossRoadCar = c.crossing;
    car->isChasing = c.chasing;
    Random::seed(5);
    const int n = 1800;
    std::map<int, int> counts;
    int lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < n; ++i) {
      // Repeated calls draw a new operation and number each time, so one car can supply the whole
      // sample.
      car->Init();
      ++counts[car->arithmetic];
      TextLabel3D* label = car->arithmeticText.get();
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->gameObject()->activeSelf());
      EXPECT_EQ(label->text(), NPCCar::labelText(car->arithmetic, car->score));
      if (car->arithmetic == NPCCar::PLUS || car->arithmetic == NPCCar::MINUS) {
        lo = std::min(lo, car->score);
        hi = std::max(hi, car->score);
      } else {
        // The factors don't scale with the ratio.
        EXPECT_TRUE(car->score == 2 || car->score == 3) << car->score;
      }
      // Init makes a new label on each pass; without this, 1800 of them would pile up.
      g.w().destroy(label->gameObject());
    }
    EXPECT_GE(lo, c.minPM);
    EXPECT_LE(hi, c.maxPM);
    // The checks above bound the range; these two show that the draws really reach close to both
    // of its ends.
    EXPECT_LE(lo, c.minPM + 3);
    EXPECT_GE(hi, c.maxPM - 3);
    // With 1800 draws the standard error of a share is at most about 0.012, so 0.04 allows more
    // than three of them.
    for (auto [op, share] : c.share) EXPECT_NEAR(counts[op] / double(n), share, 0.04) << "op " << op;
    int total = 0;
    // Only operations listed in the case are summed, so an unexpected one makes the total fall
    // short of n.
    for (auto [op, k] : counts) total += c.share.count(op) ? k : 0;
    EXPECT_EQ(total, n) << "no other operation appears";
    g.frames(1);
  }
}

TEST_F(TrafficTest, TheScoreChangesOnceAndNeverAfterTheClear) {
  NPCCar* car = trafficCar({0, 1, 0});
  car->arithmetic = NPCCar::MINUS;
  car->score = 40;
  StageManager::score = 10;
  car->AddCrashScore();
  // The second call must change nothing: 10 - 40 = -30, where a repeat would give -70.
  car->AddCrashScore();
  EXPECT_EQ(StageManager::score, -30) << "a MINUS label may take the score below 0, once";
  EXPECT_TRUE(car->crashScoreDone);

  NPCCar* late = trafficCar({10, 1, 0});
  late->arithmetic = NPCCar::PLUS;
  late->score = 100;
  player->isFinish = true;
  late->AddCrashScore();
  EXPECT_EQ(StageManager::score, -30);
  // After the clear the call leaves no trace at all, not even the mark that the crash was counted.
  EXPECT_FALSE(late->crashScoreDone);
}

TEST_F(TrafficTest, ContactsCountByTheOtherObjectsLayer) {
  struct Case {
    int layer;
    bool crash;
    bool scores;
  };
  const Case cases[] = {{layers::Car, true, true},       {layers::CarBody, true, true},
                        {layers::NPCCar, true, false},   {layers::NPC, true, false},
                        {layers::Obstacle, true, false}, {layers::CarWheel, false, false},
                        {layers::Default, false, false}};
  float x = -60;
  for (const Case& c : cases) {
    SCOPED_TRACE(layerName(c.layer));
    // Each pair gets its own strip 15 wide, since the cars and blocks of earlier cases stay in the
    // world.
    x += 15;
    StageManager::score = 0;
    NPCCar* car = trafficCar({x, 0.7f, 0});
    car->minVelocityZ = car->maxVelocityZ = 8;
    car->score = 25;  // PLUS without a label
    block({x, 1, 4}, c.layer);
    // The car's front is at z 2 and the block's near face at 3.5. At speed 8 the 1.5 between them
    // takes about 0.19 s, roughly 10 steps, so 40 leave ample time for the contact.
    steps(40);
    // The wheel and default layers touch the car just the same, but such a contact doesn't count
    // as a crash.
    EXPECT_EQ(car->crashed, c.crash);
    EXPECT_EQ(StageManager::score, c.scores ? 25 : 0);
  }
}

TEST_F(TrafficTest, LaneChangesAreOneInFourAndNeverJumpMoreThanTwoLanes) {
  int changed = 0;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    NPCCar* car = trafficCar({0, 0.7f, static_cast<float>(i * 10)}, false);
    car->useLineChange = true;
    auto* co = car->getComponent<CourseObject>();
    co->lineCount = 4;
    co->lineIndex = 0;
    co->lineWidth = 3;
    // A sideways speed is given on purpose: a car that changes lanes must have it set to 0 by
    // Init, as checked below.
    car->minVelocityX = car->maxVelocityX = 1;
    car->Init();
    if (!car->isChangeLine) continue;
    ++changed;
    // From lane 0 with width 3, lane 1 is 3 away and lane 2 is 6. Lane 3 would be 9 away but is
    // limited to two lanes, 6.
    const float d = car->moveToX - car->transform().position().x;
    EXPECT_TRUE(d == 3 || d == 6) << d << " (lane 3 of 4 is reached as two lanes)";
    EXPECT_EQ(car->velocityX, 0);
  }
  // New lane differs 3 times in 4, then one chance in 4.
  EXPECT_NEAR(changed / double(n), 3 / 16.0, 0.06);

  // A single lane: the drawn lane is its own, never a change.
  for (int i = 0; i < 50; ++i) {
    NPCCar* car = trafficCar({0, 0.7f, -100.0f - i * 10}, false);
    car->useLineChange = true;
    // trafficCar() set lineCount to 1, so the draw can only return the car's own lane.
    car->Init();
    EXPECT_FALSE(car->isChangeLine);
  }
}

TEST_F(TrafficTest, ALaneChangeClosesTheGapByItsFactorEachStepAfterItsTime) {
  NPCCar* car = trafficCar({0, 0.7f, 0});
  car->minVelocityZ = car->maxVelocityZ = 5;
  // The start runs Init, which decides on the lane change anew, so the values below are set after
  // it.
  steps(1);  // start
  car->isChangeLine = true;
  car->moveToX = 6;
  car->lineChangeSpeed = 0.1f;
  // 0.09 lies between the fourth and fifth step, at 0.08 and 0.10, so rounding in the summed time
  // can't shift the step at which the move begins.
  car->lineChangeTime = car->time + 0.09f;  // five more steps before it begins
  for (int i = 0; i < 5; ++i) {
    steps(1);
    EXPECT_NEAR(car->transform().position().x, 0, 1e-3) << "step " << i;
  }
  float x = car->transform().position().x;
  for (int i = 0; i < 10; ++i) {
    steps(1);
    // A tenth of the remaining gap goes each step: from 0 towards 6 that is 0.6, then 1.14, then
    // 1.626.
    const float expect = x + (6 - x) * 0.1f;
    EXPECT_NEAR(car->transform().position().x, expect, 0.02f) << "step " << i;
    // The next expectation starts from the measured position, so small physics errors don't add up
    // over the steps.
    x = car->transform().position().x;
  }
  // Heading follows the path since the start, the sideways part weighted by 0.33.
  const Vec3 p = car->transform().position();
  const Vec3 v = Vec3{(p.x - car->exPos.x) * 0.33f, 0, p.z - car->exPos.z}.normalized();
  EXPECT_NEAR(dot(car->transform().forward(), v), 1, 1e-3);
}

TEST_F(TrafficTest, BrakingShrinksSpeedBySixPercentAndRecoveryTakesTenPercentOfTheRest) {
  NPCCar* car = trafficCar({0, 0.7f, 0});
  car->minVelocityZ = car->maxVelocityZ = 10;
  steps(2);
  // Set before the step; the landing step's ground friction takes a little.
  EXPECT_NEAR(car->getComponent<Rigidbody>()->velocity().z, 10, 0.1f);
  // Set directly, without a front trigger, to test the speed curve alone.
  car->isBreakTime = true;
  float s = car->curSpeed;
  for (int i = 0; i < 60; ++i) {
    steps(1);
    // After 60 steps 0.94^60 is about 0.024, which the bound of 0.03 below relies on.
    s *= 0.94f;
    EXPECT_NEAR(car->curSpeed, s, 1e-4) << "step " << i;
  }
  EXPECT_LT(car->curSpeed, 0.03f);
  car->isBreakTime = false;
  for (int i = 0; i < 20; ++i) {
    steps(1);
    // The gap to full speed shrinks by a tenth per step, so after 20 steps about 0.12 of it is
    // left and the factor is near 0.88.
    s += (1 - s) * 0.1f;
    EXPECT_NEAR(car->curSpeed, s, 1e-4);
  }
  // Set before each step; the road's friction takes a little during the step.
  EXPECT_NEAR(car->getComponent<Rigidbody>()->velocity().z, 10 * s, 0.02f * 10 * s);
}

TEST_F(TrafficTest, ACrossingCarDrivesAlongXAndFacesX) {
  NPCCar* car = trafficCar({0, 0.7f, 0});
  car->minVelocityX = car->maxVelocityX = 6;
  steps(30);
  EXPECT_NEAR(car->transform().forward().x, 1, 1e-4);
  // 30 steps are 0.6 s, or 3.6 units at speed 6. The lower bound leaves room for friction.
  EXPECT_GT(car->transform().position().x, 2.5f);
  EXPECT_NEAR(car->transform().position().z, 0, 0.05f);
}

TEST_F(TrafficTest, ACarGivenANewHeadingFacesItAtOnce) {
  NPCCar* car = trafficCar({0, 0.7f, 0});
  // Init runs in this step and draws the velocities, so headings set earlier would be overwritten.
  steps(1);  // start
  // Each heading in turn, and back to the first.
  const Vec3 headings[] = {{0, 0, 5}, {6, 0, 0}, {-6, 0, 5}, {-0.0f, 0, 5}, {0, 0, 5}, {3, 0, -4}};
  // The headings cover straight, sideways, diagonal and backward. Negative zero compares equal to
  // zero although its sign differs, so {-0.0, 0, 5} must face the same way as {0, 0, 5}.
  for (const Vec3& v : headings) {
    car->velocityX = v.x;
    car->velocityZ = v.z;
    // A single step has to be enough; a car that turned gradually would fail the large jumps
    // between headings.
    steps(1);
    const Vec3 want = v.normalized();
    EXPECT_NEAR(dot(car->transform().forward(), want), 1, 1e-4) << v.x << "," << v.z;
  }
}

TEST_F(TrafficTest, ACloneDrivesItsOwnBodyAndNoneOnceItsBodyIsGone) {
  NPCCar* first = trafficCar({0, 0.7f, 0});
  first->minVelocityZ = first->maxVelocityZ = 4;
  steps(2);  // the first car has driven: it knows its body
  // Cloned only after the first car has found its body. If the copy went on using that same body,
  // the first car would be driven at 9 and the clone's own body would stay undriven.
  GameObject* copy = g.w().instantiate(*first->gameObject(), Vec3{8, 0.7f, 0}, Quat::identity());
  auto* second = copy->getComponent<NPCCar>();
  second->minVelocityZ = second->maxVelocityZ = 9;
  steps(3);  // less the road's friction during each step
  EXPECT_NEAR(first->getComponent<Rigidbody>()->velocity().z, 4, 0.5f);
  EXPECT_NEAR(second->getComponent<Rigidbody>()->velocity().z, 9, 0.5f);
  // Its body destroyed on its own, the clone drives nothing (and reads no freed body).
  g.w().destroy(second->getComponent<Rigidbody>());
  steps(3);
  EXPECT_EQ(copy->getComponent<Rigidbody>(), nullptr);
  EXPECT_NEAR(first->getComponent<Rigidbody>()->velocity().z, 4, 0.5f);
  // A body given to it later is found and driven.
  auto* fresh = copy->addComponent<Rigidbody>();
  fresh->setMass(1000);
  steps(3);
  // The clone has to look for a body again after losing one, and not settle on having none.
  EXPECT_NEAR(fresh->velocity().z, 9, 0.5f);
}

TEST_F(TrafficTest, AWreckLiesStillAndSleeps) {
  NPCCar* car = trafficCar({0, 0.7f, 0});
  car->minVelocityZ = car->maxVelocityZ = 5;
  steps(5);
  // From here the car must stop writing its velocity. If it went on, the body would be set back to
  // speed 5 and could not fall asleep.
  car->crashed = true;
  auto* rb = car->getComponent<Rigidbody>();
  rb->setVelocity({0, 0, 0});
  // 120 steps are 2.4 s, time for the body to settle and go to sleep.
  steps(120);
  EXPECT_TRUE(rb->isSleeping());
  EXPECT_LT(rb->speed(), 0.01f);
}

TEST_F(TrafficTest, TheFrontTriggerBrakesForCarsPeopleAndOtherObstacles) {
  World& w = g.w();
  GameObject* trigTpl = w.createObject("FrontTrigger");
  // The template's position and scale are taken over as local values under the car, so this means
  // 4 in front of it.
  trigTpl->transform().setPosition({0, 0.5f, 4});
  trigTpl->transform().setLocalScale({1, 1, 2});
  auto* box = trigTpl->addComponent<BoxCollider>();
  box->setTrigger(true);
  box->setSize({2, 1, 3});
  trigTpl->addComponent<NPCCarTrigger>();
  trigTpl->setActive(false);

  NPCCar* car = trafficCar({0, 0.7f, 0}, false);
  car->NPCCarTriggerPrefab = trigTpl;
  car->gameObject()->setActive(true);
  // The car's start makes the trigger copy and hangs it under the car.
  steps(1);
  ASSERT_EQ(car->transform().childCount(), 1);
  Transform* t = car->transform().child(0);
  EXPECT_EQ(t->localPosition(), (Vec3{0, 0.5f, 4}));
  EXPECT_EQ(t->localScale(), (Vec3{1, 1, 2}));
  auto* trig = t->gameObject()->getComponent<NPCCarTrigger>();

  struct Case {
    int layer;
    bool brakes;
  };
  for (Case c : {Case{layers::NPCCar, true}, Case{layers::NPC, true}, Case{layers::Obstacle, true},
                 Case{layers::Default, false}, Case{layers::Car, false}}) {
    SCOPED_TRACE(layerName(c.layer));
    // Placed far from the trigger, so that only the direct calls below can change the flag.
    GameObject* other = block({30, 1, 30}, c.layer);
    // The flag is set to the opposite of what a reacting layer would give, here and again before
    // the exit call, so a call that does nothing can be told from one that acts.
    car->isBreakTime = false;
    trig->onTriggerEnter(*other->getComponent<Collider>());
    EXPECT_EQ(car->isBreakTime, c.brakes);
    car->isBreakTime = true;
    trig->onTriggerExit(*other->getComponent<Collider>());
    // Leaving ends the braking only for the layers that started it. For the others the flag stays
    // true as set above.
    EXPECT_EQ(car->isBreakTime, !c.brakes);
  }
  EXPECT_EQ(trig->npcCar.get(), car);

  // The car's own object on "Obstacle" is not an obstacle to itself.
  car->gameObject()->setLayer(layers::Obstacle);
  car->isBreakTime = false;
  trig->onTriggerEnter(*car->getComponent<Collider>());
  EXPECT_FALSE(car->isBreakTime);

  // Real physics: a car standing inside the trigger makes it brake.
  car->gameObject()->setLayer(layers::NPCCar);
  // The trigger is 3 x 2 = 6 long around z 4, so it reaches from 1 to 7. The second car fills 2.5
  // to 6.5 and lies inside it.
  NPCCar* ahead = trafficCar({0, 0.7f, 4.5f});
  (void)ahead;
  steps(3);
  EXPECT_TRUE(car->isBreakTime);
}

TEST_F(TrafficTest, TheLabelRidesAboveItsCarHidesAtTheClearAndGoesWithTheCar) {
  NPCCar* car = trafficCar({0, 0.7f, 0}, false);
  car->arithmeticTextPrefab = labelTpl;
  car->minVelocityZ = car->maxVelocityZ = 3;
  car->gameObject()->setActive(true);
  steps(10);
  // The handle becomes empty once the label is destroyed, so it can be tested after the car has
  // gone.
  Ref<TextLabel3D> label = car->arithmeticText;
  ASSERT_TRUE(label);
  const Vec3 d = label->transform().position() - car->transform().position();
  // Placed in the physics tick, before the step moves the car on (3 x 0.02).
  EXPECT_NEAR(d.y, 4, 1e-2);
  // The label is placed 6 behind the car, which then moves on by 0.06 in the step: -6.06, inside
  // the tolerance of 0.07.
  EXPECT_NEAR(d.z, -6, 0.07f);
  EXPECT_EQ(label->transform().parent(), nullptr) << "a separate object";
  player->isFinish = true;
  steps(1);
  EXPECT_FALSE(label->gameObject()->activeSelf());
  // The label has no parent, so destroying the car's object doesn't take it along as a child. The
  // car has to remove it.
  g.w().destroy(car->gameObject());
  steps(1);
  EXPECT_FALSE(label) << "removed together with its car";
}

TEST_F(TrafficTest, TheLabelHidesAtTheClearOfTheStagesCurrentCar) {
  GameObject* stage = g.w().createObject("Stage");
  stage->setActive(false);
  auto* sm = stage->addComponent<StageManager>();
  // Disabled before it is shown: creation still registers it as the current stage manager, as
  // asserted below, but its start and ticks stay out of the test.
  sm->setEnabled(false);  // only its say on which car is the player's counts here
  stage->setActive(true);
  ASSERT_EQ(StageManager::stageManager.get(), sm);
  sm->playerCar = player;
  NPCCar* car = trafficCar({0, 0.7f, 0}, false);
  car->arithmeticTextPrefab = labelTpl;
  car->gameObject()->setActive(true);
  steps(3);
  Ref<TextLabel3D> label = car->arithmeticText;
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->gameObject()->activeSelf());
  // The garage swaps in another car: the old one's clear means nothing now.
  vehicleController* next = test::standInCar(g.w(), -400);
  // Cars ask the stage manager for the current player, so this change alone must reach a car
  // already on the road.
  sm->playerCar = next;
  player->isFinish = true;
  // The old player car is finished but the label stays, because only the current car's clear
  // counts.
  steps(2);
  EXPECT_TRUE(label->gameObject()->activeSelf());
  EXPECT_EQ(car->playerCar.get(), next) << "the handle follows the swap";
  next->isFinish = true;
  steps(1);
  EXPECT_FALSE(label->gameObject()->activeSelf());
}

TEST_F(TrafficTest, ChasersStartBehindThePlayerSteerByAtMostTheirTurnAndArePushed) {
  World& w = g.w();
  test::moveTo(player, 0);
  player->transform().setPosition({0, 0, 0});
  // Placed away from the spot expected below, so the check shows that the start moved the car
  // there.
  NPCCar* car = trafficCar({30, 0.7f, -20}, false);
  car->isChasing = true;
  car->startChasingFromBack = true;
  car->chasingDist = 10;
  car->chasingSpeed = car->chasingSpeedMax = 20000;
  car->chasingMaxRot = 0.01f;
  car->gameObject()->setActive(true);
  steps(1);
  // The player at the origin faces +z, so the chaser starts at 0 - 1 x 10 = -10, directly behind
  // it.
  EXPECT_NEAR(car->transform().position().z, -10, 0.05f) << "player position minus its forward x chasingDist";
  EXPECT_NEAR(car->transform().position().x, 0, 0.05f);
  // Aim it away: it turns back by at most chasingMaxRot per step.
  car->transform().setRotation(Quat::euler(0, 90, 0));
  Vec3 f = car->transform().forward();
  for (int i = 0; i < 10; ++i) {
    steps(1);
    Vec3 nf = car->transform().forward();
    // Rounding can push the dot product slightly above 1, where acos gives NaN, so it is capped
    // first.
    EXPECT_LE(std::acos(std::min(1.0f, dot(f, nf))), 0.01f + 1e-4) << "step " << i;
    EXPECT_NEAR(nf.y, 0, 1e-5);
    f = nf;
  }
  EXPECT_GT(car->getComponent<Rigidbody>()->speed(), 0.5f) << "pushed by the chase force";
  (void)w;
}

TEST_F(TrafficTest, TheChaseManagerReleasesOnScheduleAndDropsChasersLeftBehind) {
  World& w = g.w();
  GameObject* smObj = w.createObject("Stage");
  // The stage manager stays hidden throughout; the chase manager only reads the player car from
  // it.
  smObj->setActive(false);
  auto* sm = smObj->addComponent<StageManager>();
  sm->playerCar = player;
  player->behindDist = -30;
  test::moveTo(player, 0);

  GameObject* chaserTpl = w.createObject("Chaser");
  chaserTpl->transform().setPosition({0, 0.7f, 0});
  chaserTpl->addComponent<Rigidbody>()->setMass(1000);
  chaserTpl->addComponent<BoxCollider>()->setSize({2, 1.4f, 4});
  auto* tc = chaserTpl->addComponent<NPCCar>();
  tc->isChasing = true;
  tc->startChasingFromBack = true;
  // No chase force, so released chasers stand still and the player can leave them behind.
  tc->chasingSpeed = tc->chasingSpeedMax = 0;
  chaserTpl->setActive(false);

  GameObject* cmObj = w.createObject("ChaseManager");
  cmObj->setActive(false);
  auto* cm = cmObj->addComponent<ChaseManager>();
  cm->stageManager = sm;
  cm->chaserPrefab = chaserTpl;
  // Equal limits fix the interval at 1 s, which the waiting time below depends on.
  cm->spawnTimeMin = cm->spawnTimeMax = 1.0f;
  cmObj->setActive(true);
  g.frames(2);
  EXPECT_EQ(cm->player.get(), player->gameObject());
  // The first chaser comes at once, without waiting for an interval.
  ASSERT_EQ(cm->released().size(), 1u);
  EXPECT_EQ(cm->released()[0]->transform().parent(), &cmObj->transform());
  // Just past one interval, so exactly one more chaser is due.
  g.seconds(1.05f);
  EXPECT_EQ(cm->released().size(), 2u) << "one more after the interval";

  // The player drives on: chasers that stood still fall behind the look-behind and go.
  test::moveTo(player, 200);
  cm->SpawnChaser();  // born at the template's z 0, far behind: kept until it is placed
  Ref<GameObject> fresh = cm->released().back();
  g.frames(3);
  ASSERT_TRUE(fresh);
  // Its start places it 10 behind the player, at 190, ahead of the limit. If it had been judged by
  // its birth position it would have been dropped first.
  EXPECT_NEAR(fresh->transform().position().z, 190, 0.5f);
  for (auto& r : cm->released()) EXPECT_GT(r->transform().position().z, 200 - 30 - 1) << "the old ones are gone";
  EXPECT_EQ(cm->released().size(), 1u);
}

}  // namespace
}  // namespace bv
