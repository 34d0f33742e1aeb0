// Course objects' extents and the object spawner's rows, lanes, gaps,
// alignment and level filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/Random.h"
#include "core/render/SkinnedMeshRenderer.h"
#include "engine/sdk/StdLog.h"
#include "stage/CourseNPC.h"
#include "stage/NPCCar.h"
#include "stage/ObjectSpawner.h"
#include "stage/StreamingManager.h"
#include "support/GameFixture.h"
#include "stage_support.h"

namespace bv {
namespace {

using test::courseTemplate;
using test::drawnBox;

// Drives an object spawner over a stretch of z and checks what it leaves under the streaming root.
// A test gets a hidden spawner from makeSpawner(), adds templates as its children and sets its
// fields, then calls create() and SpawnCourse(begin, end). Results are read back through clones()
// and cloneZ(), which walk the root's children in order. Tests that build several spawners destroy
// the old clones, run a frame and hide the old spawner, so that one case's rows don't count in the
// next. Two tests leave the spawner out: one measures extents directly, the other moves the car
// past a course object.
class SpawnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stage's statics outlive a test, so they are reset before anything in the new world can
    // read them.
    test::resetStageStatics();
    g.store.set("Level", 1);
    root = g.w().createObject("StreamingRoot");
    root->addComponent<StreamingManager>();
    // The car stands far behind the stretches used here, so only tests that move it bring it near
    // a course object.
    car = test::standInCar(g.w(), -1000);
  }

  // A hidden spawner object; call create() once its templates are in place.
  ObjectSpawner* makeSpawner(const std::string& name = "Spawner") {
    spawnerObj = g.w().createObject(name);
    // Hidden before the component is added, so the spawner's creation waits for create() and sees
    // the templates and fields set in between.
    spawnerObj->setActive(false);
    ObjectSpawner* s = spawnerObj->addComponent<ObjectSpawner>();
    // Equal limits leave the random gap one possible value, which makes row positions exact: a
    // template 4 long gives rows 4 + 1 = 5 apart.
    s->betweenDistanceMin = s->betweenDistanceMax = 1;
    s->lineCount = 1;
    return s;
  }
  void create() { spawnerObj->setActive(true); }

  std::vector<GameObject*> clones() const {
    std::vector<GameObject*> out;
    // Destroyed children are not filtered out here, so a test that clears the root runs a frame
    // before it spawns and reads again.
    for (int i = 0; i < root->transform().childCount(); ++i) out.push_back(root->transform().child(i)->gameObject());
    return out;
  }
  std::vector<float> cloneZ() const {
    std::vector<float> z;
    for (GameObject* o : clones()) z.push_back(o->transform().position().z);
    return z;
  }

  test::GameWorld g;
  GameObject* root = nullptr;
  GameObject* spawnerObj = nullptr;
  vehicleController* car = nullptr;
};

TEST_F(SpawnerTest, CalcBoundMeasuresMeshRenderersOfShownPartsOnly) {
  World& w = g.w();
  CourseObject* co = courseTemplate(w, nullptr, "Bus", {1, 0, 10}, {2, 1, 4});
  drawnBox(w, "Trailer", {1, 0, 13}, {3, 1, 2}, &co->transform());  // reaches to z 14, x -0.5..2.5
  // If the hidden part counted, the front would lie at 40.5 and centerToMaxDist would be 30.5
  // instead of 4.
  GameObject* hidden = drawnBox(w, "Hidden", {0, 0, 40}, {1, 1, 1}, &co->transform());
  hidden->setActive(false);
  GameObject* skin = w.createObject("Skin", &co->transform());
  skin->transform().setPosition({0, 0, -20});
  // The skinned box spans z -45 to 5. Counting it would move the rear from 8 to -45, so the
  // expected values also show that skinned renderers are left out.
  skin->addComponent<SkinnedMeshRenderer>()->setSharedMesh(Mesh::box({50, 50, 50}));

  co->CalcBound();
  EXPECT_FLOAT_EQ(co->minToCenterDist, 2);  // reference z 10, rear at 8
  EXPECT_FLOAT_EQ(co->centerToMaxDist, 4);  // front at 14
  // Rear and front distance together, 2 + 4. The width below comes from the trailer, -0.5 to 2.5,
  // which encloses the bus at 0 to 2.
  EXPECT_FLOAT_EQ(co->boundZ, 6);
  EXPECT_FLOAT_EQ(co->boundX, 3);

  // Nothing drawn: the scene-set values stay.
  GameObject* bare = w.createObject("Bare");
  auto* b = bare->addComponent<CourseObject>();
  b->minToCenterDist = 7;
  b->boundX = 3;
  b->CalcBound();
  EXPECT_EQ(b->minToCenterDist, 7);
  EXPECT_EQ(b->boundX, 3);
}

TEST_F(SpawnerTest, RowsFollowExtentsAndGapAndRespectTheLimit) {
  struct Case {
    float end;
    bool atEndLine;
    std::vector<float> z;
  };
  // Template 4 long (rear 2, front 2), gap 1: rows every 5 from z 2.
  const Case cases[] = {
      {20, false, {2, 7, 12, 17}},
      {18.5f, false, {2, 7, 12}},   // 17 + front 2 passes 18.5
      {18.5f, true, {2, 7, 12, 17}},  // only the reference z must be before the limit
      {2, false, {}},                 // stretch shorter than the first object
      {-5, false, {}},                // begin after end
  };
  // The first row stands at begin plus the rear extent, 0 + 2. Each step adds front 2, gap 1 and
  // rear 2. With end 20 the row at 17 reaches 19 and fits, while the next at 22 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << " atEndLine " << c.atEndLine);
    for (GameObject* o : clones()) g.w().destroy(o);
    // The frame lets the destroyed clones leave the root before new ones are added.
    g.frames(1);
    ObjectSpawner* s = makeSpawner();
    CourseObject* t = courseTemplate(g.w(), &spawnerObj->transform(), "Car", {3, 0.5f, 0}, {2, 1, 4});
    // Set before create(), while the spawner is still hidden.
    s->spawnAtEndLine = c.atEndLine;
    create();
    s->SpawnCourse(0, c.end);
    EXPECT_EQ(cloneZ(), c.z);
    EXPECT_FALSE(t->gameObject()->activeSelf()) << "the template goes back to hidden";
    for (GameObject* o : clones()) {
      EXPECT_FALSE(o->activeSelf()) << "clones wait for the streaming pass";
      EXPECT_FLOAT_EQ(o->transform().position().x, 3);
      EXPECT_FLOAT_EQ(o->transform().position().y, 0.5f);
      auto* co = o->getComponent<CourseObject>();
      ASSERT_NE(co, nullptr);
      EXPECT_EQ(co->lineCount, 1);
      EXPECT_EQ(co->lineIndex, 0);
      EXPECT_EQ(co->sameLineCount, 1);
      EXPECT_EQ(co->player.get(), car->gameObject());
      EXPECT_FLOAT_EQ(co->minToCenterDist, 2) << "clones keep the template's measured extent";
    }
    // Hides this case's spawner, since the next case makes a new one and spawnerObj then points to
    // that.
    spawnerObj->setActive(false);
  }
}

TEST_F(SpawnerTest, NoSpawnZonesShiftTheFirstRowAndTheLimit) {
  ObjectSpawner* s = makeSpawner();
  courseTemplate(g.w(), &spawnerObj->transform(), "Car", {0, 0, 0}, {2, 1, 4});
  // Begin moves to 100 + 3 = 103, and the rear extent 2 puts the first row at 105. The limit moves
  // to 130 - 6 = 124: the row at 120 reaches 122 and fits, the one at 125 would reach 127.
  s->noSpawnBeginDist = 3;
  s->noSpawnEndDist = 6;
  create();
  s->SpawnCourse(100, 130);  // rows from 105, limit 124
  EXPECT_EQ(cloneZ(), (std::vector<float>{105, 110, 115, 120}));
}

TEST_F(SpawnerTest, LanesAreTheOneEntryLeftAfterRandomRemovalsAndJitterStaysInRange) {
  ObjectSpawner* s = makeSpawner();
  courseTemplate(g.w(), &spawnerObj->transform(), "Car", {-4, 0, 0}, {2, 1, 4});
  s->lineCount = 3;
  s->lineWidth = 4;
  // Both jitters are full widths, so x moves by at most 1 and z by at most 0.5 to either side.
  s->lineRandWidth = 2;
  s->lineRandHeight = 1;
  create();

  // The lane of each row, drawn the same way from the same seed: n - 1
  // removals at random indices, then the template, jx, jz, the gap.
  Random::seed(77);
  std::vector<int> expectLanes;
  for (int row = 0; row < 40; ++row) {
    std::vector<int> lanes{0, 1, 2};
    // The integer range leaves out its upper bound, so the index stays inside the list. Draws of 1
    // and then 0 turn {0, 1, 2} into {0, 2} and then {2}, and the row gets lane 2.
    lanes.erase(lanes.begin() + Random::range(0, 3));
    lanes.erase(lanes.begin() + Random::range(0, 2));
    expectLanes.push_back(lanes[0]);
    // The results of these four draws are dropped, but each moves the generator on. Leaving one
    // out or changing the order would shift the lanes expected for the later rows.
    Random::range(0, 1);
    Random::range(-1.0f, 1.0f);
    Random::range(-0.5f, 0.5f);
    Random::range(1.0f, 1.0f);
  }
  // Seeding again makes the spawner replay the sequence just consumed. No other draw may come
  // between this and SpawnCourse.
  Random::seed(77);
  s->SpawnCourse(0, 200);  // rows at 2, 7, ..., 197: 40 rows
  auto cs = clones();
  ASSERT_EQ(cs.size(), 40u);
  std::set<int> seen;
  for (size_t i = 0; i < cs.size(); ++i) {
    auto* co = cs[i]->getComponent<CourseObject>();
    EXPECT_EQ(co->lineIndex, expectLanes[i]) << "row " << i;
    seen.insert(co->lineIndex);
    const Vec3 p = cs[i]->transform().position();
    // The template's own x is the centre of lane 0, so the lane centres are -4, 0 and 4.
    EXPECT_NEAR(p.x, -4 + 4.0f * co->lineIndex, 1.0f + 1e-5);
    // The centre is computed from the row number, so jitter must not carry over into later rows:
    // row 39 lies within 0.5 of 197 whatever the earlier rows drew.
    EXPECT_NEAR(p.z, 2 + 5.0f * i, 0.5f + 1e-4);
    EXPECT_EQ(co->lineCount, 3);
    EXPECT_FLOAT_EQ(co->lineWidth, 4);
  }
  // Makes sure the comparison above covered the three lanes and not a single repeated one.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SpawnerTest, ALaneCountOfZeroBecomesOne) {
  ObjectSpawner* s = makeSpawner();
  courseTemplate(g.w(), &spawnerObj->transform(), "Car", {2, 0, 0}, {2, 1, 4});
  s->lineCount = 0;
  s->lineWidth = 10;
  s->lineRandWidth = 1;
  create();
  s->SpawnCourse(0, 50);
  // The corrected count is written back to the spawner's field. A wrong lane offset would show up
  // below as a step of 10 in x, far outside the jitter of 0.5.
  EXPECT_EQ(s->lineCount, 1);
  ASSERT_FALSE(clones().empty());
  for (GameObject* o : clones()) EXPECT_NEAR(o->transform().position().x, 2, 0.5f + 1e-5);
}

TEST_F(SpawnerTest, LevelDifficultyGapUsesOnlyTheEasyDrawAtRatio0AndTheHardAt1) {
  struct Case {
    float ratio;
    float spacing;
  };
  // Spacing is the template's length 4 plus the gap. At ratio 0.5 the easy draw 10 and the hard
  // draw 30 blend to 20, giving 24.
  for (Case c : {Case{0, 4 + 10}, Case{1, 4 + 30}, Case{0.5f, 4 + 20}}) {
    SCOPED_TRACE(c.ratio);
    for (GameObject* o : clones()) g.w().destroy(o);
    g.frames(1);
    ObjectSpawner* s = makeSpawner();
    courseTemplate(g.w(), &spawnerObj->transform(), "Car", {0, 0, 0}, {2, 1, 4});
    s->useLevelDifficulty = true;
    s->betweenDistanceEasy = {10, 10};
    s->betweenDistanceHard = {30, 30};
    s->betweenDistanceMin = s->betweenDistanceMax = 999;  // not used
    create();
    // The ratio is static and must be set before SpawnCourse, which draws the gaps.
    StageManager::LevelRatio = c.ratio;
    s->SpawnCourse(0, 200);
    auto z = cloneZ();
    ASSERT_GE(z.size(), 2u);
    // Differences between neighbours are compared, so the position of the first row doesn't
    // matter.
    for (size_t i = 1; i < z.size(); ++i) EXPECT_FLOAT_EQ(z[i] - z[i - 1], c.spacing);
    spawnerObj->setActive(false);
  }
}

TEST_F(SpawnerTest, EdgeAlignmentPlacesTheDrawnEdgeOnTheLine) {
  struct Case {
    bool left, right;
    float x;
  };
  // Template 2 wide; edge line at x = 5.
  for (Case c : {Case{true, false, 6}, Case{false, true, 4}, Case{true, true, 6}}) {
    // Half the width is 1, so aligning the left edge gives x = 5 + 1 = 6 and the right edge 5 - 1
    // = 4. With both flags set the left one wins.
    SCOPED_TRACE(testing::Message() << c.left << c.right);
    for (GameObject* o : clones()) g.w().destroy(o);
    g.frames(1);
    ObjectSpawner* s = makeSpawner();
    // The template's own x of -30 must have no effect on an aligned clone, and neither may the
    // three lanes of width 7 set below.
    courseTemplate(g.w(), &spawnerObj->transform(), "Kerb", {-30, 0, 0}, {2, 1, 4});
    s->alignLeftToLine = c.left;
    s->alignRightToLine = c.right;
    s->alignX = {5, 5};
    s->lineCount = 3;
    s->lineWidth = 7;
    s->lineRandWidth = 4;  // drawn, but not used for aligned objects
    create();
    s->SpawnCourse(0, 30);
    ASSERT_FALSE(clones().empty());
    for (GameObject* o : clones()) EXPECT_FLOAT_EQ(o->transform().position().x, c.x);
    spawnerObj->setActive(false);
  }
}

TEST_F(SpawnerTest, ActiveLevelKeepsATemplateOutBelowItsLevel) {
  for (int level : {1, 4, 5, 9}) {
    SCOPED_TRACE(level);
    for (GameObject* o : clones()) g.w().destroy(o);
    g.frames(1);
    // The level is stored before create(), because the templates are filtered at creation.
    g.store.set("Level", level);
    ObjectSpawner* s = makeSpawner();
    courseTemplate(g.w(), &spawnerObj->transform(), "Easy", {0, 0, 0}, {2, 1, 4}, 0);
    courseTemplate(g.w(), &spawnerObj->transform(), "Late", {0, 0, 0}, {2, 1, 4}, 5);
    create();
    EXPECT_EQ(s->spawnObjects.size(), 2u);
    // The level is inclusive: at 4 only "Easy" passes, at 5 both do. The full list above keeps
    // both templates either way.
    EXPECT_EQ(s->actualSpawnObjects.size(), level >= 5 ? 2u : 1u);
    s->SpawnCourse(0, 500);
    int late = 0;
    for (GameObject* o : clones()) late += o->name() == "Late";
    if (level < 5) {
      EXPECT_EQ(late, 0);
    } else {
      // Rows 5 apart over 500 give about 100 random picks, so "Late" is practically certain to
      // turn up once it is allowed.
      EXPECT_GT(late, 0);
    }
    spawnerObj->setActive(false);
  }
}

TEST_F(SpawnerTest, SpawnObjectsRootIsClonedOnceAndItsTemplatesJoin) {
  GameObject* group = g.w().createObject("Group");
  courseTemplate(g.w(), &group->transform(), "FromGroup", {0, 0, 0}, {2, 1, 2});
  courseTemplate(g.w(), &group->transform(), "LateGroup", {0, 0, 0}, {2, 1, 2}, 3);
  group->setActive(false);
  ObjectSpawner* s = makeSpawner();
  courseTemplate(g.w(), &spawnerObj->transform(), "Own", {0, 0, 0}, {2, 1, 2});
  s->spawnObjectsRoot = group;
  create();
  ASSERT_TRUE(s->spawnObjectsRoot);
  // The spawner replaces the handle with its own clone, so the shared group is not the object it
  // works on.
  EXPECT_NE(s->spawnObjectsRoot.get(), group);
  EXPECT_FALSE(s->spawnObjectsRoot->activeSelf());
  EXPECT_EQ(s->spawnObjects.size(), 2u);           // the clone's templates
  ASSERT_EQ(s->actualSpawnObjects.size(), 2u);     // Own + FromGroup (LateGroup needs level 3)
  // The spawner's own templates come first in the list and those from the root follow, which is
  // why index 1 is the group's.
  EXPECT_EQ(s->actualSpawnObjects[1]->gameObject()->transform().parent(), &s->spawnObjectsRoot->transform());
  // The extent was measured although the group is hidden.
  EXPECT_FLOAT_EQ(s->actualSpawnObjects[1]->boundZ, 2);
  EXPECT_FALSE(s->actualSpawnObjects[1]->gameObject()->activeSelf());
  s->SpawnCourse(0, 100);
  std::set<std::string> names;
  for (GameObject* o : clones()) names.insert(o->name());
  EXPECT_TRUE(names.count("Own") && names.count("FromGroup"));
  EXPECT_FALSE(names.count("LateGroup"));
}

TEST_F(SpawnerTest, TemplatesWithoutRenderersAreSpacedByTheGapAlone) {
  ObjectSpawner* s = makeSpawner();
  GameObject* t = g.w().createObject("Invisible", &spawnerObj->transform());
  t->addComponent<CourseObject>();
  s->betweenDistanceMin = s->betweenDistanceMax = 5;
  create();
  s->SpawnCourse(0, 20);
  // The extents stay 0, so rows start at begin itself and step by 0 + 5 + 0. The row at 20 is
  // missing because the limit itself is excluded.
  EXPECT_EQ(cloneZ(), (std::vector<float>{0, 5, 10, 15}));
}

TEST_F(SpawnerTest, RowsThatCannotAdvanceEndTheBuildInsteadOfHanging) {
  ObjectSpawner* s = makeSpawner("Stuck");
  GameObject* t = g.w().createObject("Point", &spawnerObj->transform());
  t->addComponent<CourseObject>();
  // With zero extents and a zero gap the next row has the same z as the last, so the limit at 1000
  // would never be reached.
  s->betweenDistanceMin = s->betweenDistanceMax = 0;
  create();
  s->SpawnCourse(0, 1000);
  EXPECT_LE(clones().size(), static_cast<size_t>(ObjectSpawner::kMaxStuckRows));
  const auto& lines = g.sdk->simLog().lines();
  // The log must carry the spawner's name, so that the faulty object can be found in a scene.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Stuck") != std::string::npos; }));

  // A spawner with no template allowed at the stored level places nothing.
  spawnerObj->setActive(false);
  for (GameObject* o : clones()) g.w().destroy(o);
  g.frames(1);
  ObjectSpawner* empty = makeSpawner("Empty");
  // Level 99 against the stored 1 leaves the list of allowed templates empty, so there is nothing
  // to pick from.
  courseTemplate(g.w(), &spawnerObj->transform(), "Late", {0, 0, 0}, {2, 1, 4}, 99);
  create();
  empty->SpawnCourse(0, 1000);
  EXPECT_TRUE(clones().empty());
}

TEST_F(SpawnerTest, TrafficAndPedestrianClonesLearnThePlayerCar) {
  ObjectSpawner* s = makeSpawner();
  CourseObject* a = courseTemplate(g.w(), &spawnerObj->transform(), "Taxi", {0, 0, 0}, {2, 1, 4});
  a->gameObject()->addComponent<NPCCar>();
  CourseObject* b = courseTemplate(g.w(), &spawnerObj->transform(), "Walker", {0, 0, 0}, {1, 2, 1});
  b->gameObject()->addComponent<CourseNPC>();
  create();
  s->SpawnCourse(0, 200);
  int cars = 0, peds = 0;
  for (GameObject* o : clones()) {
    // Which template a row gets is random, so both kinds are counted and the checks at the end
    // prove that each was met.
    if (auto* n = o->getComponent<NPCCar>()) {
      ++cars;
      EXPECT_EQ(n->playerCar.get(), car);
    }
    if (auto* p = o->getComponent<CourseNPC>()) {
      ++peds;
      EXPECT_EQ(p->playerCar.get(), car);
    }
  }
  EXPECT_GT(cars, 0);
  EXPECT_GT(peds, 0);
}

TEST_F(SpawnerTest, PassNotificationIsGivenOnceWhenThePlayerIsAhead) {
  CourseObject* co = courseTemplate(g.w(), nullptr, "Sign", {0, 0, 50}, {1, 1, 1});
  co->isPassScoreUpObject = true;
  co->player = car->gameObject();
  // The sign's reference is z 50, so at 40 the car is still short of it and at 51 it is past.
  test::moveTo(car, 40);
  g.frames(2);
  EXPECT_FALSE(co->isPassScoreUp);
  test::moveTo(car, 51);
  g.frames(1);
  EXPECT_TRUE(co->isPassScoreUp);
  test::moveTo(car, 40);
  g.frames(1);
  EXPECT_TRUE(co->isPassScoreUp) << "given once, never taken back";

  // Without a player (never set) nothing happens.
  CourseObject* lone = courseTemplate(g.w(), nullptr, "Lone", {0, 0, 0}, {1, 1, 1});
  lone->isPassScoreUpObject = true;
  g.frames(1);
  EXPECT_FALSE(lone->isPassScoreUp);
}

}  // namespace
}  // namespace bv
