// The scene check of the stage's data, and the same bad data at run time:
// refused with a message naming the object and field, never a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "stage/ChaseManager.h"
#include "stage/NPCCar.h"
#include "stage/RandomMaterial.h"
#include "stage/StageValidation.h"
#include "support/GameFixture.h"
#include "stage_support.h"

namespace bv {
namespace {

using test::MiniStage;

// Looks for part as a substring, so a case can give just the tail of a message when the object
// path in front of it is long. An empty list gives false.
bool has(const std::vector<std::string>& msgs, const std::string& part) {
  return std::any_of(msgs.begin(), msgs.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& msgs) {
  std::string s;
  for (auto& m : msgs) s += m + "\n";
  return s;
}

// The baseline for the spoiled cases: an untouched MiniStage gives an empty list at level 1, so
// their messages come from the fault they put in.
TEST(StageValidation, AGoodStagePasses) {
  test::GameWorld g;
  MiniStage st(g.w(), g.store, {});
  EXPECT_TRUE(validateStage(*st.sm, 1).empty()) << joined(validateStage(*st.sm, 1));
}

// A case puts one fault into a valid stage and looks for one message among those returned. Further
// messages from the same fault do not fail it.
TEST(StageValidation, BadStageDataIsRefusedNamingObjectAndField) {
  struct Case {
    const char* what;
    std::function<void(MiniStage&, World&)> spoil;
    const char* message;
  };
  // The crossing cases show two rules of crossApearLevel. The value {3} fits the stage's one
  // crossing but leaves none for level 1, while {1, 4} serves level 1 but has two entries for that
  // one crossing.
  const Case cases[] = {
      {"unit 0", [](MiniStage& s, World&) { s.sm->courseUnit = 0; }, "StageManager.courseUnit must be > 0, got 0"},
      {"unit negative", [](MiniStage& s, World&) { s.sm->courseUnit = -5; }, "StageManager.courseUnit must be > 0, got -5"},
      {"no course", [](MiniStage& s, World&) { s.sm->courses.clear(); }, "StageManager.courses must hold at least one course"},
      {"no first-level crossing", [](MiniStage& s, World&) { s.sm->crossApearLevel = {3}; },
       "crossApearLevel must allow a crossing at every level"},
      {"crossing list lengths", [](MiniStage& s, World&) { s.sm->crossApearLevel = {1, 4}; },
       "crossApearLevel must have one entry per crossing (1), got 2"},
      {"crossing length", [](MiniStage& s, World&) { s.crosses[0]->courseDist = 0; }, "crossCourses[0] (Cross0).courseDist must be > 0"},
      {"max level", [](MiniStage& s, World&) { s.sm->maxLevel = 0; }, "StageManager.maxLevel must be >= 1, got 0"},
      {"same course count", [](MiniStage& s, World&) { s.sm->sameCourseCount = 0; }, "StageManager.sameCourseCount must be >= 1"},
      {"level length", [](MiniStage& s, World&) { s.sm->levelLength = {0, 100}; }, "StageManager.levelLength.x must be > 0"},
      {"behind pivot", [](MiniStage& s, World&) { s.sm->BehindPivot->transform().setPosition({0, 0, 5}); },
       "StageManager.BehindPivot.z must be < 0, got 5"},
      {"forward pivot", [](MiniStage& s, World&) { s.sm->forwardPivot->transform().setPosition({0, 0, -1}); },
       "StageManager.forwardPivot.z must be > 0, got -1"},
      {"rows cannot advance",
       [](MiniStage& s, World& w) {
         // Removing the renderer and setting the gap range to 0..0 belong together: with neither a
         // mesh nor a gap, nothing is left to move the next row forward.
         GameObject* t = s.item->gameObject()->transform().child(0)->gameObject();
         w.destroy(t->getComponent<MeshRenderer>());
         s.item->betweenDistanceMin = s.item->betweenDistanceMax = 0;
       },
       "StageManager.itemSpawner (Items): rows cannot advance"},
      {"no template at the level",
       [](MiniStage& s, World&) {
         // The check below runs for level 1, so a template that starts at 7 is ruled out. The "got
         // none" in the message shows that the traffic spawner has no other to fall back on.
         s.npc->gameObject()->transform().child(0)->gameObject()->getComponent<CourseObject>()->activeLevel = 7;
       },
       "StageManager.npcSpawner (Traffic).actualSpawnObjects must hold a template allowed at level 1, got none"},
      {"negative gap", [](MiniStage& s, World&) { s.npc->betweenDistanceMin = -2; },
       "StageManager.npcSpawner (Traffic).betweenDistanceMin must be >= 0, got -2"},
      {"course spawner",
       [](MiniStage& s, World&) {
         s.courses[1]->gameObject()->transform().child(0)->gameObject()->getComponent<ObjectSpawner>()->useLevelDifficulty = true;
         auto* sp = s.courses[1]->gameObject()->transform().child(0)->gameObject()->getComponent<ObjectSpawner>();
         sp->betweenDistanceHard = {-1, 3};
       },
       "courses[1] (Course1).objectSpawners[0] (Course1 spawner).betweenDistanceHard.x must be >= 0, got -1"},
      {"divide car without label",
       [](MiniStage& s, World&) {
         // The new car gets neither a label nor a score, so its divisor is the default score of 0.
         auto* car = s.npc->gameObject()->transform().child(0)->gameObject()->addComponent<NPCCar>();
         car->arithmetic = NPCCar::DIVIDE;
       },
       ".score must be non-zero for a DIVIDE car without a label, got 0"},
      {"empty materials",
       [](MiniStage& s, World&) { s.courses[0]->gameObject()->transform().child(0)->child(0)->gameObject()->addComponent<RandomMaterial>(); },
       ".materials must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::GameWorld g;
    MiniStage st(g.w(), g.store, {});
    c.spoil(st, g.w());
    // The zero time step lets no game time pass. The case that removes a renderer needs this
    // frame, since the check would otherwise still find the component.
    g.w().frame(0.0f);  // pending destroys take effect
    auto msgs = validateStage(*st.sm, 1);
    EXPECT_TRUE(has(msgs, c.message)) << joined(msgs);
  }
}

TEST(StageValidation, ChaseManagerTimesMustBePositive) {
  test::GameWorld g;
  // Left at its defaults, the component breaks three rules and one call reports them together, so
  // the check goes on after the first fault.
  auto* cm = g.w().createObject("Chasers")->addComponent<ChaseManager>();
  auto msgs = validateChaseManager(*cm, "ChaseManager");
  EXPECT_TRUE(has(msgs, "ChaseManager.spawnTimeMin must be > 0, got 0"));
  EXPECT_TRUE(has(msgs, "ChaseManager.spawnTimeMax must be > 0, got 0"));
  EXPECT_TRUE(has(msgs, "ChaseManager.chaserPrefab is not set"));

  // A chaser that would start behind the look-behind.
  MiniStage st(g.w(), g.store, {});
  GameObject* tpl = g.w().createObject("Chaser");
  auto* npc = tpl->addComponent<NPCCar>();
  npc->isChasing = npc->startChasingFromBack = true;
  npc->chasingDist = 40;
  cm->stageManager = st.sm;
  cm->chaserPrefab = tpl;
  cm->spawnTimeMin = cm->spawnTimeMax = 2;
  msgs = validateChaseManager(*cm, "ChaseManager");
  // Compares the whole list, so the three earlier messages must be gone too. A distance of 40 is
  // not below 30; the 10 set next is.
  EXPECT_EQ(msgs, (std::vector<std::string>{"ChaseManager.chaserPrefab.chasingDist must be < the look-behind distance 30, got 40"}));
  npc->chasingDist = 10;
  EXPECT_TRUE(validateChaseManager(*cm, "ChaseManager").empty());
}

TEST(StageValidation, TheSameBadDataNeitherHangsNorCrashesARun) {
  // Every fault at once: no unit, no crossing allowed, a stuck spawner, and a
  // damaged stored level.
  test::GameWorld g;
  g.store.set("Level", -3);
  MiniStage st(g.w(), g.store, {});
  st.sm->courseUnit = 0;
  st.sm->maxLevel = 0;
  st.sm->sameCourseCount = 0;
  st.sm->crossApearLevel = {9};
  st.npc->betweenDistanceMin = st.npc->betweenDistanceMax = 0;
  GameObject* t = st.npc->gameObject()->transform().child(0)->gameObject();
  // The low activeLevel keeps the template allowed even at the stored level of -3, so the spawner
  // has something to place and meets the zero gap and the missing mesh.
  t->getComponent<CourseObject>()->activeLevel = -10;
  g.w().destroy(t->getComponent<MeshRenderer>());
  st.show();
  g.frames(1);
  // The target is read again in each pass, so the car stays close to currentCourseZ as that moves.
  for (int f = 0; f < 30; ++f) {
    test::moveTo(st.car, st.sm->currentCourseZ - 99);
    g.frames(1);
  }
  EXPECT_GT(st.sm->currentCourseZ, -4900) << "the road still grows";
  // Rejects both infinity and NaN, which float arithmetic on zero settings can yield.
  EXPECT_TRUE(std::isfinite(st.sm->levelEnd));
  EXPECT_GE(StageManager::LevelRatio, 0);
}

}  // namespace
}  // namespace bv
