// The shipped scene has the content a player of a finished game expects:
// cars of every rank with their own tuning, look and colours, courses that
// differ, crossings with crossing traffic, labelled and heavy traffic, gold
// and boosts, chasers later on, and levels that grow from short to long.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "scene_support.h"

namespace bv::test {
namespace {

// Every object of a template tree, the template itself first.
void eachObject(const ObjectData& o, const std::function<void(const ObjectData&)>& fn) {
  // Parents are visited before their children at every depth. The walk cannot be stopped early, so
  // a callback that needs one match must remember it itself.
  fn(o);
  for (const ObjectData& k : o.children) eachObject(k, fn);
}

// True when an object at any depth of any spawner template fits. After the first match the
// predicate is no longer called, although the walk goes on. A course without templates gives
// false.
bool anyObject(const CourseData& c, const std::function<bool(const ObjectData&)>& pred) {
  bool found = false;
  for (const SpawnerData& s : c.objectSpawners)
    for (const ObjectData& t : s.templates) eachObject(t, [&](const ObjectData& o) { found = found || pred(o); });
  return found;
}

// A box can carry its own layer or the object can have the layer and at least one box, and either
// counts. Children are not searched here: callers combine this with anyObject for that.
bool hasLayerCollider(const ObjectData& o, const char* layer) {
  return std::any_of(o.colliders.begin(), o.colliders.end(),
                     [&](const BoxColliderData& b) { return b.layer == layerFromName(layer); }) ||
         (o.layer == layerFromName(layer) && !o.colliders.empty());
}

class SceneContentTest : public ::testing::Test {
 protected:
  // d() dereferences the scene pointer, so a failed load has to stop the test here, before its
  // body runs.
  void SetUp() override { ASSERT_NE(shippedScene(), nullptr); }
  const SceneData& d() const { return *shippedScene(); }
};

TEST_F(SceneContentTest, CarsOfEveryRankWithTheirOwnTuningLookAndColours) {
  ASSERT_GE(d().cars.size(), 6u);
  std::map<int, int> perRank;
  std::set<std::pair<float, float>> tunings;
  std::set<std::string> bodies;
  std::vector<size_t> colours;
  for (const CarData& c : d().cars) {
    ++perRank[c.tuning.rankStar];
    tunings.insert({c.tuning.horsepower, c.tuning.level});
    // Width, depth and material form the key. Height is not part of it, so two bodies that differ
    // in height alone count as the same look.
    bodies.insert(std::to_string(c.body.mesh.size.x) + "/" + std::to_string(c.body.mesh.size.z) + "/" + c.body.material);
    // A car without colours is recorded as 0 whatever its list holds, which lets the checks below
    // ask for cars with three, two and no colours.
    colours.push_back(c.hasColors ? c.colors.size() : 0);
    EXPECT_FALSE(c.body.children.empty()) << c.name << ": a body with a cabin and parts";
  }
  // Indexing the map creates an absent rank with the value 0, so a rank without cars fails the
  // check instead of throwing.
  EXPECT_GE(perRank[1], 2);
  EXPECT_GE(perRank[2], 2);
  EXPECT_GE(perRank[3], 2);
  // A set as large as the car list means that no two cars share both horsepower and level. One
  // shared value is allowed.
  EXPECT_EQ(tunings.size(), d().cars.size());
  EXPECT_EQ(bodies.size(), d().cars.size());
  EXPECT_GE(std::count(colours.begin(), colours.end(), 3u), 1);
  EXPECT_GE(std::count(colours.begin(), colours.end(), 0u), 1);
  EXPECT_GE(std::count_if(colours.begin(), colours.end(), [](size_t n) { return n == 2; }), 1);
}

TEST_F(SceneContentTest, EveryCourseHasRoadPeopleThingsToBreakAndObstacles) {
  ASSERT_GE(d().courses.size(), 3u);
  std::set<std::string> asphalt;
  for (const CourseData& c : d().courses) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return o.layer == layerFromName("Ground") && !o.colliders.empty(); }));
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return o.material == "laneWhite" || o.material == "laneYellow"; }));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "sidewalkLeft" would pass, "oldsidewalk" would not.
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return o.name.rfind("sidewalk", 0) == 0; }));
    EXPECT_TRUE(std::any_of(c.objectSpawners.begin(), c.objectSpawners.end(),
                            [](const SpawnerData& s) { return s.alignLeftToLine || s.alignRightToLine; }));
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return o.fractureObject; }));
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return o.courseNPC.has_value(); }));
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) { return hasLayerCollider(o, "Obstacle"); }));
    // The predicate is used for its side effect. It returns false each time so that anyObject
    // keeps calling it and every asphalt piece is collected.
    anyObject(c, [&](const ObjectData& o) {
      if (o.name == "asphalt") asphalt.insert(o.material);
      return false;
    });
  }
  EXPECT_EQ(asphalt.size(), d().courses.size()) << "each course has a road of its own";
}

TEST_F(SceneContentTest, CrossingsFromLevelOneAndLaterWithCrossingTraffic) {
  ASSERT_GE(d().crossCourses.size(), 2u);
  const auto& levels = d().stage.crossApearLevel;
  EXPECT_EQ(*std::min_element(levels.begin(), levels.end()), 1);
  EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 1);
  for (const CourseData& c : d().crossCourses) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(anyObject(c, [](const ObjectData& o) {
      // One non-zero bound is enough, so traffic may cross from either side, with negative or
      // positive speeds.
      return o.npcCar && o.npcCar->isCrossRoadCar && (o.npcCar->minVelocityX != 0 || o.npcCar->maxVelocityX != 0);
    }));
  }
}

TEST_F(SceneContentTest, TrafficItemsAndChasers) {
  const auto& traffic = d().stage.npcSpawner.templates;
  // Counts the templates themselves and does not descend into their children, unlike the item
  // check below.
  auto count = [&](const std::function<bool(const ObjectData&)>& pred) {
    return std::count_if(traffic.begin(), traffic.end(), pred);
  };
  EXPECT_GE(count([](const ObjectData& o) { return o.npcCar && !o.npcCar->arithmeticTextPrefab.empty() && !o.npcCar->isCrossRoadCar; }), 3);
  EXPECT_GE(count([](const ObjectData& o) { return o.npcCar && o.npcCar->useLineChange; }), 1);
  EXPECT_GE(count([](const ObjectData& o) { return o.rigidbody && o.rigidbody->mass >= 200; }), 2);
  EXPECT_EQ(d().stage.npcSpawner.lineCount, 4);

  std::set<int> kinds;
  for (const ObjectData& t : d().stage.itemSpawner.templates)
    eachObject(t, [&](const ObjectData& o) {
      if (o.itemType) kinds.insert(*o.itemType);
    });
  // Exact equality also rejects an item kind other than these two.
  EXPECT_EQ(kinds, (std::set<int>{0, 1}));  // gold and speed-ups

  EXPECT_GT(d().chase.activeLevel, 1);
  // The next line reads through this optional, so an empty one must end the test first.
  ASSERT_TRUE(d().chase.chaser.npcCar);
  EXPECT_TRUE(d().chase.chaser.npcCar->isChasing);
}

TEST_F(SceneContentTest, LevelsGrowFromShortToLong) {
  // Level ratio during play: level / maxLevel x 0.5 + the first upgrade's ratio x 0.5.
  const StageData& s = d().stage;
  // The cast keeps this a fraction: with whole numbers, 1 divided by a maximum above 1 would give
  // 0.
  const float upgradeAtStart = 1.0f / static_cast<float>(d().upgrades.levelUpMax[0]);
  auto length = [&](int level, float upgrade) {
    // Level and upgrade each supply up to half of the ratio, and the level part is capped at its
    // maximum. If maxLevel were 100, level 50 would add 0.5 x 0.5 = 0.25.
    const float ratio = std::min(1.0f, static_cast<float>(level) / static_cast<float>(s.maxLevel)) * 0.5f + upgrade * 0.5f;
    return lerp(s.levelLength.x, s.levelLength.y, ratio);
  };
  const float first = length(1, upgradeAtStart);
  // Both lengths use the same upgrade ratio, so the difference between them comes from the level
  // alone.
  const float fiftieth = length(50, upgradeAtStart);
  // The starting car cruises at about 32 units/s: level 1 is a run of 45-90 s.
  EXPECT_GT(first / 32.0f, 45.0f);
  // At 32 units per second the two bounds mean a first level between 1440 and 2880 units long. A
  // change to the starting car's speed calls for a new divisor here.
  EXPECT_LT(first / 32.0f, 90.0f);
  // Level 50 is several times as long (the autopilot clears it one time in four).
  EXPECT_GT(fiftieth, 2.5f * first);
}

}  // namespace
}  // namespace bv::test
