// Building the road: course choice, segments and crossings, the first
// stretch, random spawners, streaming.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/Random.h"
#include "stage/StreamingManager.h"
#include "support/GameFixture.h"
#include "stage_support.h"

namespace bv {
namespace {

using test::MiniStage;

TEST(StageCourse, TheSegmentCourseFollowsTheLevelInGroupsOfSameCourseCount) {
  struct Case {
    int level, index;
  };
  // Three courses, five levels each; a damaged store (0 or less) still
  // lands inside the list.
  const Case cases[] = {{1, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {16, 0}, {31, 0}, {0, 0}, {-7, 2}};
  for (Case c : cases) {
    SCOPED_TRACE(c.level);
    test::GameWorld g;
    g.store.set("Level", c.level);
    MiniStage st(g.w(), g.store, {});
    st.show();
    g.frames(1);
    EXPECT_EQ(st.sm->currentCourseIndex, c.index);
    // Below level 0 no template passes its activeLevel (0): an empty road, no crash.
    if (c.level < 0) continue;
    EXPECT_GT(st.count("Road" + std::to_string(c.index)), 0);
    for (int other = 0; other < 3; ++other) {
      if (other == c.index) continue;
      EXPECT_EQ(st.count("Road" + std::to_string(other)), 0);
    }
  }
}

TEST(StageCourse, TheFirstStretchHasRoadButNoTrafficOrItems) {
  test::GameWorld g;
  MiniStage st(g.w(), g.store, {});
  st.show();
    g.frames(1);
  const float carZ = -5000;
  // Road from car z + look-behind up to car z + look-ahead, pieces of 10.
  auto road = st.children("Road0");
  ASSERT_EQ(road.size(), 12u);
  EXPECT_FLOAT_EQ(road.front()->transform().position().z, carZ - 30 + 5);
  EXPECT_EQ(st.count("TrafficCar"), 0);
  EXPECT_EQ(st.count("Coin"), 0);
  EXPECT_FLOAT_EQ(st.sm->currentCourseZ, carZ + 100);
  EXPECT_FALSE(st.sm->nowCross);
  EXPECT_EQ(st.car->forwardDist, 100);
  EXPECT_EQ(st.car->behindDist, -30);
}

TEST(StageCourse, SegmentsAndCrossingsAlternateOneStretchPerFrame) {
  test::GameWorld g;
  MiniStage::Options o;
  o.courseDistEasy = {120, 120};  // 120 -> 100 at a unit of 50
  o.courseDistHard = {120, 120};
  MiniStage st(g.w(), g.store, o);
  st.show();
    g.frames(1);
  st.car->behindDist = -1e6f;  // keep every stretch to look at
  // Far ahead at once: still only one stretch a frame.
  test::moveTo(st.car, -2000);
  float z = st.sm->currentCourseZ;
  bool cross = st.sm->nowCross;
  for (int f = 0; f < 8; ++f) {
    g.frames(1);
    const float len = st.sm->currentCourseZ - z;
    EXPECT_NE(st.sm->nowCross, cross) << "frame " << f;
    EXPECT_FLOAT_EQ(len, st.sm->nowCross ? 20.0f : 100.0f) << "frame " << f;
    z = st.sm->currentCourseZ;
    cross = st.sm->nowCross;
  }
  EXPECT_GT(st.count("Crossing0"), 0);
  EXPECT_GT(st.count("TrafficCar"), 0);
  EXPECT_GT(st.count("Coin"), 0);
}

TEST(StageCourse, SegmentLengthIsWholeUnitsAndBelowOneUnitIsEmpty) {
  struct Case {
    Vec2 easy, hard;
    float unit, length;
  };
  // Level 1 of 50 with no upgrades: the ratio during play is 0.01.
  const Case cases[] = {
      {{30, 30}, {30, 30}, 50, 0},     // d < courseUnit: nothing, the crossing follows at once
      {{149, 149}, {149, 149}, 50, 100},
      {{150, 150}, {150, 150}, 50, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.easy.x);
    test::GameWorld g;
    MiniStage::Options o;
    o.courseDistEasy = c.easy;
    o.courseDistHard = c.hard;
    o.courseUnit = c.unit;
    MiniStage st(g.w(), g.store, o);
    st.show();
    g.frames(1);
    test::moveTo(st.car, -4990);
    g.frames(1);  // a crossing
    ASSERT_TRUE(st.sm->nowCross);
    const float before = st.sm->currentCourseZ;
    auto roadsFrom = [&](float z0) {
      int n = 0;
      for (GameObject* r : st.children("Road0")) n += r->transform().position().z >= z0;
      return n;
    };
    test::moveTo(st.car, st.sm->currentCourseZ - 99);
    g.frames(1);  // the segment
    EXPECT_FALSE(st.sm->nowCross);
    EXPECT_FLOAT_EQ(st.sm->currentCourseZ - before, c.length);
    // Pieces of 10 laid whole inside the segment: one fewer than fit end to end.
    EXPECT_EQ(roadsFrom(before), c.length > 0 ? static_cast<int>(c.length / 10) - 1 : 0);
  }
}

TEST(StageCourse, OnlyCrossingsAllowedAtTheLevelAreChosen) {
  struct Case {
    int level;
    std::vector<int> appear;
    std::set<std::string> expect;
  };
  const Case cases[] = {
      {3, {1, 10}, {"Crossing0"}},
      {12, {1, 10}, {"Crossing0", "Crossing1"}},
      // A stored level of 0: none allowed; the one that appears first is used.
      {0, {4, 2}, {"Crossing1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    test::GameWorld g;
    g.store.set("Level", c.level);
    MiniStage::Options o;
    o.crossApearLevel = c.appear;
    MiniStage st(g.w(), g.store, o);
    st.show();
    g.frames(1);
    std::set<std::string> seen;
    for (int f = 0; f < 60; ++f) {
      test::moveTo(st.car, st.sm->currentCourseZ - 99);
      g.frames(1);
      for (GameObject* x : st.children("Crossing")) seen.insert(x->name());
    }
    EXPECT_EQ(seen, c.expect);
  }
}

TEST(StageCourse, AFinishedCarGetsRoadButNoTrafficAndStillLosesWhatIsBehind) {
  test::GameWorld g;
  MiniStage st(g.w(), g.store, {});
  st.show();
    g.frames(1);
  for (int f = 0; f < 6; ++f) {
    test::moveTo(st.car, st.sm->currentCourseZ - 99);
    g.frames(1);
  }
  ASSERT_GT(st.count("TrafficCar"), 0);
  st.car->isFinish = true;
  const int traffic = st.count("TrafficCar");
  const int roads = st.count("Road0");
  const float from = st.sm->currentCourseZ;
  for (int f = 0; f < 6; ++f) {
    test::moveTo(st.car, st.sm->currentCourseZ - 99);
    g.frames(1);
  }
  g.frames(3);  // a physics step for the streaming pass at the last place
  int trafficAfter = 0;
  for (GameObject* o : st.children("TrafficCar")) trafficAfter += o->transform().position().z > from;
  EXPECT_EQ(trafficAfter, 0);
  EXPECT_LE(st.count("TrafficCar"), traffic);
  EXPECT_GT(st.count("Road0") + 0, 0);
  // Everything behind the look-behind is gone, finished or not.
  const float behind = st.car->transform().position().z + st.car->behindDist;
  for (GameObject* o : st.children()) {
    auto* co = o->getComponent<CourseObject>();
    EXPECT_GE(o->transform().position().z + co->centerToMaxDist, behind - 1e-3) << o->name();
  }
  (void)roads;
}

TEST(StageCourse, RandomSpawnersRunOnACoinFlipAndAtLeastOneAlways) {
  test::GameWorld g;
  MiniStage st(g.w(), g.store, {});
  GameObject* co = g.w().createObject("Mixed");
  co->setActive(false);
  auto* course = co->addComponent<Course>();
  ObjectSpawner* a = st.spawner("A", "PieceA", 10, 0, &co->transform());
  ObjectSpawner* b = st.spawner("B", "PieceB", 10, 0, &co->transform());
  st.spawner("C", "PieceC", 10, 0, &co->transform());
  course->randomSpawners = {a, b};
  std::set<std::string> outcomes;
  for (int trial = 0; trial < 64; ++trial) {
    for (GameObject* o : st.children()) g.w().destroy(o);
    g.frames(1);
    co->setActive(true);
    course->SpawnCourse(0, 30);
    co->setActive(false);
    const bool ra = st.count("PieceA") > 0, rb = st.count("PieceB") > 0;
    EXPECT_EQ(st.count("PieceC"), 2) << "the fixed spawner always runs";
    EXPECT_TRUE(ra || rb) << "trial " << trial;
    outcomes.insert(std::string(ra ? "A" : "") + (rb ? "B" : ""));
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"A", "B", "AB"}));
  EXPECT_EQ(course->objectSpawners.size(), 3u);
}

TEST(StageCourse, StreamingSwitchesOnAheadAndDestroysBehind) {
  test::GameWorld g;
  GameObject* root = g.w().createObject("StreamingRoot");
  auto* sm = root->addComponent<StreamingManager>();
  vehicleController* car = test::standInCar(g.w(), 0, 100, -30);
  struct Case {
    float z;
    bool active;
    bool gone;
  };
  // Extent 4 long, 2 each side of its z; car at 0 sees [-30, 100].
  const Case cases[] = {{103, false, false}, {102.5f, false, false}, {101.5f, true, false},
                        {-27, true, false},  {-32.5f, false, true},  {50, true, false}};
  std::vector<Ref<GameObject>> objs;
  for (const Case& c : cases) {
    CourseObject* co = test::courseTemplate(g.w(), &root->transform(), "Obj", {0, 0, c.z}, {2, 1, 4});
    co->CalcBound();
    co->gameObject()->setActive(false);
    objs.push_back(co->gameObject());
  }
  // Already switched on objects behind go too.
  objs[4]->setActive(true);
  g.frames(3);
  EXPECT_EQ(sm->playerCar.get(), car);
  for (size_t i = 0; i < objs.size(); ++i) {
    SCOPED_TRACE(cases[i].z);
    const Ref<GameObject>& r = objs[i];
    if (cases[i].gone) {
      EXPECT_FALSE(r);
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->activeSelf(), cases[i].active);
    }
  }
}

TEST(StageCourse, StreamingKeepsUpWhileChildrenAheadOfOthersGo) {
  test::GameWorld g;
  GameObject* root = g.w().createObject("StreamingRoot");
  root->addComponent<StreamingManager>();
  vehicleController* car = test::standInCar(g.w(), 0, 20, -10);
  // Forty pieces 5 apart (extent 2 each side); the car drives through them,
  // so pieces behind keep going and the rest shift down the child list.
  std::vector<Ref<GameObject>> pieces;
  for (int i = 0; i < 40; ++i) {
    CourseObject* co = test::courseTemplate(g.w(), &root->transform(), "P", {0, 0, 5.0f * i}, {2, 1, 4});
    co->CalcBound();
    co->gameObject()->setActive(false);
    pieces.push_back(co->gameObject());
  }
  // Once streamed (still hidden), one piece loses its course part: streaming
  // leaves it alone from then on, though the car soon comes close.
  constexpr int kOdd = 5;
  g.frames(2);
  g.w().destroy(pieces[kOdd]->getComponent<CourseObject>());
  for (float z = 0; z <= 220; z += 1.5f) {
    car->transform().setPosition({0, 0, z});
    g.frames(2);
    for (int i = 0; i < 40; ++i) {
      const float pz = 5.0f * static_cast<float>(i);
      SCOPED_TRACE(testing::Message() << "car z " << z << " piece " << i);
      if (i == kOdd) {
        ASSERT_TRUE(pieces[kOdd]);
        EXPECT_FALSE(pieces[kOdd]->activeSelf());
        continue;
      }
      // Switched on once the look-ahead passes its rear; gone once the
      // look-behind passes its front (away from the edges, where rounding decides).
      const Ref<GameObject>& p = pieces[static_cast<size_t>(i)];
      const float behind = z - 10 - (pz + 2), ahead = z + 20 - (pz - 2);
      if (behind > 0.5f) {
        EXPECT_FALSE(p);
      } else if (behind < -0.5f && std::fabs(ahead) > 0.5f) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->activeSelf(), ahead > 0);
      }
    }
  }
  EXPECT_EQ(root->transform().childCount(), 1);  // only the odd piece is left
}

// When first shown, adds one more hidden piece under the same root, 10
// further on (a creation hook may place objects where streaming looks).
class AddsAPieceWhenShown : public Comp<AddsAPieceWhenShown> {
 public:
  Ref<GameObject> added;
  void onCreate() override {
    const float z = transform().position().z + 10;
    CourseObject* co = test::courseTemplate(world(), transform().parent(), "Late", {0, 0, z}, {2, 1, 4});
    co->CalcBound();
    co->gameObject()->setActive(false);
    added = co->gameObject();
  }
  void visitRefs(RefVisitor& v) override { v(added); }
};

TEST(StageCourse, StreamingReachesChildrenAddedWhileItShowsOthers) {
  test::GameWorld g;
  GameObject* root = g.w().createObject("StreamingRoot");
  auto* sm = root->addComponent<StreamingManager>();
  vehicleController* car = test::standInCar(g.w(), 0, 100, -30);
  sm->playerCar = car;
  // Enough pieces before it that the pass looks ahead past the end.
  std::vector<Ref<GameObject>> first;
  for (int i = 0; i < 12; ++i) {
    CourseObject* co = test::courseTemplate(g.w(), &root->transform(), "P", {0, 0, 2.0f * i}, {2, 1, 4});
    co->CalcBound();
    co->gameObject()->setActive(false);
    first.push_back(co->gameObject());
  }
  auto* adder = first.back()->addComponent<AddsAPieceWhenShown>();
  // One pass: the last piece is shown, its hook adds a piece within reach,
  // and the same pass shows that one too.
  sm->physicsTick();
  for (const Ref<GameObject>& p : first) EXPECT_TRUE(p->activeSelf());
  ASSERT_TRUE(adder->added);
  EXPECT_EQ(root->transform().childCount(), 13);
  EXPECT_TRUE(adder->added->activeSelf());
}

}  // namespace
}  // namespace bv
