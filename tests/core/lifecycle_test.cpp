// Lifecycle and frame order of the object model, counted by test components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

// Hooks have no access to the fixture, so they reach its log through this pointer. It is null
// outside a LogFixture test, and then say() drops the line.
std::vector<std::string>* gLog = nullptr;

void say(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

// The tag is read when a hook runs. On an active object addComponent runs creation before the
// caller can set the tag, so those lines read "r.create" and "r.enable", and later ones carry the
// new tag.
struct Recorder : Comp<Recorder> {
  std::string tag = "r";
  void onCreate() override { say(tag + ".create"); }
  void onStart() override { say(tag + ".start"); }
  void onEnable() override { say(tag + ".enable"); }
  void onDisable() override { say(tag + ".disable"); }
  void tick() override { say(tag + ".tick"); }
  void physicsTick() override { say(tag + ".physics"); }
  void lateTick() override { say(tag + ".late"); }
  void onDestroy() override { say(tag + ".destroy"); }
};

// Ticks nothing: must never reach the tick lists.
struct Quiet : Comp<Quiet> {};

struct LogFixture : ::testing::Test {
  std::vector<std::string> log;
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  int count(const std::string& s) const { return static_cast<int>(std::count(log.begin(), log.end(), s)); }
  // Returns -1 for a line that was not logged, which is below every real position. An order check
  // with EXPECT_LT therefore needs a count beside it to show that the earlier line is there.
  int indexOf(const std::string& s) const {
    auto it = std::find(log.begin(), log.end(), s);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  }
};

}  // namespace

TEST_F(LogFixture, FrameOrderPhysicsThenTickThenLate) {
  World w;
  auto* r = w.createObject("a")->addComponent<Recorder>();
  (void)r;
  // Drops the creation and enable lines that addComponent has already logged, so the comparison
  // below covers the frame alone.
  log.clear();
  // 0.05 s at scale 1: two physics steps (0.04), 0.01 carried over.
  w.frame(0.05f);
  std::vector<std::string> want = {"r.start", "r.physics", "r.physics", "r.tick", "r.late"};
  EXPECT_EQ(log, want);
  log.clear();
  w.frame(0.01f);  // 0.02 accumulated: one step
  EXPECT_EQ(count("r.physics"), 1);
}

// The mask tells which hooks a type overrides, and a component whose mask is 0 is never put on a
// tick list. Recorder is compared on the three tick bits only, as it overrides other hooks as
// well.
TEST_F(LogFixture, HookMaskSkipsComponentsWithoutTicks) {
  EXPECT_EQ(Quiet{}.hookMask(), 0u);
  EXPECT_EQ(Recorder{}.hookMask() & (kHookTick | kHookPhysicsTick | kHookLateTick),
            kHookTick | kHookPhysicsTick | kHookLateTick);
}

TEST_F(LogFixture, CreationAtOnceStartBeforeFirstTick) {
  World w;
  auto* o = w.createObject("a");
  auto* r = o->addComponent<Recorder>();
  // Creation runs inside addComponent; start waits for the frame.
  EXPECT_EQ(log, (std::vector<std::string>{"r.create", "r.enable"}));
  w.frame(1 / 60.f);
  EXPECT_LT(indexOf("r.start"), indexOf("r.tick"));
  EXPECT_EQ(count("r.start"), 1);
  // A second frame shows that start is a one-time event and not part of every frame.
  w.frame(1 / 60.f);
  EXPECT_EQ(count("r.start"), 1);
  (void)r;
}

// A component added in the middle of a frame sits out the rest of it, the late tick included, so
// its start always comes before its first tick of any kind. This also gives the code that adds it
// time to set fields which start reads.
TEST_F(LogFixture, ComponentAddedDuringTickStartsNextFrame) {
  struct Spawner : Comp<Spawner> {
    bool done = false;
    void tick() override {
      // Without this guard the spawner would add another recorder in the second frame.
      if (done) return;
      done = true;
      auto* r = gameObject()->addComponent<Recorder>();
      r->tag = "late";  // set after creation, seen by start
    }
  };
  World w;
  w.createObject("a")->addComponent<Spawner>();
  w.frame(1 / 60.f);
  EXPECT_EQ(count("r.create"), 1);  // the tag was still "r" at creation
  EXPECT_EQ(count("late.start"), 0);
  EXPECT_EQ(count("late.tick"), 0);
  EXPECT_EQ(count("late.late"), 0);
  w.frame(1 / 60.f);
  EXPECT_EQ(count("late.start"), 1);
  EXPECT_LT(indexOf("late.start"), indexOf("late.tick"));
}

// A hidden parent holds back everything below it, even creation, although the child's own active
// flag is on. Showing it catches up on creation and enabling inside the setActive call, while
// start still waits for the next frame.
TEST_F(LogFixture, HiddenObjectsGetNoTicksAndCreateAtFirstShow) {
  World w;
  auto* parent = w.createObject("p");
  parent->setActive(false);
  auto* child = w.createObject("c", &parent->transform());
  auto* r = child->addComponent<Recorder>();
  EXPECT_FALSE(child->activeInHierarchy());
  w.frame(0.05f);
  EXPECT_TRUE(log.empty());
  parent->setActive(true);  // creation inside the call
  EXPECT_EQ(log, (std::vector<std::string>{"r.create", "r.enable"}));
  w.frame(1 / 60.f);
  EXPECT_EQ(count("r.start"), 1);
  EXPECT_EQ(count("r.tick"), 1);
  log.clear();
  parent->setActive(false);
  // Hiding is heard at once and is only a disable: the component stays alive and can be shown
  // again.
  EXPECT_EQ(log, (std::vector<std::string>{"r.disable"}));
  w.frame(0.05f);
  EXPECT_EQ(count("r.tick") + count("r.physics") + count("r.late"), 0);
  (void)r;
}

// The builder runs inside loadSceneNow, and starts wait for the next frame. A start may therefore
// look up any object of the scene, whatever order they were built in.
TEST_F(LogFixture, SceneBuildRunsEveryCreationBeforeAnyStart) {
  World w;
  w.registerScene("S", [](World& wd) {
    for (int i = 0; i < 3; ++i) wd.createObject("o")->addComponent<Recorder>()->tag = std::to_string(i);
  });
  w.loadSceneNow("S");
  w.frame(1 / 60.f);
  int lastCreate = std::max({indexOf("0.enable"), indexOf("1.enable"), indexOf("2.enable")});
  int firstStart = std::min({indexOf("0.start"), indexOf("1.start"), indexOf("2.start")});
  EXPECT_LT(lastCreate, firstStart);
}

// destroy() only flags the object; it is freed with its children at the end of the frame. Until
// then handles and pointers to it keep working, so other ticks of the same frame do not touch
// freed memory.
TEST_F(LogFixture, DestroyIsDeferredToFrameEndWithChildren) {
  struct Killer : Comp<Killer> {
    Ref<GameObject> victim;
    bool sawAfterDestroy = false;
    void tick() override {
      if (!victim) return;
      world().destroy(victim.get());
      sawAfterDestroy = bool(victim);  // still resolves inside the frame
    }
    void visitRefs(RefVisitor& v) override { v(victim); }
  };
  World w;
  auto* v = w.createObject("v");
  auto* kid = w.createObject("kid", &v->transform());
  kid->addComponent<Recorder>()->tag = "kid";
  Ref<GameObject> kidRef = kid;
  auto* k = w.createObject("k")->addComponent<Killer>();
  k->victim = v;
  w.frame(1 / 60.f);
  EXPECT_TRUE(k->sawAfterDestroy);
  // Handles to the object and to its child both turn empty once they are freed, so code holding a
  // Ref can test it where a raw pointer would dangle.
  EXPECT_FALSE(kidRef);
  EXPECT_FALSE(k->victim);
  EXPECT_EQ(count("kid.destroy"), 1);
  // The child ticked in this frame only if it came before the killer; its late tick never ran.
  EXPECT_EQ(count("kid.late"), 0);
}

// The delay is measured in scaled time, so a paused game does not use it up: 120 frames at scale 0
// pass two real seconds and the object stays.
TEST_F(LogFixture, DelayedDestroyCountsScaledTimeEarliestWins) {
  World w;
  auto* o = w.createObject("o");
  Ref<GameObject> ref = o;
  w.destroy(o, 1.0f);
  w.destroy(o, 5.0f);  // a later schedule does not postpone it
  w.time().setTimeScale(0);
  for (int i = 0; i < 120; ++i) w.frame(1 / 60.f);
  EXPECT_TRUE(ref);  // frozen at time scale 0
  w.time().setTimeScale(1);
  // 59 frames make about 0.983 s, just short of the delay. Two more frames follow instead of one,
  // because sixty rounded steps of 1/60 need not add up to exactly 1.
  for (int i = 0; i < 59; ++i) w.frame(1 / 60.f);
  EXPECT_TRUE(ref);
  w.frame(1 / 60.f);
  w.frame(1 / 60.f);
  EXPECT_FALSE(ref);
  w.destroy(ref.get());  // through the empty handle: harmless
  w.frame(1 / 60.f);
}

TEST_F(LogFixture, ObjectPutUnderADoomedParentGoesWithIt) {
  // Moved under the object after its destroy call, in the same frame: it is
  // destroyed and freed with it, once, and never outlives its parent.
  World w;
  auto* doomed = w.createObject("doomed");
  auto* mover = w.createObject("mover");
  mover->addComponent<Recorder>()->tag = "mover";
  w.createObject("kept");
  Ref<GameObject> moverRef = mover;
  w.frame(1 / 60.f);
  // The parent is flagged while mover is not yet below it, so the set of objects to free cannot be
  // fixed at the destroy call; the tree has to be walked again at the end of the frame.
  w.destroy(doomed);
  mover->transform().setParent(&doomed->transform(), false);
  w.frame(1 / 60.f);
  EXPECT_FALSE(moverRef);
  EXPECT_EQ(count("mover.destroy"), 1);
  EXPECT_EQ(w.objectCount(), 1u);
  // One more frame shows that nothing of the pair is left queued to be destroyed again.
  w.frame(1 / 60.f);
  EXPECT_EQ(count("mover.destroy"), 1);
}

TEST_F(LogFixture, DelayedDestroysEachGoAtTheirOwnTime) {
  // Several waiting at once, added out of order, the earliest one destroyed
  // by hand first and one added while others wait: each goes in the frame
  // its time is reached, not before or after.
  World w;
  struct Case {
    float delay;  // seconds from frame 0
    int frame;    // first frame (1-based, 60 a second) after which it is gone
  };
  // The delays are out of order on purpose: a queue that looked only at the entry added first
  // would hold the 0.25 s object back until the 1 s one was due. The frame is delay x 60, so 0.25
  // s gives 15.
  const Case cases[] = {{1.0f, 60}, {0.25f, 15}, {2.0f, 120}, {0.5f, 30}};
  std::vector<Ref<GameObject>> refs;
  for (const Case& c : cases) {
    auto* o = w.createObject("o");
    refs.emplace_back(o);
    w.destroy(o, c.delay);
  }
  auto* early = w.createObject("early");
  Ref<GameObject> earlyRef = early;
  w.destroy(early, 0.1f);
  // The object is freed at the end of frame 1, long before its 0.1 s entry comes due. That entry
  // now refers to nothing and has to be dropped without blocking those behind it.
  w.destroy(early);  // gone at once: its entry must not hold up the others
  Ref<GameObject> late;
  for (int f = 1; f <= 130; ++f) {
    w.frame(1 / 60.f);
    if (f == 40) {
      auto* o = w.createObject("late");
      late = o;
      // Scheduled after frame 40 has ended, at 40/60 s. Adding 0.2 s, which is 12 frames, gives
      // frame 52.
      w.destroy(o, 0.2f);  // due at frame 52
    }
    for (size_t i = 0; i < refs.size(); ++i)
      EXPECT_EQ(bool(refs[i]), f < cases[i].frame) << "case " << i << " frame " << f;
    if (f >= 40) {
      EXPECT_EQ(bool(late), f < 52) << "frame " << f;
    }
    EXPECT_FALSE(earlyRef);
  }
  // An empty list shows that the entry of the object destroyed by hand was removed too, and not
  // left waiting.
  EXPECT_EQ(w.delayedDestroyCount(), 0u);
}

// The second call finds the object already flagged and adds nothing, so onDestroy runs once and
// the object is freed once.
TEST_F(LogFixture, DestroyTwiceInOneFrameIsHarmless) {
  World w;
  auto* o = w.createObject("o");
  o->addComponent<Recorder>();
  w.destroy(o);
  w.destroy(o);
  w.frame(1 / 60.f);
  EXPECT_EQ(count("r.destroy"), 1);
  EXPECT_EQ(w.objectCount(), 0u);
}

// Logs from the destructor and not from onDestroy, so the test sees when memory is really
// released. Both the order of freeing and the order of the survivors must follow creation,
// whatever order the destroy calls came in.
TEST_F(LogFixture, DestroyedObjectsLeaveTheListInCreationOrderAndAreFreedInIt) {
  struct Freed : Comp<Freed> {
    std::string tag;
    ~Freed() override { say("free." + tag); }
  };
  World w;
  std::vector<GameObject*> o;
  auto make = [&](const std::string& tag, Transform* parent = nullptr) {
    GameObject* g = w.createObject(tag, parent);
    g->addComponent<Freed>()->tag = tag;
    return g;
  };
  for (int i = 0; i < 12; ++i) o.push_back(make("o" + std::to_string(i)));
  // Made after o11, so it is last by creation although it belongs to o7 in the tree. It is
  // expected to be freed after o9, which shows that the list decides and not the tree.
  GameObject* kid = make("kid", &o[7]->transform());  // last in the list, below o7
  auto names = [&] {
    std::vector<std::string> n;
    for (const auto& g : w.objects()) n.push_back(g->name());
    return n;
  };
  auto freed = [&] {
    std::vector<std::string> f;
    for (const std::string& s : log)
      if (s.rfind("free.", 0) == 0) f.push_back(s.substr(5));
    // Clears the log, so the next call returns only what was freed since this one.
    log.clear();
    return f;
  };
  // Flagged out of order, one twice, a child before its parent.
  w.destroy(kid);
  w.destroy(o[9]);
  w.destroy(o[7]);
  w.destroy(o[2]);
  w.destroy(o[2]);
  w.frame(1 / 60.f);
  // o2 was flagged twice but is freed once.
  EXPECT_EQ(freed(), (std::vector<std::string>{"o2", "o7", "o9", "kid"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"o0", "o1", "o3", "o4", "o5", "o6", "o8", "o10", "o11"}));
  make("late");
  w.destroy(o[11]);
  w.destroy(w.find("late"));
  w.destroy(o[0]);
  w.frame(1 / 60.f);
  EXPECT_EQ(freed(), (std::vector<std::string>{"o0", "o11", "late"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"o1", "o3", "o4", "o5", "o6", "o8", "o10"}));
  // Removing others moves the entries of the list but not the objects, so a pointer to a survivor
  // stays valid. Of 14 objects made, 4 and then 3 are gone, which leaves 7.
  EXPECT_EQ(w.find("o8"), o[8]);
  EXPECT_EQ(w.objectCount(), 7u);
}

// A reload destroys the objects not marked to be kept and runs the builder again. The build number
// in the tag tells the old scene's recorder, s1, from the new one, s2.
TEST_F(LogFixture, SceneReloadKeepsMarkedObjectsAndDestroysTheRest) {
  World w;
  int builds = 0;
  w.registerScene("G", [&](World& wd) {
    ++builds;
    wd.createObject("scene")->addComponent<Recorder>()->tag = "s" + std::to_string(builds);
  });
  w.loadSceneNow("G");
  auto* keep = w.createObject("keep");
  keep->setKeepAcrossLoads(true);
  Ref<GameObject> keepRef = keep;
  w.frame(1 / 60.f);
  // Only asks for the reload. Code that calls it from a tick can finish the frame with its scene
  // intact.
  w.reloadScene();  // takes effect at the end of the next frame
  EXPECT_EQ(builds, 1);
  w.frame(1 / 60.f);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(count("s1.destroy"), 1);
  EXPECT_TRUE(keepRef);
  EXPECT_NE(w.find("scene"), nullptr);
}

TEST_F(LogFixture, FindObjectOfTypeSkipsHiddenObjects) {
  World w;
  auto* hidden = w.createObject("tpl");
  hidden->addComponent<Recorder>()->tag = "tpl";
  hidden->setActive(false);
  auto* live = w.createObject("live")->addComponent<Recorder>();
  // The hidden template is older, so it would be found first if hidden objects counted. Passing
  // true to the list version includes them.
  EXPECT_EQ(w.findObjectOfType<Recorder>(), live);
  EXPECT_EQ(w.findObjectsOfType<Recorder>(true).size(), 2u);
}

TEST(TimeTest, PhysicsStepsFollowScaledTimeWithSlack) {
  struct Counter : Comp<Counter> {
    int steps = 0;
    float seenDt = 0;
    void physicsTick() override {
      ++steps;
      // Inside a physics tick deltaTime() is the fixed step of 0.02, not the 1/60 of the frame.
      seenDt = world().time().deltaTime();
    }
  };
  World w;
  auto* c = w.createObject("c")->addComponent<Counter>();
  // 60 frames make 1 s, or 50 steps of 0.02. The rounded sum can fall a hair short of the last
  // step, and the slack lets it run all the same.
  for (int i = 0; i < 60; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(c->steps, 50);  // not 49
  EXPECT_FLOAT_EQ(c->seenDt, 0.02f);
  c->steps = 0;
  // A quarter second of scaled time holds 12.5 steps; what was carried over from before decides
  // between neighbouring counts, hence the tolerance of 1.
  w.time().setTimeScale(0.25f);
  for (int i = 0; i < 60; ++i) w.frame(1 / 60.f);
  EXPECT_NEAR(c->steps, 12, 1);
  c->steps = 0;
  w.time().setTimeScale(0);
  // At scale 0 the two clocks part: scaled time stands still while real time gains the full
  // second, so menus and other unscaled code can go on.
  double real0 = w.time().realtimeSinceStartup();
  double scaled0 = w.time().time();
  for (int i = 0; i < 60; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(c->steps, 0);
  EXPECT_DOUBLE_EQ(w.time().time(), scaled0);
  EXPECT_NEAR(w.time().realtimeSinceStartup() - real0, 1.0, 1e-4);
  EXPECT_GT(w.time().unscaledDeltaTime(), 0.0f);
}

// Without the cap, a 5 s stall would run 250 physics steps in one frame. Capped at 0.333 s it
// holds 16 whole steps of 0.02, and the remainder is carried over.
TEST(TimeTest, LongFrameIsCappedAtAThirdOfASecond) {
  struct Counter : Comp<Counter> {
    int steps = 0;
    void physicsTick() override { ++steps; }
  };
  World w;
  auto* c = w.createObject("c")->addComponent<Counter>();
  w.frame(5.0f);
  EXPECT_EQ(c->steps, 16);  // 1/3 s of scaled time
  EXPECT_FLOAT_EQ(w.time().deltaTime(), 1.0f / 3.0f);
}

// The count is taken in onCreate, inside setActive(true). Both recorders below must be found by
// then although their own creation comes later, so the subtree has to be shown as a whole before
// the first hook runs.
TEST_F(LogFixture, CreationSeesTheWholeSubtreeActive) {
  struct Looker : Comp<Looker> {
    size_t seen = 0;
    void onCreate() override { seen = gameObject()->getComponentsInChildren<Recorder>().size(); }
  };
  World w;
  auto* root = w.createObject("root");
  root->setActive(false);
  auto* looker = root->addComponent<Looker>();
  auto* kid = w.createObject("kid", &root->transform());
  kid->addComponent<Recorder>();
  w.createObject("grandkid", &kid->transform())->addComponent<Recorder>();
  root->setActive(true);
  EXPECT_EQ(looker->seen, 2u);
  // Parents are created before their children.
  EXPECT_EQ(count("r.create"), 2);
}

// The builder adds to its child while the show is still working its way down the tree. The new
// component is created and enabled inside addComponent, and when the show reaches the child it
// must not enable it a second time.
TEST_F(LogFixture, ComponentAddedBelowDuringAShowHearsEnableOnce) {
  struct Builder : Comp<Builder> {
    void onCreate() override {
      auto* kid = gameObject()->transform().child(0)->gameObject();
      kid->addComponent<Recorder>()->tag = "added";
    }
  };
  World w;
  auto* root = w.createObject("root");
  root->setActive(false);
  w.createObject("kid", &root->transform());
  root->addComponent<Builder>();
  root->setActive(true);
  EXPECT_EQ(count("r.enable"), 1);  // the tag is set after creation
  root->setActive(false);
  // The hide is logged under the new tag, and once: the component was registered a single time.
  EXPECT_EQ(count("added.disable"), 1);
}
